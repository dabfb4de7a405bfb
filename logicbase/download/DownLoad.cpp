#include "logicbase/download/DownLoad.h"

#include <windows.h>
#include <wininet.h>
#include <process.h>

#include <climits>
#include <vector>

#include "logicbase/XClientCommon.h"

namespace {

constexpr int kAttempts = 20;
constexpr unsigned int kPauseMs = 500;
constexpr DWORD kChunk = 10240;
constexpr int kMaxAnsiBytes = 259;

std::atomic<CDownLoad::PauseHandler> g_pause{nullptr};

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The ANSI text of wide, when it converts whole and unchanged within kMaxAnsiBytes: a
// replaced character or a cut would download from, or write to, another place than asked.
bool ToAnsi(const std::wstring& wide, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    if (wide.find(L'\0') != std::wstring::npos || wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &lossy);
    if (n <= 0 || n > kMaxAnsiBytes || lossy) return false;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &out[0], n,
                        nullptr, &lossy);
    return !lossy;
}

// Creates the folder that holds path, one level only; failures show in the attempt itself.
void CreateParentFolder(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos || cut == 0) return;
    CreateDirectoryA(path.substr(0, cut).c_str(), nullptr);
}

}  // namespace

CDownLoad::PauseHandler CDownLoad::SetPauseHandler(PauseHandler handler) { return g_pause.exchange(handler); }

CDownLoad::CDownLoad() : m_cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CDownLoad::CDownLoad(const CDownLoad& other)
    : m_strUrl(other.m_strUrl),
      m_strSavePath(other.m_strSavePath),
      m_fileBit(other.m_fileBit.load()),
      m_downBit(other.m_downBit.load()),
      m_done(other.m_done),
      m_cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CDownLoad& CDownLoad::operator=(const CDownLoad& other) {
    if (this == &other || Busy("assignment")) return *this;
    m_strUrl = other.m_strUrl;
    m_strSavePath = other.m_strSavePath;
    m_fileBit = other.m_fileBit.load();
    m_downBit = other.m_downBit.load();
    m_done = other.m_done;
    return *this;
}

CDownLoad::~CDownLoad() {
    {
        // From here on no DownLoad starts a worker, so the list below no longer grows.
        std::lock_guard<std::mutex> hold(m_startLock);
        m_cancel = true;
    }
    if (m_cancelEvent) SetEvent(m_cancelEvent.get());
    // A worker destroying its own object from its delegate touches nothing after that.
    const DWORD self = GetCurrentThreadId();
    for (const Worker& w : m_workers)
        if (w.id != self) WaitForSingleObject(w.thread.get(), INFINITE);
}

bool CDownLoad::Busy(const char* what) const {
    if (!m_running) return false;
    XClientCommon::DebugPrintf("CDownLoad: %s ignored, a download is still running", what);
    return true;
}

void CDownLoad::DownLoad(std::string address, std::string savePath, fastdelegate::FastDelegate1<bool> done) {
    {
        std::lock_guard<std::mutex> hold(m_startLock);
        if (m_cancel) {
            XClientCommon::DebugPrintf("CDownLoad: DownLoad ignored, the downloader is being destroyed");
            return;
        }
        if (Busy("DownLoad")) return;
        if (address.empty() || savePath.empty() || HasNul(address) || HasNul(savePath)) {
            XClientCommon::DebugPrintf("CDownLoad: DownLoad refused, an empty address or path or one holding a NUL");
        } else {
            m_strUrl = std::move(address);
            m_strSavePath = std::move(savePath);
            m_done = done;
            m_fileBit = 0;
            m_downBit = 0;
            if (Start()) return;
        }
    }
    // Outside the lock: the delegate may call DownLoad again.
    done(false);
}

// Starts the worker; false when no thread could be made.
bool CDownLoad::Start() {
    // Earlier workers that have ended are dropped; one may still be in its delegate (which may
    // be what called us), so it stays for the destructor to wait for.
    for (auto it = m_workers.begin(); it != m_workers.end();)
        it = WaitForSingleObject(it->thread.get(), 0) == WAIT_OBJECT_0 ? m_workers.erase(it) : it + 1;
    m_running = true;
    // Started suspended so that handle and id are stored before the worker can end (or
    // destroy the object from its delegate).
    unsigned int id = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CDownLoad::ThreadDownLoad, this,
                                                            CREATE_SUSPENDED, &id));
    if (!thread) {
        m_running = false;
        XClientCommon::DebugPrintf("CDownLoad: cannot start the download thread (%lu)", GetLastError());
        return false;
    }
    Worker worker;
    worker.thread.reset(thread);
    worker.id = id;
    m_workers.push_back(std::move(worker));
    ResumeThread(thread);
    return true;
}

void CDownLoad::DownLoad(std::wstring address, std::wstring savePath, fastdelegate::FastDelegate1<bool> done) {
    if (Busy("DownLoad")) return;
    std::string ansiAddress, ansiPath;
    if (!ToAnsi(address, ansiAddress) || !ToAnsi(savePath, ansiPath)) {
        XClientCommon::DebugPrintf("CDownLoad: DownLoad refused, the address or path has no exact ANSI form");
        done(false);
        return;
    }
    DownLoad(std::move(ansiAddress), std::move(ansiPath), done);
}

void CDownLoad::DownLoadInSameThread(std::wstring address, std::wstring savePath) {
    if (Busy("DownLoadInSameThread")) return;
    std::string ansiAddress, ansiPath;
    if (!ToAnsi(address, ansiAddress) || !ToAnsi(savePath, ansiPath) || ansiAddress.empty() || ansiPath.empty()) {
        XClientCommon::DebugPrintf("CDownLoad: DownLoadInSameThread refused, the address or path is empty or has "
                                   "no exact ANSI form");
        return;
    }
    m_strUrl = std::move(ansiAddress);
    m_strSavePath = std::move(ansiPath);
    m_done.clear();
    DownLoad();
}

int CDownLoad::GetFileBit() { return m_fileBit; }

int CDownLoad::GetDownBit() { return m_downBit; }

unsigned int __stdcall CDownLoad::ThreadDownLoad(void* object) {
    static_cast<CDownLoad*>(object)->DowaLoadEX();
    return 0;
}

void CDownLoad::DowaLoadEX() {
    bool ok = false;
    for (int attempt = 1; !m_cancel; ++attempt) {
        ok = DownLoad();
        if (ok || attempt == kAttempts || m_cancel) break;
        Pause();
    }
    const bool cancelled = m_cancel;
    const fastdelegate::FastDelegate1<bool> done = m_done;
    // The last touch of the object: the delegate may start the next download or destroy it.
    m_running = false;
    if (!cancelled) done(ok);
}

void CDownLoad::Pause() {
    if (const PauseHandler pause = g_pause.load())
        pause(kPauseMs);
    else
        WaitForSingleObject(m_cancelEvent.get(), kPauseMs);
}

bool CDownLoad::DownLoad() {
    m_fileBit = 0;
    m_downBit = 0;
    zq::InternetHandle root(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) return false;
    zq::InternetHandle request(InternetOpenUrlA(root.get(), m_strUrl.c_str(), nullptr, 0,
                                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) return false;
    // An error page or a body of unknown length is never taken for the file.
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != 200)
        return false;
    DWORD length = 0;
    size = sizeof length;
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr) ||
        length == 0 || length > static_cast<DWORD>(INT_MAX))
        return false;
    m_fileBit = static_cast<int>(length);
    CreateParentFolder(m_strSavePath);
    const std::string part = m_strSavePath + ".part";
    bool ok = Receive(request.get(), part, static_cast<int>(length));
    if (ok) ok = MoveFileExA(part.c_str(), m_strSavePath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileA(part.c_str());
    return ok;
}

// Writes the body into file; true when exactly length bytes arrived and were written.
bool CDownLoad::Receive(void* request, const std::string& file, int length) {
    zq::UniqueHandle out(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
    if (!out) return false;
    std::vector<char> chunk(kChunk);
    int received = 0;
    for (;;) {
        if (m_cancel) return false;
        DWORD got = 0;
        if (!InternetReadFile(static_cast<HINTERNET>(request), chunk.data(), kChunk, &got)) return false;
        if (got == 0) break;
        if (got > static_cast<DWORD>(length - received)) return false;   // more than announced
        DWORD written = 0;
        if (!WriteFile(out.get(), chunk.data(), got, &written, nullptr) || written != got) return false;
        received += static_cast<int>(got);
        m_downBit = received;
    }
    return received == length;
}
