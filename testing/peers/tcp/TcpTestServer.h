// A real TCP server on 127.0.0.1 for tests: it listens on a free port and lets a test script each
// accepted connection from its own thread: write bytes (whole or in pieces), read what the client
// sent (plain messages or packet cipher frames, deciphered with the build's key settings), close,
// and see the client close. Blocking calls take a time-out, so a broken client fails a test
// instead of hanging it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTcpTestConnection {
public:
    explicit CTcpTestConnection(intptr_t socket) : m_socket(socket) {}
    ~CTcpTestConnection();
    CTcpTestConnection(const CTcpTestConnection&) = delete;
    CTcpTestConnection& operator=(const CTcpTestConnection&) = delete;

    // One write call's worth of bytes (looped until all are taken).
    bool Write(const void* data, size_t size);
    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    // Exactly `size` bytes, or false on time-out or close.
    bool Read(size_t size, std::vector<uint8_t>& out, int timeoutMs = 5000);
    // One message as the client sends it: a plain NetMessageHead message, or a cipher frame,
    // which is deciphered (keyText is the packet key text) and trimmed to its uMessageSize.
    // `wasCipher` tells which form came.
    bool ReadMessage(std::vector<uint8_t>& message, const std::string& keyText = "",
                     bool* wasCipher = nullptr, int timeoutMs = 5000);
    // True once the client has closed its side (a read gives end of stream or reset).
    bool WaitClosed(int timeoutMs = 5000);
    // Closes our side; with `reset`, abortively (the client sees a reset, not an orderly end).
    void Close(bool reset = false);

private:
    intptr_t m_socket;
};

class CTcpTestServer {
public:
    // Listens on 127.0.0.1, on a port the system picks. A receiveBuffer above 0 shrinks the
    // accepted connections' receive buffers, so a client's sends meet a full pipe soon.
    explicit CTcpTestServer(int receiveBuffer = 0);
    ~CTcpTestServer();
    CTcpTestServer(const CTcpTestServer&) = delete;
    CTcpTestServer& operator=(const CTcpTestServer&) = delete;

    bool Listening() const { return m_socket != -1; }
    int Port() const { return m_port; }
    // The next connection, or null after the time-out.
    std::unique_ptr<CTcpTestConnection> Accept(int timeoutMs = 5000);
    void Stop();

    // A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
    static int UnusedPort();

private:
    intptr_t m_socket = -1;
    int m_port = 0;
};

// Messages as a server writes them.
std::vector<uint8_t> MakePlainMessage(uint32_t mainId, uint32_t assistantId,
                                      const std::vector<uint8_t>& body, uint32_t handleCode = 0);
// The same message in a packet cipher frame (any size: servers are not held to the client's
// send buffer).
std::vector<uint8_t> MakeCipherMessage(const std::vector<uint8_t>& plain, const std::string& keyText,
                                       uint32_t tick = 1000);
