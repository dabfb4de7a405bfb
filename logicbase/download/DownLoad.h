// CDownLoad: downloads one HTTP address into one file, either on a worker thread of its own
// (up to 20 attempts, 500 ms apart, then the completion delegate on that thread) or once on
// the caller's thread. An attempt needs status 200 and a Content-Length, writes
// "<save path>.part" and replaces the save path only when exactly that many bytes arrived, so
// a failed attempt never touches an older file. The folder of the save path is created one
// level deep; deeper missing folders fail.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/FastDelegate.h"
#include "common/WinHandles.h"
#include "logicbase/LogicBaseApi.h"

class ZQ_LOGICBASE_API CDownLoad {
public:
    // What waits between two attempts; tests put a recorder in its place (null restores the
    // wait, which the destructor cuts short). Returns the one it replaced.
    using PauseHandler = void (*)(unsigned int milliseconds);
    static PauseHandler SetPauseHandler(PauseHandler handler);

    CDownLoad();
    // A copy takes the address, the path, the counters and the delegate, never the worker.
    // Assigning to an object whose worker runs is refused and logged.
    CDownLoad(const CDownLoad& other);
    CDownLoad& operator=(const CDownLoad& other);
    // Stops a running download after its current chunk or pause and waits for the worker,
    // whose delegate is then not called, and for an earlier worker still in its delegate. A
    // DownLoad from then on is ignored. A delegate must therefore not wait for the thread that
    // destroys the object; destroying the object from inside its own delegate is allowed.
    ~CDownLoad();

    // Starts the worker and returns at once. While a worker runs, another call is ignored and
    // logged. A text that does not convert to the ANSI code page whole and unchanged (at most
    // 259 bytes), or holds a NUL, fails at once: the delegate is called with false here.
    void DownLoad(std::string address, std::string savePath, fastdelegate::FastDelegate1<bool> done);
    void DownLoad(std::wstring address, std::wstring savePath, fastdelegate::FastDelegate1<bool> done);
    // One attempt on the caller's thread, with no delegate; the outcome is not reported.
    void DownLoadInSameThread(std::wstring address, std::wstring savePath);

    int GetFileBit();   // the Content-Length of the current or last attempt (0 before one)
    int GetDownBit();   // the bytes that attempt has received so far

private:
    static unsigned int __stdcall ThreadDownLoad(void* object);
    void DowaLoadEX();
    bool DownLoad();
    bool Receive(void* request, const std::string& file, int length);
    bool Busy(const char* what) const;
    bool Start();
    void Pause();

    std::string m_strUrl;
    std::string m_strSavePath;
    // Every worker that may still run: the current one and earlier ones still in their delegate
    // (which may have started the current one). The destructor waits for all of them.
    struct Worker {
        zq::UniqueHandle thread;
        unsigned int id = 0;
    };
    std::vector<Worker> m_workers;
    std::mutex m_startLock;   // starting a worker against the destructor's cancel
    std::atomic<int> m_fileBit{0};
    std::atomic<int> m_downBit{0};
    fastdelegate::FastDelegate1<bool> m_done;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    zq::UniqueHandle m_cancelEvent;   // set with m_cancel, so a pause ends at once
};
