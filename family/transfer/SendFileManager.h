// The picture send manager: one worker thread per file (a SendFileTask), each streaming its file
// to the family server in chunks of at most 1,799 bytes after the chat text that named its id.
//
// Lifetime: a task is shared between the map and its worker, and only the worker touches its
// file once it runs. Stopping sets an atomic flag that the worker checks before each chunk.
// Nothing waits for a thread while holding a lock; ended workers are joined on the UI thread
// (by the next StartSend, CancelSendsTo or JoinEndedWorkers, and by the destructor). Reports to
// the window go through a lock of their own, and none follows a task's operation 2.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/MyLock.h"
#include "family/markup/MarkupContext.h"
#include "family/markup/OutgoingText.h"
#include "family/transfer/PictureSendRecord.h"
#include "family/transfer/TransferCallbacks.h"

struct IMainLogicMode;
class ILogicModeMgr;
class SendFileTask;

// What a worker tells its manager; both on the worker thread.
class IThreadHanderSendFileCallBack {
public:
    virtual void OnSendProgress(SendFileTask* task, int target, uint32_t idLow, uint32_t idHigh, int bytesSent) = 0;
    virtual void OnSendFinished(SendFileTask* task) = 0;

protected:
    ~IThreadHanderSendFileCallBack() = default;
};

struct SendFileSettings {
    DWORD pauseMs = 20;                          // between two chunks of one file
    int64_t maxFileBytes = 32 * 1024 * 1024;     // receivers drop larger files
    int64_t firstCounter = 2000;                 // the picture counter's start
};

class zqSendFileManager : public IThreadHanderSendFileCallBack, public markup::IPictureCounter {
public:
    // `window` may be null (no reports). The signed-in user's id is read from XConfigData on the
    // UI thread when a send starts.
    zqSendFileManager(IMainLogicMode* mainMode, ILogicModeMgr* manager, IHanderSendFileCallBack* window,
                      SendFileSettings settings = {});
    // Stops the reports to the window first, then stops and joins every worker.
    ~zqSendFileManager();
    zqSendFileManager(const zqSendFileManager&) = delete;
    zqSendFileManager& operator=(const zqSendFileManager&) = delete;

    // Starts a worker for the record (UI thread). False, and nothing kept, when the file does not
    // open, is not a regular disk file, is larger than maxFileBytes, or the thread does not start.
    bool StartSend(const PictureSendRecord& record);
    // Stops every task whose target is `target`; each gets operation 2 unless it had finished.
    void CancelSendsTo(int target);
    // Joins the workers that have ended (UI thread).
    void JoinEndedWorkers();

    // The picture counter that PrepareOutgoingText takes ids from: the current value, then +1.
    int64_t Take() override;

    // Tasks in the map (sending), and workers started but not yet joined.
    size_t TaskCount();
    size_t WorkerCount();

    // IThreadHanderSendFileCallBack
    void OnSendProgress(SendFileTask* task, int target, uint32_t idLow, uint32_t idHigh, int bytesSent) override;
    void OnSendFinished(SendFileTask* task) override;

    // Reporting a task that ended unfinished (the worker's own way out).
    void OnSendStopped(SendFileTask* task);

private:
    using TaskPtr = std::shared_ptr<SendFileTask>;

    bool MarkEnded(SendFileTask* task);   // under m_reportLock: true the first time
    void RemoveTask(SendFileTask* task);

    IMainLogicMode* m_pMainMode;
    ILogicModeMgr* m_pManager;
    SendFileSettings m_settings;
    std::map<SendFileTask*, TaskPtr> m_tasks;   // sending
    std::vector<TaskPtr> m_workers;             // every worker not yet joined
    std::atomic<int64_t> m_counter;
    CMyCriticalSection m_lock;                  // m_tasks and m_workers
    CMyCriticalSection m_reportLock;            // calls into the window
    IHanderSendFileCallBack* m_pWindow;
};

// The send record of a picture that PrepareOutgoingText put on the wire; the caller sets the
// target, the group target and the kind.
PictureSendRecord MakePictureSendRecord(const markup::OutgoingPicture& picture);
