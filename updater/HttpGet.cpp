#include "updater/HttpGet.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/WinHandles.h"
#include "updater/FsOps.h"
#include "updater/PathText.h"
#include "updater/UpdateShared.h"

namespace {

// A cancel or a stalled server must end an attempt within seconds, not minutes.
const DWORD kTimeoutMs = 5000;
const int kOpenTries = 3;

using zq::InternetHandle;

// Closes the request from a thread of its own when the transfer stalls or is cancelled.
class Watchdog {
public:
    explicit Watchdog(InternetHandle& request) : request_(request), last_(GetTickCount()) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> g(lock_);
            while (!done_) {
                wake_.wait_for(g, std::chrono::milliseconds(50));
                if (done_) break;
                if (g_bCancel.load() || GetTickCount() - last_.load() > kTimeoutMs) {
                    fired_ = true;
                    InternetCloseHandle(request_.get());
                    break;
                }
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> g(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        if (fired_) request_.release();   // already closed
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    void Alive() { last_ = GetTickCount(); }

private:
    InternetHandle& request_;
    std::atomic<DWORD> last_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

struct LocalFile {
    std::FILE* f = nullptr;
    ~LocalFile() { Close(); }
    void Close() {
        if (f) std::fclose(f);
        f = nullptr;
    }
};

void SetBar(float fraction) {
    if (g_pProgress) g_pProgress->SetPos(fraction);
}

bool Cancelled() { return g_bCancel.load(); }

// The real length of the file, from its end: ftell right after an append-mode open is not
// reliable.
long long LengthOf(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

bool QueryHeader(HINTERNET request, DWORD which, std::string& out) {
    char buf[256];
    DWORD len = sizeof buf;
    DWORD index = 0;
    if (!HttpQueryInfoA(request, which, buf, &len, &index)) return false;
    out.assign(buf, len);
    return true;
}

// "bytes */N" of a 416 answer, or the start S of "bytes S-E/N" of a 206 answer.
bool ContentRangeNumber(const std::string& value, bool total, unsigned long long& n) {
    const char* p = value.c_str();
    while (*p == ' ') ++p;
    if (std::strncmp(p, "bytes", 5) != 0) return false;
    p += 5;
    while (*p == ' ' || *p == '=') ++p;
    if (total) {
        const char* slash = std::strchr(p, '/');
        if (!slash || slash[1] == '*' || !slash[1]) return false;
        char* end = nullptr;
        n = std::strtoull(slash + 1, &end, 10);
        return end != slash + 1;
    }
    char* end = nullptr;
    n = std::strtoull(p, &end, 10);
    return end != p && *end == '-';
}

// True when the range "bytes S-E/N" of a 206 answer reaches the end of the file: E + 1 == N.
// A server may send less than the rest asked for; an unknown N ("*") counts as the end.
bool RangeReachesEnd(const std::string& value) {
    const char* dash = std::strchr(value.c_str(), '-');
    const char* slash = std::strchr(value.c_str(), '/');
    if (!dash || !slash || slash < dash) return false;
    if (slash[1] == '*') return true;
    char* end = nullptr;
    const unsigned long long last = std::strtoull(dash + 1, &end, 10);
    if (end == dash + 1) return false;
    const unsigned long long total = std::strtoull(slash + 1, &end, 10);
    return end != slash + 1 && last + 1 == total;
}

void SetTimeouts(HINTERNET h) {
    DWORD timeout = kTimeoutMs;
    InternetSetOptionA(h, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(h, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
}

// Makes the request for the URL as InternetOpenUrl does, but step by step, so that the
// time-outs are set on the request itself: not every WinINet passes a session's time-outs on
// to the request that InternetOpenUrl makes, and a server that never answers would then hold
// the call for good.
HINTERNET OpenRequest(HINTERNET session, const char* url, InternetHandle& connection) {
    char host[256] = "", user[256] = "", password[256] = "", path[2048] = "", extra[2048] = "";
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    if (!InternetCrackUrlA(url, 0, 0, &parts)) return nullptr;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return nullptr;
    connection.reset(InternetConnectA(session, host, parts.nPort, user[0] ? user : nullptr,
                                    password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.get()) return nullptr;
    SetTimeouts(connection.get());
    const std::string object = std::string(path[0] ? path : "/") + extra;
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    HINTERNET request = HttpOpenRequestA(connection.get(), "GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (request) SetTimeouts(request);
    return request;
}

}  // namespace

int InternetGetFile(const char* url, const char* target, std::wstring& localPath, bool resume, uint64_t limit) {
    localPath.clear();
    if (!url) return 1;
    if (!resume) SetBar(0.0f);

    const char* slash = std::strrchr(url, '/');
    const char* name = slash ? slash + 1 : url;
    if (target) {
        const std::wstring game = GameDirWide();
        if (game.empty() || !JoinInsideFolder(game, target, localPath)) return 1;
    } else {
        wchar_t tempDir[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, tempDir);
        if (n == 0 || n > MAX_PATH) return 1;
        wchar_t tempFile[MAX_PATH];
        if (!GetTempFileNameW(tempDir, L"zql", 0, tempFile)) return 1;
        localPath = tempFile;
    }
    SetStatus("下载文件: %s", name);

    DWORD state = 0;
    InternetGetConnectedState(&state, 0);
    char agent[64];
    std::snprintf(agent, sizeof agent, "Agent%ld", static_cast<long>(GetTickCount()));
    InternetHandle session(InternetOpenA(agent,
                                         (state & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                                             : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY,
                                         nullptr, nullptr, 0));
    if (!session.get()) return 1;
    DWORD timeout = kTimeoutMs;
    InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(session.get(), INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);

    LocalFile file;
    for (int attempt = 0; attempt < kOpenTries && !file.f; ++attempt) {
        file.f = OpenFile(localPath, "ab");
        if (file.f) break;
        if (Cancelled()) return 1;
        const std::size_t cut = localPath.find_last_of(L'\\');
        if (cut != std::wstring::npos) MakeDirectories(localPath.substr(0, cut));
    }
    if (!file.f) return 1;
    const long long have = LengthOf(file.f);
    if (have < 0) return 1;

    char headers[256];
    std::snprintf(headers, sizeof headers,
                  "Accept: */*\r\n\r\nPragma: no-cache\r\n\r\nCache-Control: no-cache\r\n\r\n"
                  "Connection:Keep-Alive\r\n\r\nRange: bytes=%lld-\r\n\r\n",
                  have);
    if (Cancelled()) return 1;
    InternetHandle connection;
    InternetHandle request(OpenRequest(session.get(), url, connection));
    if (!request.get()) return 1;
    // Not every WinINet honours the receive time-out during a read, so a watchdog closes the
    // request when the server has sent nothing for the time-out or the user cancels; that
    // ends a blocked read at once.
    Watchdog watchdog(request);
    if (!HttpSendRequestA(request.get(), headers, static_cast<DWORD>(std::strlen(headers)), nullptr, 0)) return 1;
    if (Cancelled()) return 1;

    DWORD status = 0, len = sizeof status, index = 0;
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, &index))
        return 1;
    if (status == 416) {
        // Complete only when the server's length is ours; a longer stale file is emptied so
        // that the next attempt fetches the file afresh.
        std::string range;
        unsigned long long total = 0;
        if (QueryHeader(request.get(), HTTP_QUERY_CONTENT_RANGE, range) && ContentRangeNumber(range, true, total) &&
            total == static_cast<unsigned long long>(have)) {
            SetBar(1.0f);
            return 0;
        }
        if (QueryHeader(request.get(), HTTP_QUERY_CONTENT_RANGE, range) && ContentRangeNumber(range, true, total) &&
            total < static_cast<unsigned long long>(have)) {
            file.Close();
            file.f = OpenFile(localPath, "wb");
        }
        return 1;
    }
    bool reachesEnd = true;
    if (status == 206) {
        std::string range;
        unsigned long long start = 0;
        if (!QueryHeader(request.get(), HTTP_QUERY_CONTENT_RANGE, range) || !ContentRangeNumber(range, false, start) ||
            start != static_cast<unsigned long long>(have))
            return 1;   // not the continuation of our bytes
        reachesEnd = RangeReachesEnd(range);
    } else if (status == 200) {
        if (have > 0) {   // the server ignored the range: the body is the whole file
            file.Close();
            file.f = OpenFile(localPath, "wb");
            if (!file.f) return 1;
        }
    } else {
        return 1;   // 404, 500 and the rest: nothing of the answer reaches the file
    }
    const unsigned long long start = status == 206 ? static_cast<unsigned long long>(have) : 0;

    DWORD contentLength = 0;
    len = sizeof contentLength;
    index = 0;
    const bool knownLength = HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                            &contentLength, &len, &index) != FALSE;
    if (!knownLength) contentLength = 0;
    if (Cancelled()) return 1;

    const unsigned long long total = contentLength + start;
    unsigned long long done = start;
    std::vector<char> buffer(65536);
    for (;;) {
        // A read waits until it has filled what it asks for, so it asks only for what has
        // arrived: on a slow link a full buffer would take longer than the watchdog waits.
        DWORD ready = 0, got = 0;
        if (!InternetQueryDataAvailable(request.get(), &ready, 0, 0)) return 1;
        const DWORD want = ready > 0 && ready < buffer.size() ? ready : static_cast<DWORD>(buffer.size());
        if (!InternetReadFile(request.get(), buffer.data(), want, &got)) return 1;
        if (got == 0) break;
        watchdog.Alive();
        const bool overLimit = limit > 0 && done + got > limit;
        if (overLimit) got = static_cast<DWORD>(limit + 1 - std::min<unsigned long long>(done, limit));
        if (std::fwrite(buffer.data(), 1, got, file.f) != got) return 1;
        done += got;
        if (overLimit) return std::fflush(file.f) == 0 ? 0 : 1;   // the reader refuses the file
        if (total > 0) {
            const uint32_t d = static_cast<uint32_t>(done), t = static_cast<uint32_t>(total);
            const uint32_t percent = t > 1048576 ? (d / 1024) * 100 / (t / 1024) : d * 100 / t;
            SetBar(static_cast<float>(percent / 100.0));
        }
        if (Cancelled()) return 1;
    }
    if (std::fflush(file.f) != 0) return 1;
    file.Close();
    // A connection that ended before the announced length is a broken transfer: the bytes
    // stay for the next attempt, but the file is not complete.
    if (knownLength && done < total) return 1;
    // A part that ends before the file does is kept; the next attempt asks for the rest.
    if (!reachesEnd) return 1;
    SetBar(1.0f);
    return 0;
}
