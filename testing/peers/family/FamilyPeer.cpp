/*
 * Plays the server side of a size-prefixed TCP protocol on the loopback address, so that a client
 * can be tested over real sockets. One thread runs the loop: it waits in select without the lock,
 * then reads, answers, carries out due joins and drops ended connections under m_mutex. Received
 * bytes collect in a connection until ReadFrom cuts and deciphers a message for Handle, and
 * answers go through Send into a queue that Flush empties. Command changes the behaviour or
 * injects faults from other threads under the same mutex, and what it and the loop call expects
 * that mutex to be held.
 */
#include "testing/peers/family/FamilyPeer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "mainlogic/PacketCipher.h"
#include "testing/peers/tcp/TcpTestServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
namespace {
struct WinsockUser {
    WinsockUser() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~WinsockUser() { WSACleanup(); }
};
// The static local starts Winsock once, on first use, and cleans it up when the process ends. It
// has to run before the first socket call.
void EnsureSockets() { static WinsockUser user; }
void CloseSocket(intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
// Sockets are kept as intptr_t so that the rest of the code can treat a Windows SOCKET and a POSIX
// descriptor alike.
void SetNonBlocking(intptr_t s) {
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &on);
}
// The error belongs to the last socket call of the thread, so this must be asked directly after
// the call that failed.
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
constexpr int kSendFlags = 0;
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
namespace {
void EnsureSockets() {}
void CloseSocket(intptr_t s) { close(static_cast<int>(s)); }
// The existing flags are read first and kept; setting O_NONBLOCK alone would clear them.
void SetNonBlocking(intptr_t s) { fcntl(int(s), F_SETFL, fcntl(int(s), F_GETFL) | O_NONBLOCK); }
// EINTR counts as well: an interrupted call says nothing bad about the connection, and the next
// round of the loop tries again.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
// A client gone before its answer is a failed send, not a signal that ends the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
}  // namespace
#endif

namespace {

// Keeps the VIP messages apart in m_broken, where a VIP sub id could otherwise equal a family sub
// id. Break and the "break vip" command build the same key from it.
constexpr uint32_t kVipKey = 0x71000000u;
constexpr size_t kMaxClientMessage = 1u << 20;   // clients send small messages

// The steady clock is used because due times must not jump when the wall clock is set.
uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Copied rather than cast, since the bytes may sit at any alignment. The value is taken in the
// host's byte order, which must therefore be little-endian.
uint32_t LE32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A client's fixed field may fill all n bytes without a terminating zero, so the length is
// searched within n only.
std::string Field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

// Digits only, so signs and spaces are refused. At most ten digits keep stoull from overflowing:
// 4294967295 passes, 4294967296 does not. On failure `out` is left alone.
bool ParseNumber(const std::string& s, uint32_t& out) {
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const uint64_t v = std::stoull(s);
    if (v > 0xFFFFFFFFu) return false;
    out = uint32_t(v);
    return true;
}

// What the log shows of a client's body.
std::string Decode(const NetMessageHead& h, const uint8_t* body) {
    std::ostringstream o;
    // This cannot wrap around, because ReadFrom refuses messages shorter than the 24-byte head.
    const size_t n = h.uMessageSize - sizeof h;
    // Reads a field by its offset, or gives 0 if the body ends before it, so that a short message
    // can still be logged.
    auto u = [&](size_t at) { return at + 4 <= n ? LE32(body + at) : 0u; };
    switch (h.uAssistantID) {
    case FAMILY_SUB_LIST: o << "LIST area=" << u(0) << " user=" << u(4) << " agency=" << u(8); break;
    case FAMILY_SUB_CREATE:
        o << "CREATE user=" << u(0);
        // A name needs the 4-byte id and the full 32-byte field, hence 36.
        if (n >= 36) o << " name=" << Field(reinterpret_cast<const char*>(body + 4), 32);
        break;
    case FAMILY_SUB_JOIN: o << "JOIN user=" << u(0) << " master=" << u(4) << " group=" << u(8); break;
    case FAMILY_SUB_JOIN_ANSWER:
        o << "JOIN_ANSWER master=" << u(0) << " applicant=" << u(4) << " answer=" << u(36);
        break;
    case FAMILY_SUB_CREATE_COND: o << "CREATE_COND user=" << u(0); break;
    case FAMILY_SUB_CHAT:
        o << "CHAT sender=" << u(0) << " to=" << u(4) << " group=" << u(8) << " length=" << u(12);
        break;
    case FAMILY_SUB_KICK: o << "KICK kicker=" << u(0) << " group=" << u(8) << " user=" << u(12); break;
    case FAMILY_SUB_EXIT: o << "EXIT user=" << u(0) << " group=" << u(4); break;
    case FAMILY_SUB_LOGIN: o << "LOGIN user=" << u(0); break;
    case FAMILY_SUB_SET_NOTICE: o << "SET_NOTICE master=" << u(0) << " group=" << u(4); break;
    case FAMILY_SUB_FILE: o << "FILE sender=" << u(0) << " to=" << u(4); break;
    case FAMILY_SUB_MEMBER_INFO: o << "MEMBER_INFO user=" << u(0) << " vip=" << u(4); break;
    case FAMILY_SUB_SET_AUTO_AGREE: o << "SET_AUTO_AGREE group=" << u(0) << " master=" << u(4); break;
    default: o << "sub " << h.uAssistantID; break;
    }
    return o.str();
}

// The id a client message claims to come from, or -1 for messages that claim none.
int64_t ClaimedUser(uint32_t sub, const uint8_t* body, size_t n) {
    size_t at = 0;
    switch (sub) {
    // A list request begins with the area, so the user comes second, at offset 4.
    case FAMILY_SUB_LIST: at = 4; break;
    case FAMILY_SUB_CREATE: case FAMILY_SUB_JOIN: case FAMILY_SUB_JOIN_ANSWER: case FAMILY_SUB_CREATE_COND:
    case FAMILY_SUB_CHAT: case FAMILY_SUB_KICK: case FAMILY_SUB_EXIT: case FAMILY_SUB_SET_NOTICE:
    case FAMILY_SUB_FILE: case FAMILY_SUB_MEMBER_INFO: at = 0; break;
    case FAMILY_SUB_SET_AUTO_AGREE: at = 4; break;
    // A login makes no claim because it is what binds the connection to an id.
    default: return -1;
    }
    // The value lies one above the largest 32-bit id, so it equals no connection's user and Handle
    // refuses the message. Returning -1 here would let it past that check.
    return at + 4 <= n ? int64_t(LE32(body + at)) : int64_t(0x100000000LL);   // too short: no valid claim
}

}  // namespace

// What the loop keeps for one client. `user` is 0 until a login succeeds, and `in` holds received
// bytes that do not yet make a whole message.
struct FamilyPeer::Connection {
    intptr_t socket = -1;
    int id = 0;
    uint32_t user = 0;
    std::vector<uint8_t> in;
    // Bytes not yet taken by the socket, from `outAt` on. Sockets do not block: a client that
    // stops reading only grows its own queue, and the serving loop goes on for everybody else.
    std::vector<uint8_t> out;
    size_t outAt = 0;
    bool closing = false;   // no more answers; closed once `out` has gone
    bool reset = false;
    bool failed = false;    // the socket failed or the client closed: closed at once
};

FamilyPeer::FamilyPeer(FamilySeed seed) : m_seed(std::move(seed)) {
    // New families get ids above the highest in the seed: with ids 3 and 9 the next is at least
    // 10.
    for (const PeerFamily& f : m_seed.families) m_nextFamilyId = std::max(m_nextFamilyId, f.id + 1);
}

// A thread that is still joinable when destroyed would end the process, so the loop is always
// stopped first.
FamilyPeer::~FamilyPeer() { Stop(); }

// Used for the first start and again after a restart. Members change only once everything has
// succeeded, so a failure leaves no half-open listener behind.
bool FamilyPeer::Listen(int port) {
    EnsureSockets();
    const auto s = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s < 0) return false;
    const int yes = 1;
    // Lets a restart bind the same port while earlier connections on it are still in their waiting
    // state.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CloseSocket(s);
        return false;
    }
    SetNonBlocking(s);   // a connection gone between select and accept must not stop the loop
    m_listener = s;
    // With port 0 the system picks a free one, so the real number is read back from the socket. A
    // restart then listens on this same port.
    m_port = ntohs(addr.sin_port);
    return true;
}

// Returns the port, or 0 if the peer is already running or cannot listen. The socket listens
// before the thread starts, so a client may connect as soon as this returns.
int FamilyPeer::Start(int port) {
    if (m_thread.joinable() || !Listen(port)) return 0;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return m_port;
}

void FamilyPeer::Stop() {
    m_stop = true;
    // Joined before the mutex is taken: the loop needs that mutex in each round, so holding it
    // here would deadlock. The loop notices the flag after its wait of at most about 20 ms. A
    // second call finds nothing left to do.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseAll(false);
    if (m_listener != -1) CloseSocket(m_listener);
    m_listener = -1;
}

// Expects m_mutex to be held by the caller, as it does not lock. Each line wakes the waiters in
// WaitForLog.
void FamilyPeer::Log(const std::string& line) {
    m_log.push_back(line);
    if (m_echo) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    m_logged.notify_all();
}

std::vector<std::string> FamilyPeer::LogLines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

// Lines logged before the call count too, so a test cannot miss one by asking late. The wait gives
// up the mutex, which lets the loop go on logging; false means the time ran out.
bool FamilyPeer::WaitForLog(const std::string& needle, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(m_log.begin(), m_log.end(),
                           [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    });
}

int FamilyPeer::ConnectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_connections.size());
}

// ------------------------------------------------------------------ the serving loop

void FamilyPeer::Run() {
    while (!m_stop) {
        fd_set set, writable;
        FD_ZERO(&set);
        FD_ZERO(&writable);
        intptr_t top = 0;
        {
            // Held only while the sets are built. Select waits without it, so commands and log
            // readers are not blocked meanwhile.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_listener != -1) {
                FD_SET(m_listener, &set);
                top = m_listener;
            }
            for (auto& c : m_connections) {
                FD_SET(c->socket, &set);
                // An idle socket is nearly always writable, so asking without queued bytes would
                // make select return at once and the loop spin.
                if (c->outAt < c->out.size()) FD_SET(c->socket, &writable);
                top = std::max(top, c->socket);
            }
        }
        // The 20 ms bound how late the loop notices a stop, a due join or a restart when no socket
        // stirs.
        timeval tv = {0, 20000};
        int ready = 0;
        if (top) {
            ready = select(int(top + 1), &set, &writable, nullptr, &tv);
        } else {
            // Nothing to wait on while a restart is pending (Windows' select refuses empty sets).
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The listener is checked again because a restart command may have closed it while select
        // was waiting without the lock.
        if (ready > 0 && m_listener != -1 && FD_ISSET(m_listener, &set)) {
            const auto s = static_cast<intptr_t>(accept(m_listener, nullptr, nullptr));
            if (s >= 0) {
                SetNonBlocking(s);
                const int yes = 1;
                // Small writes go out at once instead of being gathered, which also keeps the
                // one-byte mode from being merged by the sending side.
                setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
                auto c = std::make_unique<Connection>();
                c->socket = s;
                c->id = m_nextConnection++;
                Log("connect #" + std::to_string(c->id));
                m_connections.push_back(std::move(c));
            }
        }
        if (ready > 0) {
            for (auto& c : m_connections) {
                // A lost connection is only marked here and erased further down, so the vector
                // does not change while it is being walked.
                if (!c->failed && FD_ISSET(c->socket, &set) && !ReadFrom(*c)) c->failed = true;
                if (!c->failed && FD_ISSET(c->socket, &writable)) Flush(*c);
            }
        }
        const uint64_t now = NowMs();
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].due > now) { ++i; continue; }
            // Copied, because erasing invalidates the element. The index stays where it is, since
            // the next entry has moved into its place.
            const Pending p = m_pending[i];
            m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
            Accept(p.applicant, p.group, p.agree);
        }
        for (size_t i = 0; i < m_connections.size();) {
            Connection& c = *m_connections[i];
            // A failed connection goes at once, while a closing one stays until its queue has been
            // sent.
            if (!c.failed && !(c.closing && c.outAt == c.out.size())) { ++i; continue; }
            // Read before the erase destroys the connection. The others are told afterwards, when
            // the user's connection is no longer in the list.
            const uint32_t gone = c.user;
            CloseConnection(c, c.reset);
            m_connections.erase(m_connections.begin() + std::ptrdiff_t(i));
            if (gone) GroupUserOnline(gone, false);
        }
        // Handle only sets this flag, because BeginRestart empties m_connections and Handle runs
        // while the loop above is walking it.
        if (m_pendingRestart) {
            m_pendingRestart = false;
            BeginRestart(m_restartDelayMs);
        }
        // Zero means that no restart is waiting. It is cleared before the attempt, so a failed
        // Listen is logged and not tried again.
        if (m_relistenAt && now >= m_relistenAt) {
            m_relistenAt = 0;
            Log(Listen(m_port) ? "listening again on port " + std::to_string(m_port)
                               : "cannot listen again on port " + std::to_string(m_port));
        }
    }
}

// False means the connection is to be dropped; true covers everything else, including a message
// that is not complete yet.
bool FamilyPeer::ReadFrom(Connection& c) {
    char buffer[65536];
    const int n = int(recv(c.socket, buffer, sizeof buffer, 0));
    if (n < 0 && WouldBlock()) return true;
    // Zero is an orderly close by the client, a negative value a broken connection. Both end it in
    // the same way.
    if (n <= 0) {
        Log("closed by client #" + std::to_string(c.id));
        return false;
    }
    c.in.insert(c.in.end(), buffer, buffer + n);
    // TCP keeps no message boundaries: one read may bring several messages or a part of one. The
    // loop cuts off whole ones and leaves the rest in `in` for the next read.
    for (;;) {
        if (c.in.size() < 4) return true;
        const uint32_t first = LE32(c.in.data());
        std::vector<uint8_t> message;
        bool cipher = false;
        // The first four bytes are either a plain message's size or this marker of a ciphered
        // frame. They cannot be confused, as a size may be at most 1 MB.
        if (first == 0xFFFFFFFFu) {
            if (c.in.size() < kCipherFrameHeadSize) return true;
            uint32_t length = 0;
            char salt[kCipherSaltLength];
            ReadCipherFrameHead(c.in.data(), &length, salt);
            // The cipher works on 8-byte blocks and the message has at least a 24-byte head, so 32
            // is accepted and 30 is not. The upper limit is checked before waiting for the body,
            // so a wild length cannot make the buffer grow.
            if (length % 8 != 0 || length < 24 || length > kMaxClientMessage) {
                Log("malformed cipher frame from #" + std::to_string(c.id) + " length " + std::to_string(length));
                return false;
            }
            if (c.in.size() < kCipherFrameHeadSize + length) return true;
            message.assign(c.in.begin() + kCipherFrameHeadSize, c.in.begin() + kCipherFrameHeadSize + length);
            c.in.erase(c.in.begin(), c.in.begin() + kCipherFrameHeadSize + length);
            uint8_t key[8];
            // The key is built from the shared key and this frame's salt, so it has to be made
            // anew for each frame.
            BuildFrameKey(m_key.data(), m_key.size(), salt, key);
            DecryptEcb(message.data(), message.size(), key);
            const uint32_t size = LE32(message.data());
            // The inner size may be smaller than the ciphered length because of padding: a 29-byte
            // message travels in 32 bytes and is cut back to 29 below. A frame made with another
            // key will usually fail here.
            if (size < 24 || size > message.size()) {
                Log("malformed deciphered message from #" + std::to_string(c.id) + " size " + std::to_string(size));
                return false;
            }
            message.resize(size);
            cipher = true;
        } else {
            if (first < 24 || first > kMaxClientMessage) {
                Log("malformed message from #" + std::to_string(c.id) + " size " + std::to_string(first));
                return false;
            }
            if (c.in.size() < first) return true;
            message.assign(c.in.begin(), c.in.begin() + first);
            c.in.erase(c.in.begin(), c.in.begin() + first);
        }
        // The message has already been taken out of `in`, so the buffer is consistent whatever
        // Handle does.
        Handle(c, message, cipher);
        // Once the connection is to close, messages that arrived behind this one stay unhandled.
        if (c.closing || c.failed) return true;
    }
}

// ------------------------------------------------------------------ the model

PeerUser& FamilyPeer::UserOf(uint32_t id) {
    // The index is rebuilt when its size no longer matches the users, which happens if users were
    // added without it.
    if (m_userAt.size() != m_seed.users.size()) {
        m_userAt.clear();
        for (size_t i = 0; i < m_seed.users.size(); ++i) m_userAt.emplace(m_seed.users[i].id, i);
    }
    const auto at = m_userAt.find(id);
    if (at != m_userAt.end()) return m_seed.users[at->second];
    // A user the seed does not know signs in as a newcomer.
    m_userAt.emplace(id, m_seed.users.size());
    // Adding may move the vector, so a reference from an earlier call must not be used after a
    // call that could bring in a new id.
    m_seed.users.push_back({id, u8"用户" + std::to_string(id), 0, 1});
    return m_seed.users.back();
}

PeerFamily* FamilyPeer::FamilyById(uint32_t id) {
    for (PeerFamily& f : m_seed.families) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// The first match counts, as a user is taken to be in one family at most. The pointer goes stale
// when members are added or removed.
PeerMember* FamilyPeer::MembershipOf(uint32_t user) {
    for (PeerMember& m : m_seed.members) {
        if (m.user == user) return &m;
    }
    return nullptr;
}

FamilyPeer::Connection* FamilyPeer::ConnectionOf(uint32_t user) {
    for (auto& c : m_connections) {
        // Connections on their way out are passed over, so the user counts as offline and nothing
        // is queued for a socket about to close.
        if (c->user == user && !c->closing && !c->failed) return c.get();
    }
    return nullptr;
}

// Names are the only fields that m_textFault spoils; signatures and notices are written normally.
void FamilyPeer::PutName(char* field, size_t n, const std::string& utf8) {
    if (m_textFault == "unterminated") {
        // The whole field is filled first, so that no zero byte is left anywhere after the name.
        std::memset(field, 'x', n);
        std::memcpy(field, utf8.data(), std::min(utf8.size(), n));
    } else if (m_textFault == "invalid") {
        std::memset(field, 0, n);
        // FF and FE do not occur in UTF-8, and C0 AF is an overlong form, which is invalid too.
        // The field stays terminated, so the encoding is the only fault.
        const char bad[] = "\xFF\xFE\xC0\xAF bad";
        std::memcpy(field, bad, std::min(sizeof bad - 1, n - 1));
    } else if (m_textFault == "markup") {
        PutUtf8Field(field, n, "<c #ff0000>" + utf8 + "</c>");
    } else {
        PutUtf8Field(field, n, utf8);
    }
}

// With `counts` the member number is looked up, and a family missing from it has 0. Without it the
// members are counted here, which is enough for a single record.
std::vector<uint8_t> FamilyPeer::GroupRecordBytes(const PeerFamily& f, const std::map<uint32_t, uint32_t>* counts) {
    FamilyGroupRecord r{};
    r.uGroupID = f.id;
    r.uMasterID = f.master;
    if (counts) {
        const auto n = counts->find(f.id);
        r.uMemberCount = n == counts->end() ? 0 : n->second;
    } else {
        for (const PeerMember& m : m_seed.members) r.uMemberCount += m.group == f.id ? 1 : 0;
    }
    PutName(r.szMasterName, sizeof r.szMasterName, UserOf(f.master).name);
    PutName(r.szGroupName, sizeof r.szGroupName, f.name);
    PutUtf8Field(r.szSignature, sizeof r.szSignature, f.signature);
    PutUtf8Field(r.szNotice, sizeof r.szNotice, f.notice);
    return BodyOf(r);
}

std::vector<uint8_t> FamilyPeer::UserRecordBytes(const PeerMember& m) {
    FamilyUserRecord r{};
    const PeerUser& u = UserOf(m.user);
    r.uGroupID = m.group;
    r.uUserID = m.user;
    PutName(r.szName, sizeof r.szName, u.name);
    r.uMemberKind = m.kind;
    r.uVipLevel = u.vip;
    // A member is online if marked so in the seed, which needs no connection, or if logged in
    // right now.
    r.bOnline = (m.online || ConnectionOf(m.user)) ? 1 : 0;
    return BodyOf(r);
}

// ------------------------------------------------------------------ sending

void FamilyPeer::Break(uint32_t mainId, uint32_t sub, std::vector<uint8_t>& message) {
    const uint32_t key = mainId == VIP_MAIN_ID ? (kVipKey | sub) : sub;
    if (mainId != FAMILY_MAIN_ID && mainId != VIP_MAIN_ID) return;
    if (!m_broken.count(key)) return;
    // The size is the message's first field. It is rewritten after a change of length so that the
    // frame itself stays intact and only its content is wrong.
    auto setSize = [&] { const uint32_t s = uint32_t(message.size()); std::memcpy(message.data(), &s, 4); };
    if (mainId == FAMILY_MAIN_ID && (sub == FAMILY_SUB_GROUP_LIST || sub == FAMILY_SUB_USER_LIST) &&
        message.size() >= 32) {
        // The count lies behind the 24-byte head and the first 4 bytes of the body, at offset 28.
        const uint32_t count = LE32(message.data() + 28) + 1;   // one record more than there is
        std::memcpy(message.data() + 28, &count, 4);
    } else if (mainId == FAMILY_MAIN_ID && (sub == FAMILY_SUB_CHAT || sub == FAMILY_SUB_TOO_FREQUENT) &&
               message.size() > 40) {
        message.back() = 'x';                                  // the text loses its terminator
    } else if (mainId == FAMILY_MAIN_ID && sub == FAMILY_SUB_FILE && message.size() >= 45) {
        message.push_back(0);                                  // a byte more than the chunk says
        setSize();
    } else if (message.size() > 24) {
        message.pop_back();                                    // one byte under the row's minimum
        setSize();
    }
}

// The order matters: the fault is applied to the plain message and then ciphered with it, so the
// client meets it after deciphering. The observer gets the size as sent, cipher included. In
// silent mode nothing is queued.
void FamilyPeer::Send(Connection& c, uint32_t sub, std::vector<uint8_t> body, uint32_t code, uint32_t mainId) {
    if (m_silent || c.closing || c.failed) return;
    std::vector<uint8_t> message = MakeFamilyMessage(sub, body, code, mainId);
    Break(mainId, sub, message);
    if (m_cipher) message = MakeCipherMessage(message, m_key, uint32_t(NowMs()));
    if (m_sendObserver) m_sendObserver(sub, message.size());
    c.out.insert(c.out.end(), message.begin(), message.end());
    Flush(c);
}

// Sends until the queue is empty or the socket takes no more. Progress is kept in outAt rather
// than by erasing from the front, and the buffer is cleared only once everything has gone or the
// socket has failed.
void FamilyPeer::Flush(Connection& c) {
    while (c.outAt < c.out.size()) {
        const size_t left = c.out.size() - c.outAt;
        // In one-byte mode each send carries a single byte, which makes the client put messages
        // together from pieces.
        const size_t piece = m_oneByte ? 1 : std::min<size_t>(left, 1u << 20);
        const int n = int(send(c.socket, reinterpret_cast<const char*>(c.out.data() + c.outAt), int(piece), kSendFlags));
        if (n > 0) {
            c.outAt += size_t(n);
            continue;
        }
        if (n < 0 && WouldBlock()) return;   // the serving loop goes on when the socket takes more
        c.failed = true;
        break;
    }
    c.out.clear();
    c.outAt = 0;
}

void FamilyPeer::SendGroupList(Connection& c, uint32_t area, uint32_t agency) {
    // The body begins with 8 bytes, of which the second four hold the number of records. That is
    // known only after the families have been filtered, so it is filled in at the end.
    std::vector<uint8_t> body(8, 0);
    uint32_t count = 0;
    std::map<uint32_t, uint32_t> counts;
    // Counted in one pass for all families, so that the members are not walked again for each
    // record.
    for (const PeerMember& m : m_seed.members) ++counts[m.group];
    for (const PeerFamily& f : m_seed.families) {
        if (f.area != area || f.agency != agency) continue;
        const std::vector<uint8_t> r = GroupRecordBytes(f, &counts);
        body.insert(body.end(), r.begin(), r.end());
        ++count;
    }
    std::memcpy(body.data() + 4, &count, 4);
    Send(c, FAMILY_SUB_GROUP_LIST, std::move(body));
}

void FamilyPeer::SendMemberList(Connection& c, uint32_t user) {
    const PeerMember* own = MembershipOf(user);
    std::vector<const PeerMember*> members;
    if (own) {
        for (const PeerMember& m : m_seed.members) {
            if (m.group == own->group) members.push_back(&m);
        }
    }
    // A part size of 0 would make no progress and the loop below would not end, so at least one
    // member goes into each part.
    const size_t part = std::max<uint32_t>(1, m_partSize);
    size_t at = 0;
    // The body runs at least once, so a user without a family still gets one empty list marked as
    // the last part. With parts of 50, 120 members go out as 50, 50 and 20, and only the third
    // carries the mark.
    do {
        const size_t n = std::min(part, members.size() - at);
        std::vector<uint8_t> body(8, 0);
        const uint32_t count = uint32_t(n);
        std::memcpy(body.data() + 4, &count, 4);
        for (size_t i = 0; i < n; ++i) {
            // This may add a user to the seed but no member, so the collected member pointers stay
            // valid.
            const std::vector<uint8_t> r = UserRecordBytes(*members[at + i]);
            body.insert(body.end(), r.begin(), r.end());
        }
        at += n;
        Send(c, FAMILY_SUB_USER_LIST, std::move(body), at >= members.size() ? kUserListLastPart : 0);
    } while (at < members.size());
}

void FamilyPeer::CloseConnection(Connection& c, bool reset) {
    if (c.socket == -1) return;
    if (!reset && !c.failed) Flush(c);   // what the socket takes now; a stalled client loses the rest
    if (reset) {
        // Lingering for zero seconds makes the close discard unsent data and reset the connection,
        // so the client sees an error instead of an orderly end.
        linger lg = {1, 0};
        setsockopt(c.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
    } else {
#ifdef _WIN32
        shutdown(c.socket, SD_SEND);
#else
        shutdown(c.socket, SHUT_WR);
#endif
    }
    CloseSocket(c.socket);
    c.socket = -1;
    Log("closed #" + std::to_string(c.id) + (reset ? " (reset)" : ""));
}

// Empties the list, so it must not be called while the connections are being walked. The loop's
// notice that a user went offline is not given here.
void FamilyPeer::CloseAll(bool reset) {
    for (auto& c : m_connections) CloseConnection(*c, reset);
    m_connections.clear();
}

// ------------------------------------------------------------------ handling

void FamilyPeer::Handle(Connection& c, const std::vector<uint8_t>& message, bool cipher) {
    NetMessageHead h;
    std::memcpy(&h, message.data(), sizeof h);
    const uint8_t* body = message.data() + sizeof h;
    const size_t n = message.size() - sizeof h;
    Log("recv #" + std::to_string(c.id) + (cipher ? " cipher" : " plain") + " main=" + std::to_string(h.uMainID) +
        " sub=" + std::to_string(h.uAssistantID) + " size=" + std::to_string(h.uMessageSize) + " " + Decode(h, body));
    // Messages of other main ids are logged but get no answer.
    if (h.uMainID != FAMILY_MAIN_ID) return;
    const uint32_t sub = h.uAssistantID;
    // Chat and group messages are offered first, with the connection's own user. What they take
    // ends here, so the close-after and restart-after checks at the end do not see it.
    if (HandleChat(c, c.user, h, body, n)) return;
    if (HandleGroup(c, c.user, h, body, n)) return;

    if (sub == FAMILY_SUB_LOGIN) {
        const uint32_t user = n >= 4 ? LE32(body) : 0;
        if (!user) {
            Send(c, FAMILY_SUB_LOGIN, {}, 1);
        } else if (c.user != 0 && user != c.user) {
            // One connection, one user: a second login may not take the connection over.
            Log("refused #" + std::to_string(c.id) + " login as " + std::to_string(user) + ": bound to " +
                std::to_string(c.user));
            Send(c, FAMILY_SUB_LOGIN, {}, kPeerCodeWrongUser);
        } else {
            c.user = user;
            // Makes sure an unknown id has a user entry before anyone is told that it is online.
            UserOf(user);
            Send(c, FAMILY_SUB_LOGIN, {}, 0);
            GroupUserOnline(c.user, true);
        }
    } else if (ClaimedUser(sub, body, n) >= 0 && (c.user == 0 || ClaimedUser(sub, body, n) != int64_t(c.user))) {
        // The wire carries ids, not proof: the server holds each connection to the id it logged in with.
        Log("refused #" + std::to_string(c.id) + " sub=" + std::to_string(sub) + ": not the user of this connection");
        Send(c, sub, {}, kPeerCodeWrongUser);
    } else if (sub == FAMILY_SUB_CREATE_COND) {
        Send(c, FAMILY_SUB_CREATE_COND, BodyOf(FamilyCreateCond{0, m_seed.condVip, m_seed.condLevel}));
    } else if (sub == FAMILY_SUB_LIST && n >= 12) {
        // Remembered because a create request names no area: a family made later takes the area
        // and agency this user last listed.
        m_areaOf[c.user] = {LE32(body), LE32(body + 8)};
        SendGroupList(c, LE32(body), LE32(body + 8));
        SendMemberList(c, c.user);
    } else if (sub == FAMILY_SUB_CREATE && n >= 36) {
        const PeerUser& u = UserOf(c.user);
        const std::string name = Field(reinterpret_cast<const char*>(body + 4), 32);
        const PeerMember* own = MembershipOf(c.user);
        const bool taken = std::any_of(m_seed.families.begin(), m_seed.families.end(),
                                       [&](const PeerFamily& f) { return f.name == name; });
        uint32_t code = 0;
        // The first reason that applies is sent: 2 for too low a VIP or user level, 3 for the
        // master of a family, 4 for another member, 5 for an empty or taken name. A master below
        // the required level therefore gets 2.
        if (u.vip < m_seed.condVip || u.level < m_seed.condLevel) code = 2;
        else if (own && own->kind == 1) code = 3;
        else if (own) code = 4;
        else if (taken || name.empty()) code = 5;
        if (code) {
            Send(c, FAMILY_SUB_CREATE_RESULT, {}, code);
        } else {
            PeerFamily f;
            f.id = m_nextFamilyId++;
            const auto area = m_areaOf.find(c.user);
            if (area != m_areaOf.end()) {
                f.area = area->second.first;
                f.agency = area->second.second;
            }
            f.master = c.user;
            f.name = name;
            // The new family goes to the front, so it comes first in later lists. Pointers to
            // families taken earlier are stale from here on.
            m_seed.families.insert(m_seed.families.begin(), f);
            m_seed.members.push_back({f.id, c.user, 1, true});
            Log("created family " + std::to_string(f.id) + " " + name);
            Send(c, FAMILY_SUB_CREATE, GroupRecordBytes(f));
        }
    } else if (sub == FAMILY_SUB_JOIN && n >= 12) {
        PeerFamily* f = FamilyById(LE32(body + 8));
        const PeerMember* own = MembershipOf(c.user);
        uint32_t members = 0;
        if (f) {
            for (const PeerMember& m : m_seed.members) members += m.group == f->id ? 1 : 0;
        }
        // 1 means accepted for processing, 3 no such family, 4 already a master, 2 already a
        // member and 6 a full family.
        uint32_t code = 1;
        if (!f) code = 3;
        else if (own && own->kind == 1) code = 4;
        else if (own) code = 2;
        else if (members >= f->limit) code = 6;
        // The code is sent before anything else happens, so that the applicant sees it ahead of
        // the outcome of the join.
        Send(c, FAMILY_SUB_JOIN, {}, code);
        if (code == 1) {
            const PeerUser& u = UserOf(c.user);
            // An accepted request takes one of three ways: joined at once, put to the master if
            // connected, or, with the master away, decided by the loop after m_delayMs according
            // to m_agree.
            if (f->autoAgree) {
                Accept(c.user, f->id, true);
            } else if (Connection* master = ConnectionOf(f->master)) {
                FamilyJoinApply a{};
                a.uUserID = c.user;
                a.uVipLevel = u.vip;
                PutName(a.szName, sizeof a.szName, u.name);
                m_applications.insert({c.user, f->id});
                Send(*master, FAMILY_SUB_JOIN_APPLY, BodyOf(a));
            } else {
                m_pending.push_back({NowMs() + m_delayMs, c.user, f->id, m_agree});
            }
        }
    }
    if (m_closeAfter >= 0 && uint32_t(m_closeAfter) == sub) {
        // Only marked here, after the answers were queued; the loop closes the connection once
        // they have been sent.
        c.closing = true;
        c.reset = m_closeAfterReset;
    }
    if (m_restartAfter >= 0 && uint32_t(m_restartAfter) == sub) {
        // Works once, while close-after stays in force for later messages and connections until
        // switched off.
        m_restartAfter = -1;
        m_pendingRestart = true;
    }
}

// ------------------------------------------------------------------ commands

bool FamilyPeer::Command(const std::string& line) {
    // The line is split before the mutex is taken. A blank line counts as success and does
    // nothing.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return RunCommand(words);
}

void FamilyPeer::BeginRestart(uint32_t delayMs) {
    CloseAll(false);
    if (m_listener != -1) CloseSocket(m_listener);
    m_listener = -1;
    // At least 1 ms is added, so even a delay of 0 leaves a moment in which nobody listens.
    m_relistenAt = NowMs() + std::max<uint32_t>(delayMs, 1);
    Log("restarting in " + std::to_string(delayMs) + " ms");
}

bool FamilyPeer::RunCommand(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::string arg = w.size() > 1 ? w[1] : "";
    uint32_t number = 0;
    // These return whether the verb is theirs, and their second argument says whether it
    // succeeded. The verbs below are tried only when neither claims it.
    if (bool chatOk = true; RunChatCommand(w, chatOk)) return chatOk;
    if (bool groupOk = true; RunGroupCommand(w, groupOk)) return groupOk;
    auto onOff = [&](bool& flag) {
        // Anything but the two words fails and leaves the flag as it was.
        if (arg != "on" && arg != "off") return false;
        flag = arg == "on";
        return true;
    };
    bool ok = true;
    if (verb == "cipher") ok = onOff(m_cipher);
    else if (verb == "onebyte") ok = onOff(m_oneByte);
    else if (verb == "silence") ok = onOff(m_silent);
    else if (verb == "agree") ok = onOff(m_agree);
    else if (verb == "text") {
        ok = arg == "normal" || arg == "unterminated" || arg == "invalid" || arg == "markup";
        if (ok) m_textFault = arg;
    } else if (verb == "break") {
        // Numbers add up: "break 5" and then "break 7" spoil both, until "break off" clears them
        // all.
        if (arg == "off") m_broken.clear();
        else if (arg == "vip") m_broken.insert(kVipKey | VIP_SUB_LEVEL);
        else if ((ok = ParseNumber(arg, number))) m_broken.insert(number);
    } else if (verb == "close-after") {
        if (arg == "off") m_closeAfter = -1;
        else if ((ok = ParseNumber(arg, number))) {
            m_closeAfter = number;
            m_closeAfterReset = w.size() > 2 && w[2] == "reset";
        }
    } else if (verb == "close") {
        CloseAll(arg == "reset");
    } else if (verb == "restart") {
        if ((ok = ParseNumber(arg, number))) BeginRestart(number);
    } else if (verb == "restart-after") {
        uint32_t delay = 0;
        if (arg == "off") m_restartAfter = -1;
        else if ((ok = ParseNumber(arg, number) && w.size() > 2 && ParseNumber(w[2], delay))) {
            // Both numbers must parse before anything is stored. "restart-after 3 500" restarts
            // after the next message with sub id 3 and listens again 500 ms later.
            m_restartAfter = number;
            m_restartDelayMs = delay;
        }
    } else if (verb == "send") {
        // The code is optional and 0 if left out, but one that is given and does not parse fails
        // the whole command.
        uint32_t code = 0;
        if (w.size() > 2 && !ParseNumber(w[2], code)) ok = false;
        else if (arg == "vip") SendSample(VIP_SUB_LEVEL, code, true);
        else if ((ok = ParseNumber(arg, number))) SendSample(number, code, false);
    } else if (verb == "delay") {
        if ((ok = ParseNumber(arg, number))) m_delayMs = number;
    } else if (verb == "part") {
        if ((ok = ParseNumber(arg, number) && number > 0)) m_partSize = number;
    } else {
        ok = false;
    }
    if (!ok) Log("unknown command: " + verb + (arg.empty() ? "" : " " + arg));
    return ok;
}

// Sends a made-up message of the given kind to each logged-in connection without a request for it.
// Lists and VIP changes use what is in the seed; many others use fixed ids.
void FamilyPeer::SendSample(uint32_t sub, uint32_t code, bool vip) {
    for (auto& cp : m_connections) {
        Connection& c = *cp;
        if (!c.user) continue;
        const PeerUser& u = UserOf(c.user);
        const PeerMember* own = MembershipOf(c.user);
        const uint32_t group = own ? own->group : 0;
        std::vector<uint8_t> body;
        if (vip) {
            VipLevelChange v{};
            v.uUserID = c.user;
            // One above the current level, so that the client sees a change. The seed's own level
            // is not raised.
            v.uVipLevel = u.vip + 1;
            Send(c, VIP_SUB_LEVEL, BodyOf(v), code, VIP_MAIN_ID);
            continue;
        }
        switch (sub) {
        case FAMILY_SUB_GROUP_LIST: {
            // A user who has not asked for a list yet gets area 0 and agency 1.
            const auto area = m_areaOf.count(c.user) ? m_areaOf[c.user] : std::make_pair(0u, 1u);
            SendGroupList(c, area.first, area.second);
            continue;
        }
        case FAMILY_SUB_USER_LIST: SendMemberList(c, c.user); continue;
        case FAMILY_SUB_CREATE:
            // Without any family the body stays empty and only the code is sent.
            if (!m_seed.families.empty()) body = GroupRecordBytes(m_seed.families.front());
            break;
        case FAMILY_SUB_JOIN_APPLY: {
            FamilyJoinApply a{};
            a.uUserID = 10001;
            a.uVipLevel = 3;
            // This may add user 10001 and move the users, so `u` from above must not be read after
            // it.
            PutName(a.szName, sizeof a.szName, UserOf(10001).name);
            body = BodyOf(a);
            break;
        }
        case FAMILY_SUB_JOIN_ANSWER: body = BuildJoinAnswer(c.user, 10001, 3, UserOf(10001).name, true); break;
        case FAMILY_SUB_CREATE_COND: body = BodyOf(FamilyCreateCond{0, m_seed.condVip, m_seed.condLevel}); break;
        case FAMILY_SUB_CHAT:
        case FAMILY_SUB_TOO_FREQUENT: {
            const std::string text = "hello";
            // The length includes the terminating zero added below, so "hello" is announced as 6
            // bytes.
            body = BodyOf(FamilyChatHead{10003, group, 1, uint32_t(text.size() + 1)});
            body.insert(body.end(), text.begin(), text.end());
            body.push_back(0);
            break;
        }
        case FAMILY_SUB_KICK: body = BuildKickRequest(c.user, c.user, group, 10003); break;
        case FAMILY_SUB_EXIT: case FAMILY_SUB_MEMBER_EXITED: body = BodyOf(FamilyUserIdBody{10003}); break;
        case FAMILY_SUB_SET_NOTICE: case FAMILY_SUB_NOTICE_CHANGED:
            body = BuildSetNotice(c.user, group, u8"新签名", u8"新公告");
            break;
        case FAMILY_SUB_NOTIFY: body = BodyOf(FamilyNotify{10003, 1}); break;
        case FAMILY_SUB_REMOVE_MEMBER: body = BodyOf(FamilyRemoveMember{c.user, 10003}); break;
        case FAMILY_SUB_FILE: {
            FamilyFileChunkHead h{};
            h.uSenderID = 10003;
            h.uTo = group;
            h.bKind = 1;
            h.bLast = 1;
            // Has to match the three bytes appended after the head.
            h.uLength = 3;
            body = BodyOf(h);
            body.insert(body.end(), {'a', 'b', 'c'});
            break;
        }
        case FAMILY_SUB_ONLINE: body = BodyOf(FamilyOnline{10003, 1}); break;
        case FAMILY_SUB_MEMBER_INFO: body = BuildMemberInfo(10003, 4, UserOf(10003).name); break;
        case FAMILY_SUB_SET_AUTO_AGREE: case FAMILY_SUB_AUTO_AGREE_CHANGED:
            body = BuildSetAutoAgree(group, c.user, true);
            break;
        default: break;   // 5, 12, 14 and the rest: the code alone
        }
        Send(c, sub, std::move(body), code);
    }
}
