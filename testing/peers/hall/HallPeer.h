// The stand-in hall: listens on 127.0.0.1, starts the host program as the hall does (CreateProcessW
// with the command line "<port>|... behind the program path, so the host receives exactly that),
// accepts the parent link, and speaks it: init data, show, hide, quit, web requests, raw bytes,
// heartbeats echoed, ignored or sent on its own. Every message from the host is kept with the
// milliseconds since the link opened. Tests use it in-process; zqHallPeer.exe wraps it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/WinHandles.h"
#include "mainlogic/parentlink/ParentLink.h"
#include "testing/peers/hall/HallScript.h"

struct HallReceived {
    uint64_t ms = 0;                // since the link opened
    std::vector<uint8_t> bytes;     // head and body
    uint32_t Size() const { return Word(0); }
    uint32_t MainId() const { return Word(4); }
    uint32_t SubId() const { return Word(8); }
    uint32_t Word(size_t at) const {
        return bytes.size() < at + 4 ? 0
                                     : uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) |
                                           (uint32_t(bytes[at + 2]) << 16) | (uint32_t(bytes[at + 3]) << 24);
    }
    bool IsHeartbeat() const { return MainId() == kParentMainId && SubId() == kParentSubHeartbeat; }
};

class HallPeer {
public:
    using LogSink = std::function<void(const std::string&)>;

    explicit HallPeer(LogSink log = {});
    // Closes the link and ends the host when it still runs (only the process this peer started).
    ~HallPeer();
    HallPeer(const HallPeer&) = delete;
    HallPeer& operator=(const HallPeer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). Returns the port, 0 on failure.
    int Listen(int port = 0);
    int Port() const { return m_port; }
    void StopListening();

    // zqFamilyGroupExe.exe in the folder of the running program.
    static std::wstring DefaultHostPath();
    // What the hall puts behind the program path: a double quote, the port, a bar and "family".
    static std::wstring HostArguments(int port);

    // CreateProcessW(exe, "\"exe\" " + arguments) in exe's folder. False when it cannot start.
    bool StartHost(const std::wstring& exe, const std::wstring& arguments);
    bool HostRunning() const;
    DWORD HostProcessId() const { return m_hostId; }
    // The host's exit code, or -1 while it still runs after timeoutMs.
    long WaitHostExit(int timeoutMs);
    // Ends the process this peer started (never another one).
    void TerminateHost(UINT code);

    // Waits for the host to connect; the receiver starts then.
    bool AcceptLink(int timeoutMs);
    bool Linked() const { return m_link != INVALID_SOCKET; }
    uint64_t LinkMs() const;  // since the link opened
    bool Send(const std::vector<uint8_t>& bytes);
    void CloseLink();
    // True once the host closed its side; LinkClosedMs then says when.
    bool WaitLinkClosed(int timeoutMs);
    uint64_t LinkClosedMs() const { return m_closedMs; }

    void SetKeepAlive(KeepAliveMode mode, int periodMs = 0);

    std::vector<HallReceived> Received() const;
    // The first message from index `from` on that `match` accepts, waiting up to timeoutMs.
    bool WaitMessage(size_t from, const std::function<bool(const HallReceived&)>& match, int timeoutMs,
                     HallReceived* found = nullptr, size_t* index = nullptr);

    // The fields that init steps send; init changes of a step stay for later steps.
    HallInitFields& InitFields() { return m_init; }
    bool RunStep(const HallStep& step);

private:
    void ReceiveLoop();
    void Log(const std::string& line);
    uint64_t Now() const;

    LogSink m_log;
    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_link = INVALID_SOCKET;
    int m_port = 0;
    zq::UniqueHandle m_host;
    DWORD m_hostId = 0;
    uint64_t m_linkStart = 0;
    std::atomic<uint64_t> m_closedMs{0};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_receiver;
    mutable std::mutex m_lock;        // messages, keep-alive and sends
    std::condition_variable m_changed;
    std::vector<HallReceived> m_received;
    KeepAliveMode m_keepAlive = KeepAliveMode::kEcho;
    int m_periodMs = 0;
    HallInitFields m_init;
};
