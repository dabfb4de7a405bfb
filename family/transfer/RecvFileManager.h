// The picture receive manager: one receive item per (chat, sender, picture id), its file
// created when the id is first met (in a chat text or a chunk), filled from the chunks and
// reported to the chat window after each. UI thread.
//
// The final file is created empty at once (the chat shows the loading picture for an empty
// file); the chunks go to "<final>.part", which the last chunk moves over it, so no partial
// picture ever stands under the final name. An unfinished item is aborted on a close of the
// family socket, at a cap, and when the manager is destroyed: its ".part" is deleted, the empty
// final file stays, and later chunks for it are dropped.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/MyLock.h"
#include "family/markup/MarkupContext.h"
#include "family/transfer/PictureSendRecord.h"
#include "family/transfer/TransferCallbacks.h"

struct RecvFileLimits {
    int64_t maxFileBytes = 32 * 1024 * 1024;         // per file
    size_t maxUnfinished = 64;                       // items still receiving
    int64_t maxTotalBytes = 512LL * 1024 * 1024;     // per life of the manager
};

class zqRecvFileManager : public markup::IPictureReceiver {
public:
    // appDir is the program folder as the app dir gives it ("C:/Game/"); the files go to
    // appDir + "ZqImGrablet\Family\". `window` may be null.
    zqRecvFileManager(IHanderRecvFileCallBack* window, std::wstring appDir, RecvFileLimits limits = {});
    ~zqRecvFileManager();
    zqRecvFileManager(const zqRecvFileManager&) = delete;
    zqRecvFileManager& operator=(const zqRecvFileManager&) = delete;

    // Finds or creates the item of (chat, sender, the id's low 32 bits read as signed) and gives
    // its final file. An empty path takes "ZqIM_<id>.jpg" ("ZqIM_<id>_<n>.jpg" when another
    // chat or sender holds that name); a non-empty one must be a plain file name (see
    // IsPlainReceiveFileName). False when the name is refused, the file cannot be created, or
    // the unfinished cap is reached.
    bool ProcCreateFile(int chatId, int senderId, int64_t pictureId, const std::wstring& path, std::wstring& outPath);
    // markup::IPictureReceiver: the same, in the markup's texts.
    bool ProcCreateFile(int chatId, int senderId, int64_t pictureId, const markup::Text& path,
                        markup::Text& outPath) override;

    // Appends one chunk (the chat window's sub-24 handling, after RouteFileChunk). False
    // when dropped: continuation 1 for an unknown item, a chunk after the last or for an aborted
    // item, n above 1,799, a cap, or a failed write (which aborts the item).
    bool WriteChunk(int chatId, int senderId, int ownUserId, uint32_t idLow, uint32_t idHigh, const uint8_t* data,
                    size_t length, uint8_t continuation, uint8_t last);

    // Aborts every unfinished item (the family socket closed, or the window goes).
    void AbortUnfinished();

    // For the tests and diagnostics.
    size_t UnfinishedCount();
    const std::wstring& Folder() const { return m_folder; }

private:
    struct Item;
    Item* Find(int chatId, int senderId, int32_t id);
    bool Create(int chatId, int senderId, int32_t id, const std::wstring& name, std::wstring& outPath);
    void Abort(Item& item, const char* why);
    std::wstring FreeName(int32_t id);

    IHanderRecvFileCallBack* m_pWindow;
    std::wstring m_folder;
    RecvFileLimits m_limits;
    // chat id -> (sender, id) -> item, so the chat's items can be found together.
    std::map<int, std::map<std::pair<int, int32_t>, std::unique_ptr<Item>>> m_items;
    std::set<std::wstring> m_names;   // final names in use, upper-cased
    size_t m_unfinished = 0;
    int64_t m_totalBytes = 0;
    CMyCriticalSection m_lock;
};
