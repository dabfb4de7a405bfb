// CDownLoad against the local HTTP server: what lands on disk, how often it tries, on which
// thread it reports, and what it refuses.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "logicbase/XClientCommon.h"
#include "logicbase/download/DownLoad.h"
#include "testing/peers/http/HttpPeer.h"

namespace {

using Delegate = fastdelegate::FastDelegate1<bool>;

// The trailing backslash stays on the result, because callers append a name directly: "C:\t\a.exe"
// gives "C:\t\".
std::string ExeFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// The length -1 makes the conversion count the closing NUL, so "abc" returns 4 and the text is cut
// to 3. The bytes are read in the ANSI code page, the one ToAnsi in the downloader converts back
// to.
std::wstring Wide(const std::string& ansi) {
    std::wstring out(ansi.size() + 1, L'\0');
    out.resize(MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &out[0], static_cast<int>(out.size())) - 1);
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of stopping the test.
std::string ReadAll(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// ASSERT_NE can stand here because the function returns void. It leaves only this function, so
// after a failed open the calling test goes on with the failure recorded.
void WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The i / 7 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 36. The whole
// pattern repeats after 896 bytes, which does not divide the downloader's 10240-byte chunk, so a
// lost or doubled chunk changes the content.
std::string Pattern(std::size_t n) {
    std::string p(n, '\0');
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return p;
}

// Records the delegate's calls.
struct Recorder {
    // Guards the three fields below, which the worker writes while the test thread waits. A
    // Recorder must outlive the downloader that reports to it, so tests declare it first: the
    // downloader's destructor then waits for the worker while the Recorder still exists.
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    bool result = false;
    DWORD thread = 0;

    void Done(bool ok) {
        std::lock_guard<std::mutex> g(lock);
        ++calls;
        result = ok;
        thread = GetCurrentThreadId();
        // Notified with the lock held, so Wait cannot return before result and thread are stored
        // as well.
        changed.notify_all();
    }
    Delegate Bind() { return Delegate(this, &Recorder::Done); }
    // True once the delegate was called, within the time given.
    bool Wait(int seconds = 30) {
        std::unique_lock<std::mutex> g(lock);
        // The predicate covers a delegate that was called before the wait began, and wake-ups
        // without a call.
        return changed.wait_for(g, std::chrono::seconds(seconds), [this] { return calls > 0; });
    }
    int Calls() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
};

// Globals, because PauseHandler is a plain function pointer that cannot carry an object. Atomic,
// because the worker counts and the test reads. Counting in place of waiting spares a failing
// download 19 * 500 ms = 9.5 s.
std::atomic<int> g_pauses{0};
std::atomic<unsigned> g_pauseMs{0};
void CountPause(unsigned ms) {
    ++g_pauses;
    g_pauseMs = ms;
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        work = ExeFolder() + "dlwork\\";
        XClientCommon::DelDirectory(Wide(work).c_str());
        // CreateDirectoryA makes one level only, so work has to exist before site and out.
        CreateDirectoryA(work.c_str(), nullptr);
        site = work + "site\\";
        out = work + "out\\";
        CreateDirectoryA(site.c_str(), nullptr);
        CreateDirectoryA(out.c_str(), nullptr);
        content = Pattern(300000);
        WriteAll(site + "a.bin", content);
        ASSERT_NE(server.Start(site.substr(0, site.size() - 1)), 0);
        previousPause = CDownLoad::SetPauseHandler(&CountPause);
        g_pauses = 0;
        g_pauseMs = 0;
    }
    void TearDown() override {
        // The handler is shared by every CDownLoad in the process, so it must not stay replaced
        // for later tests. The downloaders are gone by now, as they live inside the test bodies.
        CDownLoad::SetPauseHandler(previousPause);
        server.Stop();
    }

    int RequestsOf(const std::string& path) {
        int n = 0;
        // The comparison adds 0 or 1. The path is matched without the query, so
        // "/a.bin?status=500" counts under "/a.bin".
        for (const auto& r : server.Requests()) n += r.path == path;
        return n;
    }

    std::string work, site, out, content;
    HttpPeer server;
    // Null also serves when SetUp stops early at the server check: TearDown still runs and then
    // sets the built-in wait.
    CDownLoad::PauseHandler previousPause = nullptr;
};

TEST_F(Download, WritesTheExactBytesAndReportsOnTheWorkerThread) {
    Recorder done;
    {
        CDownLoad load;
        load.DownLoad(server.Url("/a.bin"), out + "a.bin", done.Bind());
        ASSERT_TRUE(done.Wait());
        EXPECT_TRUE(done.result);
        EXPECT_NE(done.thread, GetCurrentThreadId());
        EXPECT_EQ(load.GetFileBit(), 300000);
        EXPECT_EQ(load.GetDownBit(), 300000);
    }
    EXPECT_EQ(ReadAll(out + "a.bin"), content);
    EXPECT_FALSE(Exists(out + "a.bin.part"));
    // A first attempt that succeeds leaves the retry loop before it reaches Pause.
    EXPECT_EQ(g_pauses, 0);

    // The wide form, into a Chinese file name, over an older file.
    Recorder wide;
    // Wide takes the bytes of this name as ANSI text and the downloader converts them back. A name
    // that does not survive this makes DownLoad refuse and call the delegate with false.
    WriteAll(out + "下载.bin", "old");
    {
        CDownLoad load;
        load.DownLoad(Wide(server.Url("/a.bin")), Wide(out + "下载.bin"), wide.Bind());
        ASSERT_TRUE(wide.Wait());
        EXPECT_TRUE(wide.result);
    }
    EXPECT_EQ(ReadAll(out + "下载.bin"), content);
}

TEST_F(Download, EveryFailedAttemptKeepsTheOldFileAndLeavesNoPartFile) {
    const struct {
        const char* what;
        std::string target;   // path and query
        std::string path;     // what the server sees
    } cases[] = {
        {"404", "/nothing.bin", "/nothing.bin"},
        {"500", "/a.bin?status=500", "/a.bin"},
        {"cut body", "/a.bin?cut=100000", "/a.bin"},
        {"no Content-Length", "/a.bin?nolength=1", "/a.bin"},
    };
    // The cases fail at different depths. The two statuses and the missing length are rejected
    // before the part file is opened; the cut body fails inside Receive, after the part file was
    // created, so only that case depends on the DeleteFileA that follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearRequests();
        g_pauses = 0;
        WriteAll(out + "keep.bin", "the old file");
        Recorder done;
        {
            CDownLoad load;
            load.DownLoad(server.Url(c.target), out + "keep.bin", done.Bind());
            ASSERT_TRUE(done.Wait());
        }
        EXPECT_FALSE(done.result);
        // INTERNET_FLAG_RELOAD sends each attempt to the server instead of the cache, so requests
        // equal attempts.
        EXPECT_EQ(RequestsOf(c.path), 20);
        // Pauses lie between attempts: the loop breaks at attempt 20 before it would pause again.
        EXPECT_EQ(g_pauses, 19);
        EXPECT_EQ(g_pauseMs, 500u);
        EXPECT_EQ(ReadAll(out + "keep.bin"), "the old file");
        EXPECT_FALSE(Exists(out + "keep.bin.part"));
    }
}

// A server that sends bytes past its Content-Length on every connection.
class Overlong {
public:
    explicit Overlong(std::string reply) : reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(listener_, 8);
        int size = sizeof at;
        // The port was left 0 in bind, so the system chose one; it is read back here for Url.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        // Started last, when the listener is ready and the other members are set. One connection
        // is served at a time, which is enough for a downloader that tries one request after
        // another.
        thread_ = std::thread([this] {
            for (;;) {
                const SOCKET c = accept(listener_, nullptr, nullptr);
                if (c == INVALID_SOCKET) return;
                std::string request;
                char buf[1024];
                int n;
                // Reads up to the blank line that ends the request headers, or until the client
                // closes or fails. Closing a socket with unread input can reset the connection and
                // lose the reply.
                while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
                    request.append(buf, n);
                send(c, reply_.data(), static_cast<int>(reply_.size()), 0);
                shutdown(c, SD_SEND);
                closesocket(c);
            }
        });
    }
    ~Overlong() {
        // Closing the listener makes the blocked accept fail, which ends the thread's loop.
        // Joining first would wait forever.
        closesocket(listener_);
        thread_.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string reply_;
    SOCKET listener_;
    int port_ = 0;
    std::thread thread_;
};

// Both outcomes are valid because WinINet may itself stop at the announced 5 bytes, which gives
// "hello" and success. If it hands over all 30 bytes in one read, Receive sees 30 > 5 - 0 and
// fails before writing them.
TEST_F(Download, BytesPastTheContentLengthNeverReachTheFile) {
    Overlong peer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello, and more than announced");
    WriteAll(out + "keep.bin", "the old file");
    Recorder done;
    {
        CDownLoad load;
        load.DownLoad(peer.Url("/x.bin"), out + "keep.bin", done.Bind());
        ASSERT_TRUE(done.Wait());
    }
    // Either the announced body or the old file; never the extra bytes.
    EXPECT_EQ(ReadAll(out + "keep.bin"), done.result ? "hello" : "the old file");
    EXPECT_FALSE(Exists(out + "keep.bin.part"));
}

TEST_F(Download, AClosedPortGivesTwentyAttempts) {
    // Bound only to learn a free port and closed without ever listening, so connections to that
    // port find no server.
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/a.bin";

    Recorder done;
    CDownLoad load;
    load.DownLoad(url, out + "a.bin", done.Bind());
    // The pauses are replaced, but each of the 20 connection attempts may take its own time to
    // fail, hence more than the default 30 seconds.
    ASSERT_TRUE(done.Wait(120));
    EXPECT_FALSE(done.result);
    EXPECT_EQ(g_pauses, 19);
    EXPECT_FALSE(Exists(out + "a.bin"));
}

TEST_F(Download, TheSavePathsFolderIsMadeOneLevelDeep) {
    const struct {
        const char* what;
        std::string path;
        bool ok;
    } cases[] = {
        {"one missing folder", out + "new\\a.bin", true},
        {"two missing folders", out + "x\\y\\a.bin", false},
    };
    // For x\y the CreateDirectoryA call fails because x is missing, and then the part file cannot
    // be created either, so every attempt ends in false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder done;
        CDownLoad load;
        load.DownLoad(server.Url("/a.bin"), c.path, done.Bind());
        ASSERT_TRUE(done.Wait());
        EXPECT_EQ(done.result, c.ok);
        EXPECT_EQ(Exists(c.path), c.ok);
    }
    EXPECT_FALSE(Exists(out + "x")) << "no parent folders are made";

    // No backslash at all: the current folder.
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    // A path without a backslash skips CreateParentFolder, and Windows resolves it against the
    // current folder, which belongs to the whole process. It must stay set until the worker has
    // ended, so the downloader's block closes before the old folder is restored.
    ASSERT_TRUE(SetCurrentDirectoryA(out.c_str()));
    Recorder plain;
    {
        CDownLoad load;
        load.DownLoad(server.Url("/a.bin"), "plain.bin", plain.Bind());
        // Not asserted, since leaving the test here would keep the wrong current folder for later
        // tests. A timeout still shows, as result stays false.
        plain.Wait();
    }
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(plain.result);
    EXPECT_EQ(ReadAll(out + "plain.bin"), content);
}

TEST_F(Download, AnEmptyDelegateStillDownloads) {
    CDownLoad load;
    load.DownLoad(server.Url("/a.bin"), out + "a.bin", Delegate());
    // The file appears only whole: the part file is renamed at the end.
    for (int i = 0; i < 300 && !Exists(out + "a.bin"); ++i) Sleep(50);
    // With no delegate to wait for, the loop above polls for up to 300 * 50 ms = 15 s. If the file
    // never appears, ReadAll returns an empty string and this check fails.
    EXPECT_EQ(ReadAll(out + "a.bin"), content);
}

TEST_F(Download, TheDestructorStopsARunningDownloadAndWaitsForIt) {
    WriteAll(site + "slow.bin", Pattern(2000000));
    server.SetRate(200000);   // ten seconds for the whole file
    Recorder done;
    auto load = std::make_unique<CDownLoad>();
    load->DownLoad(server.Url("/slow.bin"), out + "slow.bin", done.Bind());
    // Waits up to 5 s for the first bytes, so that the destructor interrupts a transfer in
    // progress and not a connection being opened.
    for (int i = 0; i < 200 && load->GetDownBit() == 0; ++i) Sleep(25);
    ASSERT_GT(load->GetDownBit(), 0);
    EXPECT_EQ(load->GetFileBit(), 2000000);
    const auto begun = std::chrono::steady_clock::now();
    // The destructor sets m_cancel, which Receive checks before each read of at most 10240 bytes.
    // At this rate such a chunk takes about 0.05 s, so the 5 s limit below tells a stop from a
    // download that ran to its end.
    load.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_EQ(done.Calls(), 0) << "a stopped download reports nothing";
    EXPECT_FALSE(Exists(out + "slow.bin"));
    EXPECT_FALSE(Exists(out + "slow.bin.part")) << "the worker had ended and cleaned up";
}

TEST_F(Download, ASecondDownLoadWhileOneRunsIsIgnoredAndLogged) {
    const std::string logFolder = ExeFolder() + "Log\\";
    // Old logs are cleared because the search below reads only the first *.txt it finds.
    XClientCommon::DelDirectory(Wide(logFolder).c_str());
    CreateDirectoryA(logFolder.c_str(), nullptr);
    server.SetRate(600000);   // half a second for a.bin

    Recorder first, second, third;
    CDownLoad load;
    load.DownLoad(server.Url("/a.bin"), out + "first.bin", first.Bind());
    // Sent while the first download still has about half a second to go. An ignored call returns
    // without touching its delegate, which is why second is expected to have no calls, not a false
    // result.
    load.DownLoad(server.Url("/a.bin"), out + "second.bin", second.Bind());
    ASSERT_TRUE(first.Wait());
    EXPECT_TRUE(first.result);
    EXPECT_EQ(ReadAll(out + "first.bin"), content);
    EXPECT_EQ(second.Calls(), 0);
    EXPECT_FALSE(Exists(out + "second.bin"));

    std::string log;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((logFolder + "*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    log = ReadAll(logFolder + found.cFileName);
    FindClose(find);
    EXPECT_NE(log.find("DownLoad ignored, a download is still running"), std::string::npos) << log;

    // From its delegate on, the object takes the next one.
    server.SetRate(0);
    // DowaLoadEX clears m_running before it calls the delegate, so once first.Wait has returned
    // this call cannot be taken for an overlap, even if the first thread has not quite ended.
    load.DownLoad(server.Url("/a.bin"), out + "third.bin", third.Bind());
    ASSERT_TRUE(third.Wait());
    EXPECT_TRUE(third.result);
    EXPECT_EQ(ReadAll(out + "third.bin"), content);
    XClientCommon::DelDirectory(Wide(logFolder).c_str());
}

TEST_F(Download, TextsWithoutAnExactAnsiFormFailAtOnce) {
    const std::wstring url = Wide(server.Url("/a.bin"));
    const std::wstring file = Wide(out + "a.bin");
    const struct {
        const char* what;
        std::wstring address, path;
    } cases[] = {
        {"a character outside the code page", url, Wide(out) + L"\x0E01.bin"},
        {"an unpaired surrogate", url + L"?x=\xD800", file},
        {"a path over 259 bytes", url, Wide(out) + std::wstring(260, L'a')},
        {"a NUL inside", url, std::wstring(L"a\0b", 3)},
        {"an empty address", L"", file},
    };
    // The first four fail in ToAnsi. The empty address passes it, as empty text converts to empty
    // text, and is refused by the narrow overload instead. The first case needs a code page
    // without U+0E01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder done;
        CDownLoad load;
        load.DownLoad(c.address, c.path, done.Bind());
        // No Wait is needed: a refusal calls the delegate on the calling thread, inside DownLoad.
        EXPECT_EQ(done.Calls(), 1) << "called before DownLoad returned";
        EXPECT_FALSE(done.result);
        EXPECT_EQ(done.thread, GetCurrentThreadId());
    }
    Recorder narrow;
    CDownLoad load;
    // The length 3 is given because a string built from the bare literal would end at the NUL.
    // This overload converts nothing and relies on its own NUL check.
    load.DownLoad(server.Url("/a.bin"), std::string("a\0b", 3), narrow.Bind());
    EXPECT_EQ(narrow.Calls(), 1);
    EXPECT_FALSE(narrow.result);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Exists(out + "a.bin"));
}

TEST_F(Download, InTheSameThreadOneAttemptIsMade) {
    CDownLoad load;
    load.DownLoadInSameThread(Wide(server.Url("/a.bin")), Wide(out + "same.bin"));
    EXPECT_EQ(ReadAll(out + "same.bin"), content);
    EXPECT_EQ(load.GetDownBit(), 300000);

    WriteAll(out + "keep.bin", "old");
    server.ClearRequests();
    load.DownLoadInSameThread(Wide(server.Url("/nothing.bin")), Wide(out + "keep.bin"));
    // The retry loop belongs to the worker's path, so a failure here means one request and no
    // pause.
    EXPECT_EQ(RequestsOf("/nothing.bin"), 1);
    EXPECT_EQ(g_pauses, 0);
    EXPECT_EQ(ReadAll(out + "keep.bin"), "old");
    EXPECT_FALSE(Exists(out + "keep.bin.part"));
}

// A delegate that starts the next download and then goes on working: the destructor also waits
// for it, not only for the worker it started, so no thread of the object outlives it.
struct Chaining {
    CDownLoad load;
    Recorder next;
    // Manual-reset, like go, so a signal set before the other side waits is not lost.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> finished{false};
    std::string url, file;
    ~Chaining() {
        CloseHandle(started);
        CloseHandle(go);
    }
    void Done(bool) {
        // Accepted because m_running is already false inside a delegate. The thread running this
        // is still alive, so Start keeps it in m_workers beside the new one.
        load.DownLoad(url, file, next.Bind());
        SetEvent(started);
        // The limit lets the delegate end even if the test stops before setting go.
        WaitForSingleObject(go, 10000);
        // Keeps the delegate busy a little after go, so a destructor that did not wait for it
        // would return while finished is still false.
        Sleep(100);
        finished = true;
    }
};

TEST_F(Download, TheDestructorWaitsForADelegateThatStartedTheNextDownload) {
    WriteAll(site + "slow.bin", Pattern(2000000));
    // The 300000 bytes of a.bin take 0.75 s, and the 2000000 of slow.bin take 5 s, so the second
    // download is still running when the destructor starts.
    server.SetRate(400000);   // a.bin in under a second, slow.bin in five
    auto receiver = std::make_unique<Chaining>();
    receiver->url = server.Url("/slow.bin");
    receiver->file = out + "slow.bin";
    receiver->load.DownLoad(server.Url("/a.bin"), out + "a.bin", Delegate(receiver.get(), &Chaining::Done));
    ASSERT_EQ(WaitForSingleObject(receiver->started, 30000), WAIT_OBJECT_0);
    std::atomic<bool> finishedAtReturn{false};
    // The downloader is destroyed in place on another thread while its first delegate still
    // runs, then rebuilt idle so that the receiver's own end finds an object.
    std::thread destroy([&] {
        // Runs on its own thread because it blocks until the first delegate ends, and that
        // delegate waits for the go this test sets below.
        receiver->load.~CDownLoad();
        finishedAtReturn = receiver->finished.load();
        // Without a new object in this place, the receiver's end would destroy the same member
        // twice.
        new (&receiver->load) CDownLoad;
    });
    // Gives the destructor time to cancel and start waiting before the delegate is released.
    Sleep(300);
    SetEvent(receiver->go);
    destroy.join();
    EXPECT_TRUE(finishedAtReturn) << "the destructor returned while the first delegate still ran";
    EXPECT_EQ(receiver->next.Calls(), 0) << "a stopped download reports nothing";
    EXPECT_FALSE(Exists(out + "slow.bin.part"));
}

// A receiver may drop the downloader from inside the delegate.
struct SelfDeleting {
    CDownLoad* load = new CDownLoad;
    Recorder seen;
    void Done(bool ok) {
        // This runs on the worker itself. The destructor compares thread ids and skips its own
        // thread, which it would otherwise wait for without end; DowaLoadEX calls a local copy of
        // the delegate and touches no member afterwards.
        delete load;
        load = nullptr;
        // Last, because it releases the waiting test: load must already be null when the test
        // reads it, and the Recorder's lock makes that write visible.
        seen.Done(ok);
    }
};

TEST_F(Download, TheDelegateMayDestroyItsDownloader) {
    SelfDeleting receiver;
    receiver.load->DownLoad(server.Url("/a.bin"), out + "a.bin", Delegate(&receiver, &SelfDeleting::Done));
    ASSERT_TRUE(receiver.seen.Wait());
    EXPECT_TRUE(receiver.seen.result);
    EXPECT_EQ(receiver.load, nullptr);
    EXPECT_EQ(ReadAll(out + "a.bin"), content);
}

}  // namespace
