/*
 * Plays the hall's end of a loopback TCP link, with one background thread reading while the caller
 * drives. The usual order is Listen, StartHost with the returned port, then AcceptLink, which
 * starts ReceiveLoop on that thread. The loop cuts the byte stream into messages, appends them to
 * m_received and signals m_changed, on which WaitMessage and WaitLinkClosed sleep. Scripted steps
 * go through RunStep to Send. m_lock guards the list, the keep-alive settings and whole sends; it
 * is not recursive, so nothing may call Send while holding it.
 */
#include "testing/peers/hall/HallPeer.h"

#include <ws2tcpip.h>

#include <chrono>
#include <cstring>

namespace {

struct WinsockUser {
    WinsockUser() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~WinsockUser() { WSACleanup(); }
};
// The local static starts Winsock once per process, on the first peer, and cleans up at program
// exit, so peers can come and go freely.
void EnsureWinsock() { static WinsockUser user; }

// On a listening socket readable means a connection is waiting; on a link it means data or a
// close, which recv then tells apart. A select error counts as not readable.
bool WaitReadable(SOCKET s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) > 0;
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The largest message the module can send on the link (its plain send buffer).
constexpr uint32_t kMaxLinkMessage = 2044;

}  // namespace

HallPeer::HallPeer(LogSink log) : m_log(std::move(log)) { EnsureWinsock(); }

HallPeer::~HallPeer() {
    // The receiver uses the log, the lock and the message list, so it must have ended before these
    // members are destroyed. Destroying a joinable std::thread would also end the program.
    m_stop = true;
    if (m_receiver.joinable()) m_receiver.join();
    CloseLink();
    StopListening();
    if (HostRunning()) TerminateHost(99);
}

// Called from the receiver thread as well as from the caller's, so the sink must cope with both.
void HallPeer::Log(const std::string& line) {
    if (m_log) m_log(line);
}

uint64_t HallPeer::Now() const { return GetTickCount64(); }

uint64_t HallPeer::LinkMs() const { return m_linkStart ? Now() - m_linkStart : 0; }

int HallPeer::Listen(int port) {
    StopListening();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return 0;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    int len = sizeof addr;
    // getsockname reads back the port that was really bound, which is how port 0 turns into a
    // usable number.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(s);
        return 0;
    }
    m_listen = s;
    m_port = ntohs(addr.sin_port);
    return m_port;
}

void HallPeer::StopListening() {
    if (m_listen != INVALID_SOCKET) closesocket(m_listen);
    m_listen = INVALID_SOCKET;
}

std::wstring HallPeer::DefaultHostPath() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring p(path);
    // The + 1 keeps the backslash: C:\t\a.exe gives C:\t\zqFamilyGroupExe.exe. Without a backslash
    // npos + 1 wraps to 0 and the bare name remains.
    return p.substr(0, p.find_last_of(L'\\') + 1) + L"zqFamilyGroupExe.exe";
}

std::wstring HallPeer::HostArguments(int port) { return L"\"" + std::to_wstring(port) + L"|family"; }

bool HallPeer::StartHost(const std::wstring& exe, const std::wstring& arguments) {
    // The program path comes first, quoted; the host's entry point receives what follows the blank.
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets the local, writable string.
    if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        Log("# cannot start the host, error " + std::to_string(GetLastError()));
        return false;
    }
    // Only the process handle is needed later, for waiting, the exit code and termination.
    CloseHandle(pi.hThread);
    m_host.reset(pi.hProcess);
    m_hostId = pi.dwProcessId;
    Log("# host started, process " + std::to_string(m_hostId));
    return true;
}

bool HallPeer::HostRunning() const {
    return m_host && WaitForSingleObject(m_host.get(), 0) == WAIT_TIMEOUT;
}

// Also returns -1 when no host was started. A timeout of -1 converts to INFINITE.
long HallPeer::WaitHostExit(int timeoutMs) {
    if (!m_host) return -1;
    if (WaitForSingleObject(m_host.get(), DWORD(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_host.get(), &code);
    return static_cast<long>(code);
}

void HallPeer::TerminateHost(UINT code) {
    if (!HostRunning()) return;
    TerminateProcess(m_host.get(), code);
    // TerminateProcess only begins the end of the process; the wait lets HostRunning report false
    // afterwards.
    WaitForSingleObject(m_host.get(), 5000);
    Log("# host terminated");
}

bool HallPeer::AcceptLink(int timeoutMs) {
    if (m_listen == INVALID_SOCKET || m_link != INVALID_SOCKET) return false;
    const uint64_t end = Now() + uint64_t(timeoutMs);
    // Short waits, so a host that ended before it connected is seen at once.
    while (!WaitReadable(m_listen, 50)) {
        // The host check applies only when this peer started one, so a host started by other means
        // can still connect within the timeout.
        if (Now() >= end || (m_host && !HostRunning())) return false;
    }
    SOCKET s = accept(m_listen, nullptr, nullptr);
    if (s == INVALID_SOCKET) return false;
    // Turns off Nagle's delay, so small messages such as heartbeats leave at once.
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // The start time and the socket must be set before the thread starts, because ReceiveLoop
    // reads both without the lock.
    m_linkStart = Now();
    m_link = s;
    Log("# link opened");
    m_receiver = std::thread([this] { ReceiveLoop(); });
    return true;
}

bool HallPeer::Send(const std::vector<uint8_t>& bytes) {
    // Held for the whole message, so a heartbeat from the receiver cannot land in the middle of
    // the caller's bytes.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_link == INVALID_SOCKET) return false;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        // send may take only part of the data, so the loop goes on from where it stopped. An empty
        // message sends nothing and succeeds on an open link.
        const int n = send(m_link, p, int(left), 0);
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void HallPeer::CloseLink() {
    m_stop = true;
    // Joins before taking m_lock, which the receiver may need in order to finish, and before
    // closing the socket it reads. A call on the receiver thread skips the join, since a thread
    // cannot join itself.
    if (m_receiver.joinable() && m_receiver.get_id() != std::this_thread::get_id()) m_receiver.join();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_link != INVALID_SOCKET) closesocket(m_link);
    m_link = INVALID_SOCKET;
}

bool HallPeer::WaitLinkClosed(int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    // m_closed is set under m_lock, so a close cannot slip in between the test and the sleep. If
    // it is already set, this returns at once.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_closed.load(); });
}

void HallPeer::SetKeepAlive(KeepAliveMode mode, int periodMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_keepAlive = mode;
    m_periodMs = periodMs;
}

std::vector<HallReceived> HallPeer::Received() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

// `match` runs under m_lock, so it must not call Received, Send or other methods of this peer that
// lock.
bool HallPeer::WaitMessage(size_t from, const std::function<bool(const HallReceived&)>& match,
                           int timeoutMs, HallReceived* found, size_t* index) {
    std::unique_lock<std::mutex> guard(m_lock);
    // Kept across scans, so a message that was refused once is not tested again after each
    // wake-up.
    size_t next = from;
    auto scan = [&] {
        for (; next < m_received.size(); ++next) {
            if (match(m_received[next])) {
                if (found) *found = m_received[next];
                if (index) *index = next;
                return true;
            }
        }
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!scan()) {
        // The last scan catches a message that arrived just as the time ran out.
        if (m_changed.wait_until(guard, end) == std::cv_status::timeout) return scan();
    }
    return true;
}

bool HallPeer::RunStep(const HallStep& step) {
    switch (step.kind) {
    case HallStep::kKeepAlive:
        SetKeepAlive(step.keepAlive, step.periodMs);
        return true;
    case HallStep::kClose:
        CloseLink();
        return true;
    case HallStep::kShot:
    case HallStep::kClick:
    case HallStep::kType:
    case HallStep::kDoubleClick:
    case HallStep::kDrag:
    case HallStep::kMove:
        return false;  // the program takes screenshots and gives input; the library has no screen
    case HallStep::kInit:
        // The result is not checked here: ParseHallStep has already tried the same changes on a
        // probe.
        for (const auto& change : step.initChanges) ApplyInitChange(&m_init, change.first, change.second);
        break;
    default:
        break;
    }
    return Send(HallStepMessage(step, m_init));
}

void HallPeer::ReceiveLoop() {
    std::vector<uint8_t> buffer;
    uint64_t nextBeat = 0;
    char chunk[4096];
    while (!m_stop) {
        KeepAliveMode mode;
        int period;
        {
            // The lock ends with this block, because the Send calls below take it themselves.
            std::lock_guard<std::mutex> guard(m_lock);
            mode = m_keepAlive;
            period = m_periodMs;
        }
        if (mode == KeepAliveMode::kEvery && period > 0) {
            // The first beat comes one period after the mode is seen. Adding the period to the due
            // time, not to the present, keeps the pace: with 1000 ms from 5000, beats fall due at
            // 6000, 7000 and so on.
            if (!nextBeat) nextBeat = Now() + uint64_t(period);
            if (Now() >= nextBeat) {
                Send(BuildParentHeartbeat());
                nextBeat += uint64_t(period);
            }
        } else {
            nextBeat = 0;
        }
        // The short wait bounds how late a stop, a new keep-alive mode or a due beat is noticed.
        if (!WaitReadable(m_link, 20)) continue;
        const int n = recv(m_link, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // Stored before m_closed, so whoever sees the flag here also reads the final time.
            m_closedMs = LinkMs();
            Log("# link closed by the host at " + std::to_string(m_closedMs.load()) + " ms");
            std::lock_guard<std::mutex> guard(m_lock);
            m_closed = true;
            m_changed.notify_all();
            return;
        }
        buffer.insert(buffer.end(), chunk, chunk + n);
        // One recv can bring several messages or a part of one. With 60 bytes and a first size of
        // 40, that message is cut off; if the next also says 40, its 20 bytes wait for more.
        while (buffer.size() >= 4) {
            const uint32_t size = LE32(buffer.data());
            // The link is never enciphered and never carries more than the module's send buffer:
            // anything else means the stream cannot be cut any more.
            if (size < sizeof(NetMessageHead) || size > kMaxLinkMessage) {
                Log("# malformed stream from the host: size " + std::to_string(size) +
                    (size == 0xFFFFFFFFu ? " (a cipher frame)" : ""));
                HallReceived bad;
                bad.ms = LinkMs();
                // Keeps all the uncut bytes, so a test can inspect what broke the stream.
                bad.bytes = buffer;
                std::lock_guard<std::mutex> guard(m_lock);
                m_received.push_back(bad);
                m_closed = true;
                m_changed.notify_all();
                return;
            }
            if (buffer.size() < size) break;
            HallReceived r;
            r.ms = LinkMs();
            r.bytes.assign(buffer.begin(), buffer.begin() + size);
            buffer.erase(buffer.begin(), buffer.begin() + size);
            Log(HallLogLine(r.ms, r.bytes));
            // Echoes the same bytes before the message is listed, and outside the lock that Send
            // needs.
            if (mode == KeepAliveMode::kEcho && r.IsHeartbeat()) Send(r.bytes);
            std::lock_guard<std::mutex> guard(m_lock);
            m_received.push_back(std::move(r));
            m_changed.notify_all();
        }
    }
}
