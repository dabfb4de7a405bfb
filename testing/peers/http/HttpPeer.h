// A small HTTP/1.1 file server on 127.0.0.1 for the updater's tests, demo and benchmark.
// It serves one folder, honours "Range: bytes=N-" (206, or 416 with "bytes */size"), and
// misbehaves on request: per URL through the query ("?status=404", "?status=500",
// "?cut=N" to drop the connection after N body bytes, "?rate=B" for B bytes a second,
// "?norange=1" to answer 200 with the whole file, "?span=N" to answer a range with at most
// N bytes, "?nolength=1" to send no Content-Length and end the body by closing the connection)
// or per path for the next requests
// through FailNext and CutNext.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpPeer {
public:
    struct Request {
        std::string path;     // without the query
        std::string query;
        std::string range;    // the Range header's value, empty when none was sent
        std::string agent;
        int status = 0;       // what was answered
    };

    HttpPeer() = default;
    ~HttpPeer() { Stop(); }
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // Serves root (a local folder) on 127.0.0.1:port (0: a free port). Returns the port,
    // 0 on failure.
    int Start(const std::string& root, int port = 0);
    void Stop();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

    // The next count requests of path answer with status (404, 500, ...).
    void FailNext(const std::string& path, int status, int count);
    // The next count requests of path drop the connection after bytes body bytes.
    void CutNext(const std::string& path, uint64_t bytes, int count = 1);
    // Bytes a second for every transfer (0: no limit).
    void SetRate(uint64_t bytesPerSecond) { rate_ = bytesPerSecond; }

    std::vector<Request> Requests() const;
    void ClearRequests();

private:
    void AcceptLoop();
    void Serve(intptr_t sock);

    std::string root_;
    int port_ = 0;
    intptr_t listen_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> rate_{0};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<intptr_t> open_;
    std::map<std::string, std::pair<int, int>> fail_;        // path -> (status, count)
    std::map<std::string, std::pair<uint64_t, int>> cut_;    // path -> (bytes, count)
    std::vector<Request> requests_;
};
