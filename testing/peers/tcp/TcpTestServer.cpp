/*
 * Plays the far end of a TCP link for tests, on plain blocking sockets. The server holds one
 * listening socket on loopback; each accepted socket passes to a connection object that closes it
 * by itself, so a connection outlives the server's Stop. Reads wait in select first, which is
 * where the time-outs come from, while writes have none. ReadMessage takes apart the same wire
 * layout that the two Make functions build, so a change to the frame has to be made on both sides.
 */
#include "testing/peers/tcp/TcpTestServer.h"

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
// The static starts Winsock once, at the first listen, and keeps it up until the process ends.
void EnsureWinsock() { static WinsockUser user; }
void CloseSocket(intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
void EnsureWinsock() {}
void CloseSocket(intptr_t s) { close(static_cast<int>(s)); }
}  // namespace
#endif

namespace {

// Waits until the socket is readable; false on time-out.
bool WaitReadable(intptr_t s, int timeoutMs) {
    // select only looks, the recv after it takes the bytes. 1250 ms becomes 1 s and 250000
    // microseconds. An orderly close also counts as readable, and recv then gives 0.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(static_cast<int>(s + 1), &set, nullptr, nullptr, &tv) > 0;
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

intptr_t ListenOnLoopback(int* port, int receiveBuffer = 0) {
    EnsureWinsock();
    const auto s = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s < 0) return -1;
    // This has to come before listen, because accepted sockets take their receive buffer size from
    // the listening one.
    if (receiveBuffer > 0) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                   sizeof receiveBuffer);
    }
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose, and getsockname reads the choice back. On failure *port stays
    // as the caller set it.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CloseSocket(s);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

}  // namespace

CTcpTestConnection::~CTcpTestConnection() { Close(); }

bool CTcpTestConnection::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0 && m_socket != -1) {
        const int n = static_cast<int>(send(m_socket, p, static_cast<int>(size), 0));
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

bool CTcpTestConnection::Read(size_t size, std::vector<uint8_t>& out, int timeoutMs) {
    out.resize(size);
    size_t got = 0;
    while (got < size) {
        // The time-out starts anew for each piece, so a slow sender can stretch the whole read
        // beyond it.
        if (m_socket == -1 || !WaitReadable(m_socket, timeoutMs)) return false;
        const int n = static_cast<int>(recv(m_socket, reinterpret_cast<char*>(out.data() + got),
                                            static_cast<int>(size - got), 0));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CTcpTestConnection::ReadMessage(std::vector<uint8_t>& message, const std::string& keyText,
                                     bool* wasCipher, int timeoutMs) {
    std::vector<uint8_t> head;
    if (!Read(4, head, timeoutMs)) return false;
    const uint32_t first = LE32(head.data());
    // The first four bytes are either the plain message's total size or the cipher marker. A size
    // of 24 means 20 more bytes to read; sizes above 16 MiB are refused before a buffer is made
    // for them.
    if (first != 0xFFFFFFFFu) {
        if (wasCipher) *wasCipher = false;
        if (first < 4 || first > (1u << 24)) return false;
        std::vector<uint8_t> rest;
        if (!Read(first - 4, rest, timeoutMs)) return false;
        message = head;
        message.insert(message.end(), rest.begin(), rest.end());
        return true;
    }
    if (wasCipher) *wasCipher = true;
    std::vector<uint8_t> more;
    if (!Read(kCipherFrameHeadSize - 4, more, timeoutMs)) return false;
    head.insert(head.end(), more.begin(), more.end());
    uint32_t length = 0;
    char salt[kCipherSaltLength];
    ReadCipherFrameHead(head.data(), &length, salt);
    if (length % 8 != 0 || length > (1u << 24)) return false;
    if (!Read(length, message, timeoutMs)) return false;
    uint8_t key[8];
    BuildFrameKey(keyText.data(), keyText.size(), salt, key);
    DecryptEcb(message.data(), message.size(), key);
    // Cipher text comes in whole 8-byte blocks: a 30-byte message arrives as 32, and its own size
    // field cuts it back to 30. A size beyond the buffer, as a wrong key can give, leaves the
    // bytes uncut.
    if (message.size() >= 4 && LE32(message.data()) <= message.size()) message.resize(LE32(message.data()));
    return true;
}

bool CTcpTestConnection::WaitClosed(int timeoutMs) {
    char buffer[4096];
    // Data that comes before the close is read and dropped, and each piece restarts the time-out.
    while (m_socket != -1 && WaitReadable(m_socket, timeoutMs)) {
        const int n = static_cast<int>(recv(m_socket, buffer, sizeof buffer, 0));
        if (n <= 0) return true;
    }
    return false;
}

void CTcpTestConnection::Close(bool reset) {
    if (m_socket == -1) return;
    if (reset) {
        // Linger on with zero seconds makes the close below drop unsent data and send a reset.
        linger lg = {1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
    }
    CloseSocket(m_socket);
    m_socket = -1;
}

CTcpTestServer::CTcpTestServer(int receiveBuffer) { m_socket = ListenOnLoopback(&m_port, receiveBuffer); }

CTcpTestServer::~CTcpTestServer() { Stop(); }

void CTcpTestServer::Stop() {
    if (m_socket != -1) CloseSocket(m_socket);
    m_socket = -1;
}

std::unique_ptr<CTcpTestConnection> CTcpTestServer::Accept(int timeoutMs) {
    if (m_socket == -1 || !WaitReadable(m_socket, timeoutMs)) return nullptr;
    const auto s = static_cast<intptr_t>(accept(m_socket, nullptr, nullptr));
    if (s < 0) return nullptr;
    return std::make_unique<CTcpTestConnection>(s);
}

int CTcpTestServer::UnusedPort() {
    int port = 0;
    const intptr_t s = ListenOnLoopback(&port);
    if (s != -1) CloseSocket(s);
    return port;
}

std::vector<uint8_t> MakePlainMessage(uint32_t mainId, uint32_t assistantId,
                                      const std::vector<uint8_t>& body, uint32_t handleCode) {
    const uint32_t head[6] = {uint32_t(24 + body.size()), mainId, assistantId, handleCode, 0, 0};
    std::vector<uint8_t> m(sizeof head + body.size());
    std::memcpy(m.data(), head, sizeof head);   // little-endian on every target of ours
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!body.empty()) std::memcpy(m.data() + sizeof head, body.data(), body.size());
    return m;
}

std::vector<uint8_t> MakeCipherMessage(const std::vector<uint8_t>& plain, const std::string& keyText,
                                       uint32_t tick) {
    char salt[kCipherSaltLength];
    MakeSaltForTick(tick, salt);
    const size_t length = CipherTextLength(plain.size());
    std::vector<uint8_t> frame(kCipherFrameHeadSize + length);
    const uint32_t marker = 0xFFFFFFFFu, len32 = uint32_t(length);
    std::memcpy(frame.data(), &marker, 4);
    std::memcpy(frame.data() + 4, &len32, 4);
    // The salt travels in clear, since the reader needs it together with the key text to build the
    // same key.
    std::memcpy(frame.data() + 8, salt, kCipherSaltLength);
    uint8_t key[8];
    BuildFrameKey(keyText.data(), keyText.size(), salt, key);
    EncryptEcb(plain.data(), plain.size(), key, frame.data() + kCipherFrameHeadSize);
    return frame;
}
