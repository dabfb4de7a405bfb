/*
 * Sends pictures in the background, one worker thread per picture, each reading its file, sending
 * it in chunks and reporting progress to the window. StartSend checks the file and starts the
 * worker; a send ends by finishing, failing, being cancelled or the manager's destruction. One
 * lock guards the two collections: the tasks that can still be cancelled, and the workers whose
 * threads are not yet joined. The other guards the window pointer and each task's ended flag, so
 * that at most one end report goes out. No method here takes one lock while holding the other.
 */
#include "family/transfer/SendFileManager.h"

#include <system_error>
#include <thread>

#include "common/WinHandles.h"
#include "family/transfer/FileChunk.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class SendFileTask {
public:
    PictureSendRecord record;      // the worker alone writes nBytesTransferred once it runs
    uint32_t senderId = 0;
    int64_t fileSize = 0;
    zq::UniqueHandle file;         // the worker's once it runs
    // Polled once per chunk, so a stop takes effect before the next read and does not interrupt a
    // chunk under way.
    std::atomic<bool> running{false};
    std::atomic<int> state{kPictureCreated};
    // Set as the worker's final step, so a join after seeing it waits only for the thread to
    // return.
    std::atomic<bool> exited{false};
    bool ended = false;            // under the manager's report lock: operation 0 (finished) or 2 sent
    std::thread thread;            // UI thread only
};

namespace {

constexpr int kFamilyServer = 3;

// The shared pointer is held by value: it keeps the task alive after a cancel or the worker itself
// has taken it out of the collections.
void RunTask(std::shared_ptr<SendFileTask> task, zqSendFileManager* owner, IMainLogicMode* main, DWORD pauseMs) {
    SendFileTask& t = *task;
    const PictureSendRecord& r = t.record;
    const uint32_t to = uint32_t(r.nKind == 1 ? r.nGroupTarget : r.nTarget);
    uint8_t data[kMaxFileChunkData];
    int64_t offset = 0;
    int socket = -1;
    bool first = true, finished = false;
    while (t.running) {
        DWORD got = 0;
        if (!ReadFile(t.file.get(), data, DWORD(sizeof data), &got, nullptr)) {
            XClientCommon::Print_Log("Family_", "SendFileTask read failed id=%lld error=%lu", (long long)r.nPictureId,
                                     GetLastError());
            break;
        }
        offset += got;
        // A file that ends here, or one that shrank under us, ends with this chunk: a receiver
        // shows the loading picture until some chunk says last.
        const bool last = got < sizeof data || offset >= t.fileSize;
        // Asked again for each chunk; the first answer fixes the socket for the whole picture.
        const int now = main->GetSocket(kFamilyServer);
        if (first) {
            socket = now;
            first = false;
        } else if (now != socket) {
            // A reconnect: what follows would reach the receivers as a file with a hole.
            XClientCommon::Print_Log("Family_", "SendFileTask socket changed id=%lld", (long long)r.nPictureId);
            break;
        }
        const std::vector<uint8_t> body =
            BuildFileChunkBody(t.senderId, to, uint8_t(r.nKind), uint64_t(r.nPictureId), r.bContinuation,
                               last ? 1 : 0, data, got);
        if (main->SendData(socket, body.data(), int(body.size()), int(FAMILY_MAIN_ID), int(FAMILY_SUB_FILE), 0, 0) < 0) {
            XClientCommon::Print_Log("Family_", "SendFileTask send failed id=%lld", (long long)r.nPictureId);
            break;
        }
        // Counts the 21-byte heads too: a 4,000-byte file in three chunks ends at 4,063.
        t.record.nBytesTransferred += int(body.size());
        owner->OnSendProgress(&t, r.nTarget, r.IdLow(), r.IdHigh(), t.record.nBytesTransferred);
        if (last) {
            finished = true;
            break;
        }
        if (pauseMs) Sleep(pauseMs);
    }
    t.file.reset();   // the source may be deleted once the worker is done with it
    if (finished) {
        t.state = kPictureDone;
        owner->OnSendFinished(&t);
    } else {
        owner->OnSendStopped(&t);
    }
    t.exited = true;
}

}  // namespace

zqSendFileManager::zqSendFileManager(IMainLogicMode* mainMode, ILogicModeMgr* manager, IHanderSendFileCallBack* window,
                                     SendFileSettings settings)
    : m_pMainMode(mainMode), m_pManager(manager), m_settings(settings), m_counter(settings.firstCounter),
      m_pWindow(window) {}

// Clearing the window under the report lock waits for a report in progress and silences later
// ones. Every worker must be joined before the members go, since workers call back into this
// object through a raw pointer.
zqSendFileManager::~zqSendFileManager() {
    {
        LockGuard guard(m_reportLock);
        m_pWindow = nullptr;
    }
    std::vector<TaskPtr> workers;
    {
        LockGuard guard(m_lock);
        workers.swap(m_workers);
        m_tasks.clear();
    }
    // All workers are told to stop before the first join, so they wind down side by side. The
    // joins hold no lock, because an ending worker needs both.
    for (const TaskPtr& t : workers) {
        t->state = kPictureStopping;
        t->running = false;
    }
    for (const TaskPtr& t : workers) {
        if (t->thread.joinable()) t->thread.join();
    }
}

int64_t zqSendFileManager::Take() { return m_counter++; }

bool zqSendFileManager::StartSend(const PictureSendRecord& record) {
    // Collects threads that ended since the last call, so they do not pile up.
    JoinEndedWorkers();
    if (!m_pMainMode) return false;
    auto task = std::make_shared<SendFileTask>();
    task->record = record;
    // Other programs may still write, rename or delete the file during the send; the size read
    // below is only a snapshot, which the worker allows for.
    task->file.reset(CreateFileW(record.strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!task->file) {
        XClientCommon::Print_Log("Family_", "zqSendFileManager::StartSend open failed id=%lld error=%lu",
                                 (long long)record.nPictureId, GetLastError());
        return false;
    }
    // A device or pipe could block the worker for ever; only a regular file on disk is sent.
    if (GetFileType(task->file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(task->file.get(), &size)) {
        XClientCommon::Print_Log("Family_", "zqSendFileManager::StartSend not a disk file id=%lld",
                                 (long long)record.nPictureId);
        return false;
    }
    if (size.QuadPart > m_settings.maxFileBytes) {
        XClientCommon::Print_Log("Family_", "zqSendFileManager::StartSend file too large id=%lld size=%lld",
                                 (long long)record.nPictureId, (long long)size.QuadPart);
        return false;
    }
    task->fileSize = size.QuadPart;
    // Read here once, so that the worker does not have to use the configuration from its own
    // thread.
    task->senderId = uint32_t(XConfigData::Inst()->GetUserDetailInfo()->dwUserID);
    task->record.nBytesTransferred = 0;
    task->record.nState = kPictureSending;
    task->state = kPictureSending;
    // Must be set before the thread starts, or the worker's loop could end without sending
    // anything.
    task->running = true;
    LockGuard guard(m_lock);
    try {
        task->thread = std::thread(RunTask, task, this, m_pMainMode, m_settings.pauseMs);
    } catch (const std::system_error&) {
        XClientCommon::Print_Log("Family_", "zqSendFileManager::StartSend no thread id=%lld", (long long)record.nPictureId);
        return false;
    }
    // The worker cannot end before these: its last reports take m_lock, which this holds.
    m_tasks.emplace(task.get(), task);
    m_workers.push_back(task);
    return true;
}

void zqSendFileManager::CancelSendsTo(int target) {
    std::vector<TaskPtr> hit;
    {
        LockGuard guard(m_lock);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            if (it->second->record.nTarget == target) {
                hit.push_back(it->second);
                it = m_tasks.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The stop is reported at once, without waiting for the worker. Marking the task ended
    // silences the worker's later reports, even if it still manages to send its last chunk.
    for (const TaskPtr& t : hit) {
        t->state = kPictureStopping;
        t->running = false;
        LockGuard guard(m_reportLock);
        if (MarkEnded(t.get()) && m_pWindow)
            m_pWindow->OnSendFileStopped(t->record.nTarget, t->record.IdLow(), t->record.IdHigh(), 0);
    }
    JoinEndedWorkers();
}

// Ended workers are moved out under the lock and joined after it is released. Those still running
// stay for a later call.
void zqSendFileManager::JoinEndedWorkers() {
    std::vector<TaskPtr> ended;
    {
        LockGuard guard(m_lock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if ((*it)->exited) {
                ended.push_back(*it);
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const TaskPtr& t : ended) {
        if (t->thread.joinable()) t->thread.join();
    }
}

size_t zqSendFileManager::TaskCount() {
    LockGuard guard(m_lock);
    return m_tasks.size();
}

size_t zqSendFileManager::WorkerCount() {
    LockGuard guard(m_lock);
    return m_workers.size();
}

// The caller holds the report lock. The first caller gets true and may report the end; a cancel
// racing with the worker's own finish therefore yields one report, not two.
bool zqSendFileManager::MarkEnded(SendFileTask* task) {
    if (task->ended) return false;
    task->ended = true;
    return true;
}

void zqSendFileManager::RemoveTask(SendFileTask* task) {
    LockGuard guard(m_lock);
    // Does nothing if a cancel has already removed the task.
    m_tasks.erase(task);
}

void zqSendFileManager::OnSendProgress(SendFileTask* task, int target, uint32_t idLow, uint32_t idHigh, int bytesSent) {
    LockGuard guard(m_reportLock);
    // The final 0 means still under way; OnSendFinished passes 1.
    if (!task->ended && m_pWindow) m_pWindow->OnSendFileProgress(target, idLow, idHigh, bytesSent, 0);
}

void zqSendFileManager::OnSendFinished(SendFileTask* task) {
    {
        LockGuard guard(m_reportLock);
        if (MarkEnded(task) && m_pWindow)
            m_pWindow->OnSendFileProgress(task->record.nTarget, task->record.IdLow(), task->record.IdHigh(),
                                          task->record.nBytesTransferred, 1);
    }
    RemoveTask(task);
}

void zqSendFileManager::OnSendStopped(SendFileTask* task) {
    {
        LockGuard guard(m_reportLock);
        if (MarkEnded(task) && m_pWindow)
            m_pWindow->OnSendFileStopped(task->record.nTarget, task->record.IdLow(), task->record.IdHigh(), 0);
    }
    RemoveTask(task);
}

PictureSendRecord MakePictureSendRecord(const markup::OutgoingPicture& picture) {
    PictureSendRecord r;
    r.nStateWord = 0;
    r.nPictureId = picture.id;
    // Clamped to fit an int: 3,000,000,000 becomes 2,147,483,647. StartSend does not rely on this
    // value but measures the opened file.
    r.nFileSize = picture.size > 0x7FFFFFFF ? 0x7FFFFFFF : int(picture.size);
    r.strPath.assign(picture.path.begin(), picture.path.end());
    r.nReadyWord = 1;
    // Kind and group target keep their zero defaults as well, so the caller has to fill in where
    // the picture goes.
    r.nTarget = 0;
    r.bContinuation = 0;
    return r;
}
