/*
 * Stores incoming pictures on disk chunk by chunk and tells the window after each chunk written.
 * An item is made by whichever comes first, a request for its file name or a chunk with
 * continuation 0, and both look it up by chat, sender and the signed low half of the id. It starts
 * as Receiving and ends once, as Done or Aborted; ended items stay in the map, so late chunks find
 * them and are dropped. The public calls that read or change items take the lock, and the private
 * helpers expect it to be held.
 */
#include "family/transfer/RecvFileManager.h"

#include <cwctype>

#include "common/WinHandles.h"
#include "family/transfer/FileChunk.h"
#include "logicbase/XClientCommon.h"

struct zqRecvFileManager::Item {
    enum Phase { Receiving, Done, Aborted };
    PictureSendRecord record;   // state word 1, ready word 1, the final path
    std::wstring partPath;
    // Open only while the phase is Receiving; it is closed before the file is moved or deleted.
    zq::UniqueHandle part;
    Phase phase = Receiving;
    int chatId = 0, senderId = 0;
    int32_t id = 0;
};

namespace {

// Folds case because Windows file names normally ignore it: "A.jpg" and "a.jpg" would be one file,
// so they must be one entry in the name set.
std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = wchar_t(std::towupper(c));
    return s;
}

}  // namespace

zqRecvFileManager::zqRecvFileManager(IHanderRecvFileCallBack* window, std::wstring appDir, RecvFileLimits limits)
    : m_pWindow(window), m_folder(std::move(appDir) + L"ZqImGrablet\\Family\\"), m_limits(limits) {}

zqRecvFileManager::~zqRecvFileManager() {
    m_pWindow = nullptr;
    AbortUnfinished();
}

// The returned pointer stays valid while the manager lives: items are held by unique_ptr and no
// method erases one.
zqRecvFileManager::Item* zqRecvFileManager::Find(int chatId, int senderId, int32_t id) {
    const auto chat = m_items.find(chatId);
    if (chat == m_items.end()) return nullptr;
    const auto item = chat->second.find({senderId, id});
    return item == chat->second.end() ? nullptr : item->second.get();
}

std::wstring zqRecvFileManager::FreeName(int32_t id) {
    // The first of a picture id keeps the plain name; only another chat or sender with the
    // same id (ids are seconds plus a counter that starts alike for everybody) gets a suffix.
    const std::wstring base = L"ZqIM_" + std::to_wstring(id);
    std::wstring name = base + L".jpg";
    // With ZqIM_7.jpg taken this tries ZqIM_7_1.jpg, then ZqIM_7_2.jpg. Names are never given
    // back, so even an aborted picture keeps its own.
    for (int n = 1; m_names.count(Upper(name)); ++n) name = base + L"_" + std::to_wstring(n) + L".jpg";
    return name;
}

// The caller holds the lock and has already found no item under this key. Nothing is registered
// until both files exist, so a failed attempt uses up neither a name nor a place under the cap.
bool zqRecvFileManager::Create(int chatId, int senderId, int32_t id, const std::wstring& name, std::wstring& outPath) {
    if (m_unfinished >= m_limits.maxUnfinished) {
        XClientCommon::Print_Log("Family_", "zqRecvFileManager: too many unfinished pictures, id=%d dropped", id);
        return false;
    }
    auto item = std::make_unique<Item>();
    item->chatId = chatId;
    item->senderId = senderId;
    item->id = id;
    item->record.nStateWord = 1;
    item->record.nReadyWord = 1;
    item->record.nPictureId = id;
    item->record.nState = kPictureSending;
    item->record.strPath = m_folder + name;
    item->partPath = item->record.strPath + L".part";
    // The final file stands empty (the chat shows the loading picture) until the last chunk
    // moves the whole ".part" over it.
    zq::UniqueHandle final(CreateFileW(item->record.strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!final) {
        XClientCommon::Print_Log("Family_", "zqRecvFileManager: cannot create the file of id=%d error=%lu", id,
                                 GetLastError());
        return false;
    }
    final.reset();
    item->part.reset(CreateFileW(item->partPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!item->part) {
        XClientCommon::Print_Log("Family_", "zqRecvFileManager: cannot create the part file of id=%d error=%lu", id,
                                 GetLastError());
        // Takes back the empty final file, so that the same name can be tried again later.
        DeleteFileW(item->record.strPath.c_str());
        return false;
    }
    outPath = item->record.strPath;
    m_names.insert(Upper(name));
    ++m_unfinished;
    m_items[chatId][{senderId, id}] = std::move(item);
    return true;
}

bool zqRecvFileManager::ProcCreateFile(int chatId, int senderId, int64_t pictureId, const std::wstring& path,
                                       std::wstring& outPath) {
    LockGuard guard(m_lock);
    // Texts carry the id's low 32 bits sign-extended and chunks carry all 64: the low half,
    // read as signed, is what both agree on.
    const int32_t id = int32_t(uint32_t(uint64_t(pictureId)));
    // A known picture gives back its file in any phase, and the requested path is ignored, even if
    // it differs from the name in use.
    if (Item* item = Find(chatId, senderId, id)) {
        outPath = item->record.strPath;
        return true;
    }
    std::wstring name;
    if (path.empty()) {
        name = FreeName(id);
    } else {
        // The second test protects other items: creating the file with CREATE_ALWAYS would empty a
        // picture already stored under that name.
        if (!IsPlainReceiveFileName(std::u16string(path.begin(), path.end())) || m_names.count(Upper(path))) {
            XClientCommon::Print_Log("Family_", "zqRecvFileManager: refused a picture name for id=%d", id);
            return false;
        }
        name = path;
    }
    return Create(chatId, senderId, id, name, outPath);
}

bool zqRecvFileManager::ProcCreateFile(int chatId, int senderId, int64_t pictureId, const markup::Text& path,
                                       markup::Text& outPath) {
    std::wstring out;
    if (!ProcCreateFile(chatId, senderId, pictureId, std::wstring(path.begin(), path.end()), out)) return false;
    outPath.assign(out.begin(), out.end());
    return true;
}

void zqRecvFileManager::Abort(Item& item, const char* why) {
    // Lets callers abort without looking at the phase first: a finished picture is left alone, and
    // the unfinished count drops only once per item.
    if (item.phase != Item::Receiving) return;
    // Closed first, so that our own handle does not hold up the deletion.
    item.part.reset();
    DeleteFileW(item.partPath.c_str());
    item.phase = Item::Aborted;
    item.record.nState = kPictureStopping;
    --m_unfinished;
    XClientCommon::Print_Log("Family_", "zqRecvFileManager: picture id=%d from %d aborted: %s", item.id, item.senderId,
                             why);
}

bool zqRecvFileManager::WriteChunk(int chatId, int senderId, int ownUserId, uint32_t idLow, uint32_t idHigh,
                                   const uint8_t* data, size_t length, uint8_t continuation, uint8_t last) {
    SRecvFileReport report;
    {
        LockGuard guard(m_lock);
        const int32_t id = int32_t(idLow);
        Item* item = Find(chatId, senderId, id);
        if (!item) {
            if (continuation) return false;   // the start of that picture never came
            std::wstring path;
            if (!Create(chatId, senderId, id, FreeName(id), path)) return false;
            // Create moved the item into the map, so the pointer has to be looked up there.
            item = Find(chatId, senderId, id);
        }
        if (item->phase != Item::Receiving) return false;   // after the last, or aborted
        if (length > kMaxFileChunkData) {
            // No sender makes such a chunk; taking part of it would leave a hole.
            Abort(*item, "chunk above 1799 bytes");
            return false;
        }
        // Checked before writing, with the sum in 64 bits. Under the default cap of 33,554,432
        // bytes, an item holding 33,554,000 takes 432 more, while 433 abort it.
        if (item->record.nBytesTransferred + int64_t(length) > m_limits.maxFileBytes) {
            Abort(*item, "file cap");
            return false;
        }
        // This total only grows: bytes of finished and aborted pictures count until the manager is
        // destroyed.
        if (m_totalBytes + int64_t(length) > m_limits.maxTotalBytes) {
            Abort(*item, "total cap");
            return false;
        }
        DWORD written = 0;
        // An empty chunk skips the write but still goes on, so a last chunk without data can
        // complete the file. A short write counts as a failure because the next chunk would land
        // at the wrong offset.
        if (length && (!WriteFile(item->part.get(), data, DWORD(length), &written, nullptr) || written != length)) {
            Abort(*item, "write failed");
            return false;
        }
        item->record.nBytesTransferred += int(length);
        m_totalBytes += int64_t(length);
        if (last) {
            // The handle must be closed before the move, as the finished file is renamed from this
            // path.
            item->part.reset();
            if (!MoveFileExW(item->partPath.c_str(), item->record.strPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                XClientCommon::Print_Log("Family_", "zqRecvFileManager: cannot complete id=%d error=%lu", id,
                                         GetLastError());
                DeleteFileW(item->partPath.c_str());
                item->phase = Item::Aborted;
                --m_unfinished;
                return false;
            }
            item->phase = Item::Done;
            item->record.nState = kPictureDone;
            --m_unfinished;
        }
        // Everything the window needs is copied while the lock is held, so the callback below does
        // not touch the item.
        report.nChatId = chatId;
        report.nOwnUserId = ownUserId;
        report.uIdLow = idLow;
        report.uIdHigh = idHigh;
        report.strPath = item->record.strPath;
        report.nBytesWritten = item->record.nBytesTransferred;
        report.nFileSize = 0;
        report.bLast = last ? 1 : 0;
        report.bReady = uint8_t(item->record.nReadyWord);
        report.uSenderId = uint32_t(senderId);
    }
    // Outside the lock: the window may ask this manager for a file while it handles the report.
    if (m_pWindow) m_pWindow->OnRecvFileReport(report);
    return true;
}

void zqRecvFileManager::AbortUnfinished() {
    LockGuard guard(m_lock);
    for (auto& chat : m_items) {
        // Abort changes items but removes none, so the loops stay valid.
        for (auto& entry : chat.second) Abort(*entry.second, "unfinished");
    }
}

size_t zqRecvFileManager::UnfinishedCount() {
    LockGuard guard(m_lock);
    return m_unfinished;
}
