/*
 * Serves the files under one root folder over HTTP on the loopback address, with failures and
 * limits that a test can ask for. Start opens the listening socket and an accept thread, which
 * gives each connection a worker running Serve. A worker reads a request head, picks status and
 * byte range, records the request and answers, repeating while the connection is kept. Faults come
 * from the query or from FailNext and CutNext; their maps, the request log and the socket and
 * thread lists share lock_. Stop ends the accept thread before the workers.
 */
#include "testing/peers/http/HttpPeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef int socklen_t;
#define ZQ_CLOSE closesocket
// SOCKET is unsigned on Windows, so the test for a negative value used elsewhere would never be
// true there.
#define ZQ_BAD(s) ((s) == INVALID_SOCKET)
typedef SOCKET RawSocket;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#define ZQ_CLOSE close
#define ZQ_BAD(s) ((s) < 0)
typedef int RawSocket;
#endif

namespace {

// Waits up to 100 ms for the socket to become readable, so that the loops see Stop soon
// (closing a socket does not wake a blocked accept or recv everywhere).
bool Readable(intptr_t sock) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<RawSocket>(sock), &set);
    // 100000 microseconds; set anew on each call because select may change it.
    timeval tv{0, 100000};
    return select(static_cast<int>(sock) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// send may take fewer bytes than offered, so the rest is offered again until all is gone. False
// means the connection failed, possibly after part of the data went out.
bool SendAll(intptr_t s, const char* data, std::size_t n) {
    while (n > 0) {
        const int sent = static_cast<int>(send(static_cast<int>(s), data, static_cast<int>(n > 65536 ? 65536 : n), 0));
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Returns the first value whose whole name matches: in "xcut=1&cut=5" the key "cut" gives "5". A
// missing key and an empty value both give an empty string, and values are not unescaped.
std::string QueryValue(const std::string& query, const std::string& key) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(pos, end - pos);
        if (part.compare(0, key.size() + 1, key + "=") == 0) return part.substr(key.size() + 1);
        pos = end + 1;
    }
    return std::string();
}

std::string Lower(std::string s) {
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, which is
    // undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two characters after the percent sign; a shorter tail such as "%2" is copied as it
        // stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// Returns the port in use, or 0 when the socket cannot be opened, bound or listened on. Port 0
// lets the system choose a free one.
int HttpPeer::Start(const std::string& root, int port) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    root_ = root;
    stop_ = false;
    const auto s = socket(AF_INET, SOCK_STREAM, 0);
    if (ZQ_BAD(s)) return 0;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0) {
        ZQ_CLOSE(s);
        return 0;
    }
    socklen_t len = sizeof addr;
    // Reads the port back, since with port 0 the number is known only after bind.
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Set before the thread starts, because AcceptLoop reads it at once.
    listen_ = static_cast<intptr_t>(s);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return port_;
}

// Does nothing when no socket is listening, so a second call in a row is harmless. It returns
// after every worker has ended.
void HttpPeer::Stop() {
    if (listen_ < 0) return;
    stop_ = true;
    // Joined before the socket is closed, so the loop never waits on a closed handle, and before
    // the workers are taken, so none can be added afterwards.
    if (acceptThread_.joinable()) acceptThread_.join();
    ZQ_CLOSE(static_cast<int>(listen_));
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Shuts both directions, which ends a send or recv that a worker is blocked in.
        for (intptr_t s : open_) shutdown(static_cast<int>(s), 2);
        // The threads are moved out so that they can be joined without lock_: each worker takes
        // that lock as it ends, and joining under it would deadlock.
        workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
    listen_ = -1;
}

std::string HttpPeer::Url(const std::string& path) const {
    // "a.bin" and "/a.bin" give the same result.
    return "http://127.0.0.1:" + std::to_string(port_) + (path.empty() || path[0] != '/' ? "/" : "") + path;
}

// The next `count` requests for this path get `status` in place of the file. The path is matched
// unescaped and without its query, and a new call replaces what was left of an earlier one.
void HttpPeer::FailNext(const std::string& path, int status, int count) {
    std::lock_guard<std::mutex> g(lock_);
    fail_[path] = {status, count};
}

// The next `count` answers for this path stop after `bytes` bytes of file data, with the
// connection closed.
void HttpPeer::CutNext(const std::string& path, uint64_t bytes, int count) {
    std::lock_guard<std::mutex> g(lock_);
    cut_[path] = {bytes, count};
}

// Returns a copy, as workers may add requests while the caller reads.
std::vector<HttpPeer::Request> HttpPeer::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void HttpPeer::ClearRequests() {
    std::lock_guard<std::mutex> g(lock_);
    requests_.clear();
}

void HttpPeer::AcceptLoop() {
    while (!stop_) {
        if (!Readable(listen_)) continue;
        const auto c = accept(static_cast<int>(listen_), nullptr, nullptr);
        if (ZQ_BAD(c)) {
            if (stop_) break;
            continue;
        }
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        // Held over both lists: a worker that ends at once must wait for it, so its socket is in
        // open_ before it tries to remove it. Ended threads stay in workers_ until Stop joins
        // them.
        std::lock_guard<std::mutex> g(lock_);
        open_.push_back(static_cast<intptr_t>(c));
        workers_.emplace_back([this, c] { Serve(static_cast<intptr_t>(c)); });
    }
}

void HttpPeer::Serve(intptr_t sock) {
    const int s = static_cast<int>(sock);
    for (;;) {   // one request after another while the client keeps the connection
        std::string head;
        char ch;
        // Read byte by byte so that nothing after the blank line is consumed; a following request
        // on the same connection stays in the socket. A head that reaches 16384 bytes without its
        // blank line ends the connection unanswered.
        while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos && !stop_) {
            if (!Readable(sock)) continue;
            if (recv(s, &ch, 1, 0) != 1) break;
            head += ch;
        }
        if (head.find("\r\n\r\n") == std::string::npos || stop_) break;

        Request req;
        const std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        const std::string method = head.substr(0, sp1);
        // For "GET /a?x=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6 characters
        // from 4.
        std::string target = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::size_t q = target.find('?');
        // The query is split off first, so an escaped "?" stays part of the path.
        req.path = Unescape(target.substr(0, q));
        req.query = q == std::string::npos ? "" : target.substr(q + 1);
        bool keepAlive = head.find("HTTP/1.1") != std::string::npos;
        std::size_t pos = head.find("\r\n");
        // pos stands on the line break before each header line. It stops at the last break, after
        // which nothing follows.
        while (pos != std::string::npos && pos + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", pos + 2);
            const std::string line = head.substr(pos + 2, end - pos - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const std::string key = Lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value[0] == ' ') value.erase(0, 1);
                if (key == "range") req.range = value;
                else if (key == "user-agent") req.agent = value;
                else if (key == "connection" && Lower(value) == "close") keepAlive = false;
            }
            pos = end;
        }

        // A missing status gives 0, which means not forced.
        int forced = std::atoi(QueryValue(req.query, "status").c_str());
        // UINT64_MAX stands for no cut, because 0 is a real value: the head is sent and no body
        // byte.
        uint64_t cut = QueryValue(req.query, "cut").empty() ? UINT64_MAX
                                                            : std::strtoull(QueryValue(req.query, "cut").c_str(), nullptr, 10);
        // Bytes per second, with 0 for no limit; the query overrides the rate set for the whole
        // server.
        uint64_t rate = QueryValue(req.query, "rate").empty() ? rate_.load()
                                                              : std::strtoull(QueryValue(req.query, "rate").c_str(), nullptr, 10);
        const bool noRange = QueryValue(req.query, "norange") == "1";
        // No Content-Length: the body ends where the server closes the connection.
        const bool noLength = QueryValue(req.query, "nolength") == "1";
        if (noLength) keepAlive = false;
        // A 206 answer carries at most this many bytes, as from a server that limits a range.
        const uint64_t span = QueryValue(req.query, "span").empty() ? 0
                                                                    : std::strtoull(QueryValue(req.query, "span").c_str(), nullptr, 10);
        {
            std::lock_guard<std::mutex> g(lock_);
            auto f = fail_.find(req.path);
            if (f != fail_.end() && f->second.second > 0) {
                // A failure set by FailNext wins over one in the query, and its entry goes when
                // the count reaches 0.
                forced = f->second.first;
                if (--f->second.second == 0) fail_.erase(f);
            }
            auto c = cut_.find(req.path);
            if (c != cut_.end() && c->second.second > 0) {
                cut = c->second.first;
                if (--c->second.second == 0) cut_.erase(c);
            }
        }

        std::string file;
        // Tested on the unescaped path, so an escaped ".." is seen too. A path that fails the test
        // is answered with 404, like a missing file.
        bool safe = !req.path.empty() && req.path[0] == '/' && req.path.find("..") == std::string::npos &&
                    req.path.find('\\') == std::string::npos;
        std::FILE* f = nullptr;
        uint64_t size = 0;
        // A forced status never opens the file, so even a forced 200 carries none of its data.
        if (safe && !forced) {
            file = root_ + req.path;
            f = std::fopen(file.c_str(), "rb");
            if (f) {
                std::fseek(f, 0, SEEK_END);
                size = static_cast<uint64_t>(std::ftell(f));
                std::fseek(f, 0, SEEK_SET);
            }
        }
        int status = forced ? forced : (f ? 200 : 404);
        // `end` is one past the last byte to send.
        uint64_t start = 0, end = size;
        std::string extra;
        if (status == 200 && !req.range.empty() && !noRange) {
            // Only the open form "bytes=N-" is honoured, as when a download resumes. A closed
            // range such as "bytes=0-99" is ignored and the whole file is sent with 200.
            if (req.range.compare(0, 6, "bytes=") == 0 && req.range.find('-') == req.range.size() - 1) {
                start = std::strtoull(req.range.c_str() + 6, nullptr, 10);
                if (start >= size) {
                    status = 416;
                    extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                } else {
                    status = 206;
                    // With 1000 bytes, "bytes=100-" and a span of 200, end is 300 and the header
                    // says 100-299/1000, its last position being inclusive.
                    if (span && size - start > span) end = start + span;
                    extra = "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end - 1) + "/" +
                            std::to_string(size) + "\r\n";
                }
            }
        }
        req.status = status;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Logged before the answer goes out, so a client that has its answer finds the request
            // in Requests. The log shows the chosen status even if the body is then cut.
            requests_.push_back(req);
        }
        std::string body;
        uint64_t length = 0;
        if (status == 200 || status == 206) {
            length = end - start;
        } else {
            body = std::string(Reason(status)) + "\n";
            length = body.size();
        }
        std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                            (noLength ? std::string() : "Content-Length: " + std::to_string(length) + "\r\n") +
                            "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n" + extra +
                            (keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n") + "\r\n";
        bool ok = SendAll(sock, reply.data(), reply.size());
        // HEAD gets the same head, including the length, but no body.
        if (ok && method != "HEAD") {
            if (!body.empty()) {
                ok = SendAll(sock, body.data(), body.size());
            } else if (f) {
                std::fseek(f, static_cast<long>(start), SEEK_SET);
                std::vector<char> buf(65536);
                uint64_t sent = 0;
                const auto begun = std::chrono::steady_clock::now();
                while (ok && sent < length && !stop_) {
                    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(buf.size(), length - sent));
                    // About a twentieth of a second's data at a time, so the pace is even; the 1
                    // keeps very low rates from asking for 0 bytes. At 1000 bytes per second this
                    // is 51.
                    if (rate) want = static_cast<std::size_t>(std::min<uint64_t>(want, rate / 20 + 1));
                    if (cut != UINT64_MAX) {
                        if (sent >= cut) {
                            ok = false;
                            break;
                        }
                        // Shortens the last piece to end exactly at the cut: with 70000, 65536
                        // bytes go out and then 4464. The next pass ends the transfer.
                        want = static_cast<std::size_t>(std::min<uint64_t>(want, cut - sent));
                    }
                    const std::size_t got = std::fread(buf.data(), 1, want, f);
                    if (got == 0) break;
                    ok = SendAll(sock, buf.data(), got);
                    sent += got;
                    if (rate) {
                        // Counted from the start of the body, not from the last piece, so time
                        // spent reading and sending is part of the wait. At 1000 bytes per second,
                        // 51 bytes are due after 51 ms.
                        const auto due = begun + std::chrono::microseconds(sent * 1000000 / rate);
                        while (!stop_ && std::chrono::steady_clock::now() < due)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                // Fewer bytes than announced were sent, so the connection cannot be reused: the
                // client would take the next answer for the rest of this body. Closing it shows
                // the client that the body is incomplete.
                if (sent < length) ok = false;
            }
        }
        if (f) std::fclose(f);
        if (!ok || !keepAlive) break;
    }
    shutdown(s, 2);
    ZQ_CLOSE(s);
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (*it == sock) {
            open_.erase(it);
            break;
        }
}
