// What the chat window hears from the picture transfers: the send manager's reports (from its
// workers, serialised by the manager) and the receive manager's report after each chunk written.
#pragma once

#include <cstdint>
#include <string>

#include "family/transfer/PictureSendRecord.h"

// The receive report, passed by value.
struct SRecvFileReport {
    int nChatId = 0;            // 0 the family chat, else the private chat's member
    int nOwnUserId = 0;
    uint32_t uIdLow = 0, uIdHigh = 0;
    std::wstring strPath;       // the final file; complete once bLast is set
    int nBytesWritten = 0;
    int nFileSize = 0;          // 0
    uint8_t bLast = 0;          // the chunk that ended the file
    uint8_t bReady = 1;
    uint32_t uSenderId = 0;     // who sent the picture: with the chat and the low id, its key
};

class IHanderRecvFileCallBack {
public:
    // After each chunk written, on the UI thread.
    virtual void OnRecvFileReport(SRecvFileReport report) = 0;       // 0
    virtual void OnRecvFileReserved1() {}                           // 1, not called
    virtual void OnRecvFileReserved2() {}                           // 2, not called
    virtual void OnRecvFileReserved3() {}                           // 3, not called

protected:
    ~IHanderRecvFileCallBack() = default;
};

class IHanderSendFileCallBack {
public:
    // Progress after each chunk (finished 0), then once with finished 1 after the last chunk.
    // From the task's worker thread; never two calls at once.
    virtual void OnSendFileProgress(int target, uint32_t idLow, uint32_t idHigh, int bytesSent,
                                    int finished) = 0;                                    // 0
    virtual void OnSendFileRecord(int /*target*/, const PictureSendRecord& /*record*/) {}  // 1, not called
    // The task ended unfinished: cancelled, its socket gone, or a send failed. Nothing more is
    // reported about it afterwards. From the UI thread or the worker.
    virtual void OnSendFileStopped(int target, uint32_t idLow, uint32_t idHigh, int zero) = 0;  // 2

protected:
    ~IHanderSendFileCallBack() = default;
};
