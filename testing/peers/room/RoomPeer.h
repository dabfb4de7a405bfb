// Stand-in game-room server behind its proxies, and the "z" server, as real TCP servers.
//
// The room server listens on one port on several loopback addresses (all of 127.0.0.0/8 is
// loopback), one per proxy, each with its own script: send the connected notice after a delay,
// stay silent, or have no listener at all (the connect is refused). It answers the room login
// (main 100 sub 5, deciphered with the build's key settings and the test's key text) with
// success, a failure with a handle code and an optional 4-byte body, or a close.
//
// The "z" server answers the previous-room request (main 101 sub 4), sends the server-time
// reply (sub 5, time at body +563) and the noble-rank block (sub 11) when asked, and can refuse
// connections or drop them. Both log every message they receive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PeerMessage {
    std::string address;   // the listening address the message came in on
    int connection = 0;    // serial of the accepted connection, from 1
    uint32_t mainId = 0;
    uint32_t subId = 0;
    uint32_t handleCode = 0;
    bool cipher = false;
    std::vector<uint8_t> body;
};

struct RoomProxyScript {
    enum class Connected { Notice, Silent, NoListener };
    enum class Login { Succeed, Fail, Close };

    std::string address = "127.0.0.2";
    Connected connected = Connected::Notice;
    int noticeDelayMs = 0;
    uint32_t noticeSub = 2;
    Login login = Login::Succeed;
    uint32_t successSub = 1;
    uint32_t failCode = 0;
    bool failHasBody = false;
    int32_t failBody = 0;
    int failTimes = 0;   // Fail answers this many logins on the address, then succeeds; 0: all
};

// Accepted connections, received messages and closes, shared by both servers.
class PeerLog {
public:
    void Add(const PeerMessage& message);
    void AddAccepted(const std::string& address);
    void AddClosed(const std::string& address, int connection);
    std::vector<PeerMessage> Messages() const;
    int Accepted(const std::string& address) const;
    // Connections on the address whose client closed them (the peer did not).
    int ClientClosed(const std::string& address) const;
    // Waits until `done` holds for the log; false after the time-out.
    bool WaitFor(const std::function<bool(const PeerLog&)>& done, int timeoutMs) const;
    void SetEcho(bool echo) { m_echo = echo; }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<PeerMessage> m_messages;
    std::vector<std::string> m_accepted;
    std::vector<std::pair<std::string, int>> m_closed;
    bool m_echo = false;
};

// One accepted connection; its thread reads, the server's script writes.
struct PeerConnection {
    intptr_t socket = -1;
    std::string address;
    int serial = 0;
    std::mutex sendLock;
    std::atomic<bool> closedByPeer{false};
    std::atomic<bool> ended{false};
};

class CPeerServerBase {
public:
    CPeerServerBase() = default;
    virtual ~CPeerServerBase();
    CPeerServerBase(const CPeerServerBase&) = delete;
    CPeerServerBase& operator=(const CPeerServerBase&) = delete;

    // Closes the listeners and every connection and joins the threads.
    void Stop();
    PeerLog& Log() { return m_log; }

protected:
    // Listens on address:port (port 0: any free one); returns the port, 0 on failure.
    int Listen(const std::string& address, int port);
    // Starts one accepting thread per listener.
    void StartAccepting();
    // Both run on the connection's thread.
    virtual void OnAccepted(PeerConnection& c) = 0;
    virtual void OnMessage(PeerConnection& c, const PeerMessage& m) = 0;
    bool Send(PeerConnection& c, const std::vector<uint8_t>& bytes);
    void CloseByPeer(PeerConnection& c);
    bool Stopping() const { return m_stop; }
    // Sends to every connection still open; false when there is none.
    bool SendToAll(const std::vector<uint8_t>& bytes);

    std::string m_keyText;

private:
    struct Listener {
        intptr_t socket;
        std::string address;
    };
    void AcceptLoop(Listener listener);
    void Serve(std::shared_ptr<PeerConnection> c);

    PeerLog m_log;
    std::atomic<bool> m_stop{false};
    std::vector<Listener> m_listeners;
    std::mutex m_threadsLock;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<PeerConnection>> m_connections;
    std::atomic<int> m_serial{0};
};

class CRoomPeer final : public CPeerServerBase {
public:
    explicit CRoomPeer(std::string keyText) { m_keyText = std::move(keyText); }
    ~CRoomPeer() override { Stop(); }
    // Listens on one port on every address with a listener; returns the port, 0 on failure.
    int Start(const std::vector<RoomProxyScript>& scripts);

private:
    const RoomProxyScript* ScriptOf(const std::string& address) const;
    void OnAccepted(PeerConnection& c) override;
    void OnMessage(PeerConnection& c, const PeerMessage& m) override;

    std::vector<RoomProxyScript> m_scripts;
    std::mutex m_loginsLock;
    std::map<std::string, int> m_logins;   // logins answered, by address
};

class CZPeer final : public CPeerServerBase {
public:
    enum class Mode { Answer, Drop };   // Drop: accept, then close at once
    explicit CZPeer(std::string keyText) { m_keyText = std::move(keyText); }
    ~CZPeer() override { Stop(); }
    // On 127.0.0.1; returns the port, 0 on failure.
    int Start(Mode mode = Mode::Answer);
    // A port on 127.0.0.1 where nothing listens: the "z" server that refuses.
    static int RefusingPort();
    // Sent on every open connection: the sub-5 reply and the sub-11 block.
    bool SendServerTime(int64_t serverTime);
    bool SendNobleBlock(const std::vector<uint8_t>& block);
    void SetMode(Mode mode) { m_mode = mode; }

private:
    void OnAccepted(PeerConnection& c) override;
    void OnMessage(PeerConnection& c, const PeerMessage& m) override;

    std::atomic<Mode> m_mode{Mode::Answer};
};

// Addresses as the room records hold them: IPv4 in network byte order.
uint32_t PeerAddress(const std::string& dotted);
