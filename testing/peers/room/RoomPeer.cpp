/*
 * Runs scripted TCP servers that log every message they receive and send preset answers. Listen
 * binds sockets, StartAccepting gives each one a thread, and that thread starts one more for every
 * connection it accepts. A connection's thread gathers bytes, cuts them into messages, logs each
 * and hands it to the derived class's OnMessage. Answers leave as plain messages even when the
 * request was a cipher frame. All listeners have to be bound before StartAccepting, and Stop must
 * finish before the derived object is destroyed.
 */
#include "testing/peers/room/RoomPeer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "mainlogic/PacketCipher.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
namespace {
struct WinsockUser {
    WinsockUser() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~WinsockUser() { WSACleanup(); }
};
// The function-local static runs WSAStartup once, on the first Listen, and WSACleanup when the
// program exits.
void EnsureSockets() { static WinsockUser user; }
void CloseRaw(intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
// Ends both directions but keeps the handle valid, so a thread waiting in Readable wakes up and
// can still close the socket itself.
void ShutRaw(intptr_t s) { shutdown(static_cast<SOCKET>(s), SD_BOTH); }
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
void EnsureSockets() {}
void CloseRaw(intptr_t s) { close(static_cast<int>(s)); }
void ShutRaw(intptr_t s) { shutdown(static_cast<int>(s), SHUT_RDWR); }
}  // namespace
#endif

namespace {

// Longest wait in one select call, and so about how long an idle loop takes to notice m_stop.
constexpr int kPollMs = 50;
// Upper bound for a declared size; without it a bad length would make the buffer grow while
// waiting for bytes that never come.
constexpr uint32_t kMaxMessage = 1u << 20;

// A time-out (0) and an error (-1) both give false. A closed connection counts as readable, which
// lets the following recv report the end. 50 ms becomes 0 s and 50000 us.
bool Readable(intptr_t s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(static_cast<int>(s + 1), &set, nullptr, nullptr, &tv) > 0;
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Builds a 24-byte head of six 32-bit words followed by the body. The first word is the whole
// size, head included: a 4-byte body gives 28. The words are copied in host order, which matches
// LE32 on a little-endian machine.
std::vector<uint8_t> Plain(uint32_t mainId, uint32_t subId, const std::vector<uint8_t>& body,
                           uint32_t handleCode = 0) {
    const uint32_t head[6] = {uint32_t(24 + body.size()), mainId, subId, handleCode, 0, 0};
    std::vector<uint8_t> m(sizeof head + body.size());
    std::memcpy(m.data(), head, sizeof head);
    if (!body.empty()) std::memcpy(m.data() + sizeof head, body.data(), body.size());
    return m;
}

// Takes one whole message off the front of `buffer`: plain, or a cipher frame deciphered with
// the key text. 0: not whole yet; -1: not a message (the connection is given up).
int TakeMessage(std::vector<uint8_t>& buffer, const std::string& keyText, PeerMessage& out) {
    if (buffer.size() < 4) return 0;
    std::vector<uint8_t> plain;
    size_t used = 0;
    // A plain message starts with its size, and this value is far above kMaxMessage, so it can
    // only mark a cipher frame.
    if (LE32(buffer.data()) == 0xFFFFFFFFu) {
        if (buffer.size() < kCipherFrameHeadSize) return 0;
        uint32_t length = 0;
        char salt[kCipherSaltLength];
        ReadCipherFrameHead(buffer.data(), &length, salt);
        // The enciphered part has to be whole 8-byte blocks and hold at least the 24-byte head.
        // This is checked before waiting for the rest, so a bad length is refused at once.
        if (length % 8 != 0 || length > kMaxMessage || length < 24) return -1;
        if (buffer.size() < kCipherFrameHeadSize + length) return 0;
        plain.assign(buffer.begin() + kCipherFrameHeadSize, buffer.begin() + kCipherFrameHeadSize + length);
        uint8_t key[8];
        BuildFrameKey(keyText.data(), keyText.size(), salt, key);
        DecryptEcb(plain.data(), plain.size(), key);
        used = kCipherFrameHeadSize + length;
        out.cipher = true;
        const uint32_t size = LE32(plain.data());
        // The real size is inside the deciphered text and may be smaller than the frame because of
        // padding. With length 32 and size 28, the last 4 bytes are dropped.
        if (size < 24 || size > plain.size()) return -1;
        plain.resize(size);
    } else {
        const uint32_t size = LE32(buffer.data());
        if (size < 24 || size > kMaxMessage) return -1;
        if (buffer.size() < size) return 0;
        plain.assign(buffer.begin(), buffer.begin() + size);
        used = size;
        out.cipher = false;
    }
    // Only the bytes of this message go; the start of the next one stays for the next call. The
    // size checks above guarantee 24 bytes, so the reads at 4, 8 and 12 stay inside the message.
    buffer.erase(buffer.begin(), buffer.begin() + long(used));
    out.mainId = LE32(plain.data() + 4);
    out.subId = LE32(plain.data() + 8);
    out.handleCode = LE32(plain.data() + 12);
    out.body.assign(plain.begin() + 24, plain.end());
    return 1;
}

}  // namespace

uint32_t PeerAddress(const std::string& dotted) {
    in_addr a = {};
    inet_pton(AF_INET, dotted.c_str(), &a);
    // The value is already in network byte order, so Listen stores it without htonl.
    return a.s_addr;
}

// ------------------------------------------------------------------ the log
void PeerLog::Add(const PeerMessage& m) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back(m);
    // Printing under the lock keeps the lines of different connection threads in the same order as
    // the log.
    if (m_echo) {
        std::printf("recv %s #%d main %u sub %u code %u %s %zu bytes\n", m.address.c_str(), m.connection,
                    m.mainId, m.subId, m.handleCode, m.cipher ? "cipher" : "plain", m.body.size());
        std::fflush(stdout);
    }
    m_changed.notify_all();
}

void PeerLog::AddAccepted(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accepted.push_back(address);
    if (m_echo) {
        std::printf("accepted %s\n", address.c_str());
        std::fflush(stdout);
    }
    m_changed.notify_all();
}

void PeerLog::AddClosed(const std::string& address, int connection) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed.push_back({address, connection});
    if (m_echo) {
        std::printf("closed by client %s #%d\n", address.c_str(), connection);
        std::fflush(stdout);
    }
    m_changed.notify_all();
}

std::vector<PeerMessage> PeerLog::Messages() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
}

int PeerLog::Accepted(const std::string& address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const std::string& a : m_accepted) n += (a == address);
    return n;
}

int PeerLog::ClientClosed(const std::string& address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const auto& c : m_closed) n += (c.first == address);
    return n;
}

bool PeerLog::WaitFor(const std::function<bool(const PeerLog&)>& done, int timeoutMs) const {
    // The predicate reads through the locking accessors, so it runs outside the lock; a change
    // between the check and the wait is caught by the short wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done(*this)) return true;
        std::unique_lock<std::mutex> lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        // Tested after the predicate, so a time-out of 0 still checks the log once, and a change
        // during the last wait is seen before giving up.
        if (now >= deadline) return false;
        m_changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
}

// ------------------------------------------------------------------ the server base
CPeerServerBase::~CPeerServerBase() { Stop(); }

// Binds and listens without accepting. m_listeners has no lock of its own, so this must not run at
// the same time as StartAccepting or Stop.
int CPeerServerBase::Listen(const std::string& address, int port) {
    EnsureSockets();
    const auto s = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s < 0) return 0;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = PeerAddress(address);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CloseRaw(s);
        return 0;
    }
    m_listeners.push_back({s, address});
    // With port 0 the system picks one, and getsockname has written it into addr.
    return ntohs(addr.sin_port);
}

void CPeerServerBase::StartAccepting() {
    // Stop leaves the flag set, so it is cleared here to let a server start after an earlier Stop,
    // as the retries in CRoomPeer::Start need.
    m_stop = false;
    std::lock_guard<std::mutex> lock(m_threadsLock);
    for (const Listener& l : m_listeners) m_threads.emplace_back(&CPeerServerBase::AcceptLoop, this, l);
}

// Wakes and joins all threads, then frees the sockets. Derived destructors call it themselves
// because the threads use their virtual methods. It must not be called from OnAccepted or
// OnMessage, whose thread would then join itself. A second call finds empty lists.
void CPeerServerBase::Stop() {
    m_stop = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_threadsLock);
        threads.swap(m_threads);
        for (auto& c : m_connections) {
            std::lock_guard<std::mutex> sendLock(c->sendLock);
            // Once ended is set, the system may have given the same handle to another socket, so
            // only a connection not yet closed is shut down.
            if (!c->ended) ShutRaw(c->socket);
        }
    }
    // Joined without m_threadsLock, since an accepting thread may need that lock before it can see
    // m_stop. The listeners are closed only afterwards, when no thread waits on them.
    for (std::thread& t : threads) t.join();
    for (const Listener& l : m_listeners) CloseRaw(l.socket);
    m_listeners.clear();
    std::lock_guard<std::mutex> lock(m_threadsLock);
    m_connections.clear();
}

void CPeerServerBase::AcceptLoop(Listener listener) {
    while (!m_stop) {
        if (!Readable(listener.socket, kPollMs)) continue;
        const auto s = static_cast<intptr_t>(accept(listener.socket, nullptr, nullptr));
        if (s < 0) continue;
        auto c = std::make_shared<PeerConnection>();
        c->socket = s;
        c->address = listener.address;
        c->serial = ++m_serial;
        m_log.AddAccepted(listener.address);
        std::lock_guard<std::mutex> lock(m_threadsLock);
        // Stop sets the flag before it takes this lock. A connection added here earlier is
        // therefore in the list Stop swaps out, and a later one is closed here, so no thread is
        // left unjoined.
        if (m_stop) {
            CloseRaw(s);
            break;
        }
        m_connections.push_back(c);
        m_threads.emplace_back(&CPeerServerBase::Serve, this, c);
    }
}

void CPeerServerBase::Serve(std::shared_ptr<PeerConnection> c) {
    // Runs before the first recv, so a delayed notice also holds back the answers to anything the
    // client has already sent.
    OnAccepted(*c);
    std::vector<uint8_t> buffer;
    char chunk[4096];
    while (!m_stop && !c->closedByPeer) {
        if (!Readable(c->socket, kPollMs)) continue;
        const int n = static_cast<int>(recv(c->socket, chunk, sizeof chunk, 0));
        if (n <= 0) {
            // Shutting the socket down from this side also ends recv, so the two flags keep such
            // endings out of the client's closes.
            if (!c->closedByPeer && !m_stop) m_log.AddClosed(c->address, c->serial);
            break;
        }
        buffer.insert(buffer.end(), chunk, chunk + n);
        // TCP keeps no message borders: one recv may bring several messages or only part of one.
        for (;;) {
            PeerMessage m;
            const int got = TakeMessage(buffer, m_keyText, m);
            if (got == 0) break;
            if (got < 0) {
                std::fprintf(stderr, "peer %s #%d: bytes that are no message; closing\n", c->address.c_str(),
                             c->serial);
                CloseByPeer(*c);
                break;
            }
            m.address = c->address;
            m.connection = c->serial;
            // Logged before it is answered, so a test that has received the reply finds the
            // request in the log.
            m_log.Add(m);
            OnMessage(*c, m);
            if (c->closedByPeer) break;
        }
    }
    // Closing and setting ended under sendLock keeps Send, CloseByPeer and Stop from touching a
    // closed handle.
    std::lock_guard<std::mutex> lock(c->sendLock);
    if (!c->ended) CloseRaw(c->socket);
    c->ended = true;
}

bool CPeerServerBase::Send(PeerConnection& c, const std::vector<uint8_t>& bytes) {
    // Held for the whole message, so an answer from the connection's thread and a SendToAll from
    // another thread can't mix their bytes. send may take only part, hence the loop.
    std::lock_guard<std::mutex> lock(c.sendLock);
    if (c.ended || c.closedByPeer) return false;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        const int n = static_cast<int>(send(c.socket, p, static_cast<int>(left), 0));
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Only shuts the socket down; Serve closes it. The flag is set first so that Serve doesn't log the
// ending as the client's.
void CPeerServerBase::CloseByPeer(PeerConnection& c) {
    std::lock_guard<std::mutex> lock(c.sendLock);
    c.closedByPeer = true;
    if (!c.ended) ShutRaw(c.socket);
}

bool CPeerServerBase::SendToAll(const std::vector<uint8_t>& bytes) {
    std::vector<std::shared_ptr<PeerConnection>> open;
    {
        // The list is copied so that sending runs without m_threadsLock and a slow client doesn't
        // hold up accepting. Ended connections stay in m_connections until Stop, so they are
        // skipped.
        std::lock_guard<std::mutex> lock(m_threadsLock);
        for (auto& c : m_connections) {
            if (!c->ended && !c->closedByPeer) open.push_back(c);
        }
    }
    bool any = false;
    // Send stands on the left of the || because the reverse order would skip the remaining
    // connections after the first success.
    for (auto& c : open) any = Send(*c, bytes) || any;
    return any;
}

// ------------------------------------------------------------------ the room server
int CRoomPeer::Start(const std::vector<RoomProxyScript>& scripts) {
    m_scripts = scripts;
    // One port for every address: the first listener picks it, the others take the same one
    // (a port that some other address already holds is given up for a new one).
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = 0;
        bool ok = true;
        // For two addresses, the first Listen gets, say, 50000 and the second asks for 50000 too.
        // If that fails, Stop frees the first and the next attempt begins again from port 0.
        for (const RoomProxyScript& s : m_scripts) {
            if (s.connected == RoomProxyScript::Connected::NoListener) continue;
            const int got = Listen(s.address, port);
            if (got == 0) {
                ok = false;
                break;
            }
            port = got;
        }
        if (ok && port == 0) {
            // Every address refuses: a port that nothing listens on.
            port = Listen("127.0.0.1", 0);
            Stop();
        }
        if (ok) {
            StartAccepting();
            return port;
        }
        Stop();
    }
    return 0;
}

const RoomProxyScript* CRoomPeer::ScriptOf(const std::string& address) const {
    for (const RoomProxyScript& s : m_scripts) {
        if (s.address == address) return &s;
    }
    return nullptr;
}

void CRoomPeer::OnAccepted(PeerConnection& c) {
    const RoomProxyScript* script = ScriptOf(c.address);
    if (!script || script->connected != RoomProxyScript::Connected::Notice) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(script->noticeDelayMs);
    // Sleeps in 5 ms steps so that Stop doesn't have to wait out a long delay.
    while (!Stopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Send(c, Plain(1, script->noticeSub, {}));
}

void CRoomPeer::OnMessage(PeerConnection& c, const PeerMessage& m) {
    const RoomProxyScript* script = ScriptOf(c.address);
    if (!script) return;
    if (m.mainId == 1 && m.subId == 1) {
        Send(c, Plain(1, 1, {}));
        return;
    }
    if (m.mainId != 100 || m.subId != 5) return;
    int answered = 0;
    {
        std::lock_guard<std::mutex> lock(m_loginsLock);
        // Connections on one address run on separate threads and share this count. The value taken
        // is the number of earlier logins: with failTimes 2, logins 0 and 1 fail and the third,
        // with 2, succeeds.
        answered = m_logins[c.address]++;
    }
    RoomProxyScript::Login login = script->login;
    if (login == RoomProxyScript::Login::Fail && script->failTimes > 0 && answered >= script->failTimes) {
        login = RoomProxyScript::Login::Succeed;
    }
    switch (login) {
    case RoomProxyScript::Login::Succeed:
        Send(c, Plain(100, script->successSub, {}));
        break;
    case RoomProxyScript::Login::Fail: {
        std::vector<uint8_t> body;
        // A separate flag is needed because a body of four zero bytes differs from no body.
        if (script->failHasBody) {
            body.resize(4);
            std::memcpy(body.data(), &script->failBody, 4);
        }
        Send(c, Plain(100, 3, body, script->failCode));
        break;
    }
    case RoomProxyScript::Login::Close:
        CloseByPeer(c);
        break;
    }
}

// ------------------------------------------------------------------ the "z" server
int CZPeer::Start(Mode mode) {
    m_mode = mode;
    const int port = Listen("127.0.0.1", 0);
    if (port) StartAccepting();
    return port;
}

// Binds a free port and releases it again. The number isn't reserved, so another program could
// take it later.
int CZPeer::RefusingPort() {
    CZPeer probe("");
    const int port = probe.Listen("127.0.0.1", 0);
    probe.Stop();
    return port;
}

void CZPeer::OnAccepted(PeerConnection& c) {
    // Serve's loop then ends before its first read, and the log shows an accepted connection but
    // no close by the client.
    if (m_mode == Mode::Drop) CloseByPeer(c);
}

void CZPeer::OnMessage(PeerConnection& c, const PeerMessage& m) {
    if (m.mainId == 1 && m.subId == 1) {
        Send(c, Plain(1, 1, {}));
    } else if (m.mainId == 101 && m.subId == 4 && m.body.size() >= 12) {
        // The previous room is the one asked about; the answer's body is the request's.
        Send(c, Plain(101, 4, m.body));
    }
}

bool CZPeer::SendServerTime(int64_t serverTime) {
    std::vector<uint8_t> body(571, 0);
    // The time fills the last 8 bytes of the body: 563 + 8 = 571.
    std::memcpy(body.data() + 563, &serverTime, sizeof serverTime);
    return SendToAll(Plain(100, 5, body));
}

bool CZPeer::SendNobleBlock(const std::vector<uint8_t>& block) { return SendToAll(Plain(100, 11, block)); }
