/*
 * Keeps families and members in vectors in arrival order, with hash maps that lead from an id to a
 * vector position, so each change has to leave vector and maps in step. Lookups copy their result
 * out under m_lock, so no caller holds a reference into a vector that may move. The lock must be
 * re-entrant: ClearAll calls ClearMembers, and NotifyMemberCount calls GetOwnGroupId, while it is
 * already held. New, removed and on- or offline members end in a message posted to the registered
 * windows; replacing one member, changing a VIP level or name, and clearing stay silent.
 */
#include "family/store/FamilyDataStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/IAudioPlay.h"
#include "family/protocol/FamilyText.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XIniFileFunc.h"

namespace {

const wchar_t kSection[] = L"FAMILY_DATA";
const wchar_t kSpeedSendKey[] = L"SpeedSendMsgType";

// Both arrays must have the same size N, or the call does not compile. All N bytes are copied,
// those after the terminator included, and the copy is then converted in place, so `from` keeps
// its UTF-8.
template <size_t N>
void ConvertCopy(const char (&from)[N], char (&to)[N]) {
    std::memcpy(to, from, N);
    ConvertFieldUtf8ToAnsi(to, N);
}

// Gives 0 while there are no user details, so callers need no null check of their own.
uint32_t OwnUserId() {
    const SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    return user ? uint32_t(user->dwUserID) : 0;
}

std::wstring DefaultSettingsFile() {
    // The program folder is ANSI text.
    const std::wstring converted = [] {
        const char* app = XClientCommon::GetAppPath();
        // With -1 as the length, the count includes the terminating zero: for C:\App n is 7, seven
        // characters are filled in and pop_back leaves six. Kept in the string, that zero would
        // sit in front of the file name appended below and end the path early. A failed conversion
        // gives 0, and pop_back is skipped because it is undefined on an empty string.
        const int n = MultiByteToWideChar(CP_ACP, 0, app, -1, nullptr, 0);
        std::wstring w(n > 0 ? size_t(n) : 0, L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, app, -1, &w[0], n);
        if (!w.empty()) w.pop_back();
        return w;
    }();
    return converted + L"\\UserData\\FamilyData.ini";
}

}  // namespace

FamilyUserItem MakeFamilyUserItem(const FamilyUserRecord& record, uint32_t pending) {
    FamilyUserItem item;
    item.groupId = record.uGroupID;
    item.userId = record.uUserID;
    // The size is that of the destination. The ConvertCopy below compiles only if szName is as
    // long as item.name, which has the same 24 bytes as nameUtf8, so this copy stays inside the
    // source field.
    std::memcpy(item.nameUtf8, record.szName, sizeof item.nameUtf8);
    ConvertCopy(record.szName, item.name);
    item.memberKind = record.uMemberKind;
    item.vipLevel = record.uVipLevel;
    item.online = record.bOnline;
    item.pending = pending;
    return item;
}

FamilyDataStore* FamilyDataStore::Inst() {
    // The initialiser of a static local runs once even if several threads arrive together.
    // LoadSettings is part of it, so no caller gets a store whose settings are still unread.
    static FamilyDataStore* store = [] {
        auto* s = new FamilyDataStore(DefaultSettingsFile(), XClientCommon::GetAppPath(), CreateAudioPlay());
        s->LoadSettings();
        return s;
    }();
    return store;
}

// The player is borrowed: the store keeps the pointer and does not delete it, so the player must
// live as long as the store.
FamilyDataStore::FamilyDataStore(std::wstring settingsFile, std::string programFolder, IAudioPlay* chatSound)
    : m_settingsFile(std::move(settingsFile)), m_programFolder(std::move(programFolder)), m_chatSound(chatSound) {}

// ------------------------------------------------------------------ families

void FamilyDataStore::AddOrReplaceGroup(const FamilyGroupRecord& received) {
    LockGuard guard(m_lock);
    GroupEntry entry;
    // Brings over the ids and other plain fields. The four texts in it are still UTF-8 until the
    // ConvertCopy calls below overwrite them from `received`, which stays unchanged and feeds both
    // forms.
    entry.ansi = received;
    std::memcpy(entry.utf8.masterName, received.szMasterName, sizeof entry.utf8.masterName);
    std::memcpy(entry.utf8.name, received.szGroupName, sizeof entry.utf8.name);
    std::memcpy(entry.utf8.signature, received.szSignature, sizeof entry.utf8.signature);
    std::memcpy(entry.utf8.notice, received.szNotice, sizeof entry.utf8.notice);
    ConvertCopy(received.szMasterName, entry.ansi.szMasterName);
    ConvertCopy(received.szGroupName, entry.ansi.szGroupName);
    ConvertCopy(received.szSignature, entry.ansi.szSignature);
    ConvertCopy(received.szNotice, entry.ansi.szNotice);
    // emplace does not overwrite. A new id gets the position that push_back is about to fill; a
    // known id keeps its old one, returned in at.first, so a replaced family stays in its place.
    const auto at = m_groupAt.emplace(received.uGroupID, m_groups.size());
    if (at.second) {
        m_masterAt.emplace(received.uMasterID, m_groups.size());
        m_groups.push_back(entry);
        return;
    }
    // Has to be compared before the next line overwrites the old master id.
    const bool masterChanged = m_groups[at.first->second].ansi.uMasterID != received.uMasterID;
    m_groups[at.first->second] = entry;
    if (masterChanged) IndexMasters();
}

// Rebuilds the whole map, since a master who loses one family may own a later one. With masters
// 400, 500, 500 at positions 0, 1, 2, changing position 1 to 401 must move 500 to position 2.
// Going forward with emplace keeps the first position of a repeated master. The caller holds the
// lock.
void FamilyDataStore::IndexMasters() {
    m_masterAt.clear();
    for (size_t i = 0; i < m_groups.size(); ++i) m_masterAt.emplace(m_groups[i].ansi.uMasterID, i);
}

bool FamilyDataStore::GetGroup(uint32_t groupId, FamilyGroupRecord& out) {
    LockGuard guard(m_lock);
    const auto at = m_groupAt.find(groupId);
    if (at == m_groupAt.end()) return false;
    out = m_groups[at->second].ansi;
    return true;
}

bool FamilyDataStore::GetGroupTextsUtf8(uint32_t groupId, FamilyGroupTexts& out) {
    LockGuard guard(m_lock);
    const auto at = m_groupAt.find(groupId);
    if (at == m_groupAt.end()) return false;
    out = m_groups[at->second].utf8;
    return true;
}

unsigned FamilyDataStore::GetGroupIndex(uint32_t groupId) {
    LockGuard guard(m_lock);
    const auto at = m_groupAt.find(groupId);
    return at == m_groupAt.end() ? 0u : unsigned(at->second);
}

bool FamilyDataStore::GetOwnMasterGroup(FamilyGroupRecord& out) {
    return GetGroupByMaster(OwnUserId(), out);
}

bool FamilyDataStore::GetGroupByMaster(uint32_t masterId, FamilyGroupRecord& out) {
    LockGuard guard(m_lock);
    const auto at = m_masterAt.find(masterId);
    if (at == m_masterAt.end()) return false;
    out = m_groups[at->second].ansi;
    return true;
}

bool FamilyDataStore::IsMaster(uint32_t userId) {
    LockGuard guard(m_lock);
    return m_masterAt.count(userId) != 0;
}

void FamilyDataStore::SetGroupTexts(const void* body, size_t length) {
    FamilyNotice notice;
    if (!body || length < sizeof notice) return;
    // The body is raw bytes with no promised alignment, so it is copied into a real struct before
    // its fields are read. Bytes beyond the struct are ignored.
    std::memcpy(&notice, body, sizeof notice);
    LockGuard guard(m_lock);
    const auto at = m_groupAt.find(notice.uGroupID);
    if (at == m_groupAt.end()) return;
    GroupEntry& entry = m_groups[at->second];
    std::memcpy(entry.utf8.signature, notice.szSignature, sizeof notice.szSignature);
    std::memcpy(entry.utf8.notice, notice.szNotice, sizeof notice.szNotice);
    ConvertCopy(notice.szSignature, entry.ansi.szSignature);
    ConvertCopy(notice.szNotice, entry.ansi.szNotice);
}

std::vector<FamilyGroupRecord> FamilyDataStore::GetGroups() {
    LockGuard guard(m_lock);
    std::vector<FamilyGroupRecord> out;
    out.reserve(m_groups.size());
    for (const GroupEntry& e : m_groups) out.push_back(e.ansi);
    return out;
}

size_t FamilyDataStore::GetGroupCount() {
    LockGuard guard(m_lock);
    return m_groups.size();
}

// ------------------------------------------------------------------ members

void FamilyDataStore::StoreMember(const FamilyUserItem& item, bool* appended) {
    // The caller holds the lock and sets *appended to false beforehand. It is only ever raised
    // here, so one flag can cover a whole batch.
    const auto at = m_memberAt.find(item.userId);
    if (at != m_memberAt.end()) {
        m_members[at->second] = item;
        return;
    }
    // Written before push_back, while size() is still the position the new item will take.
    m_memberAt[item.userId] = m_members.size();
    m_members.push_back(item);
    *appended = true;
}

void FamilyDataStore::AddOrReplaceMember(const FamilyUserItem& item) {
    LockGuard guard(m_lock);
    bool appended = false;
    StoreMember(item, &appended);
    if (appended) NotifyMemberCount();
}

void FamilyDataStore::MergeMembers(const std::vector<FamilyUserItem>& items) {
    // With 90 members stored, a capacity of 100 and 20 arriving, 110 do not fit, and room is made
    // for 200, the larger of 2 * 100 and 110.
    LockGuard guard(m_lock);
    bool appended = false;
    // Grown geometrically: a member list comes in dozens of parts, and reserving each part's
    // exact size would copy the whole list again for every part.
    if (m_members.capacity() < m_members.size() + items.size())
        m_members.reserve(std::max(m_members.capacity() * 2, m_members.size() + items.size()));
    // An id already stored, or repeated within the batch, is overwritten in place, so its last
    // item wins.
    for (const FamilyUserItem& item : items) StoreMember(item, &appended);
    // One notice for the whole batch, posted even when it held nothing but replacements.
    NotifyMemberCount();
}

bool FamilyDataStore::GetMember(uint32_t userId, FamilyUserItem& out) {
    LockGuard guard(m_lock);
    const auto at = m_memberAt.find(userId);
    if (at == m_memberAt.end()) return false;
    out = m_members[at->second];
    return true;
}

bool FamilyDataStore::RemoveMember(uint32_t userId) {
    LockGuard guard(m_lock);
    const auto at = m_memberAt.find(userId);
    if (at == m_memberAt.end()) return false;
    // Saved first, because erasing the map entry makes `at` invalid.
    const size_t position = at->second;
    m_members.erase(m_members.begin() + std::ptrdiff_t(position));
    m_memberAt.erase(at);
    // The items behind the gap have moved down by one. After removing position 1 of four, those
    // now at 1 and 2 are indexed again; otherwise a lookup would return a neighbour or read past
    // the end.
    for (size_t i = position; i < m_members.size(); ++i) m_memberAt[m_members[i].userId] = i;
    NotifyMemberCount();
    return true;
}

int FamilyDataStore::GetMemberCount() {
    LockGuard guard(m_lock);
    return int(m_members.size());
}

int FamilyDataStore::GetOnlineCount() {
    LockGuard guard(m_lock);
    int n = 0;
    // Any nonzero flag counts as one, and pending applicants are counted too.
    for (const FamilyUserItem& m : m_members) n += m.online ? 1 : 0;
    return n;
}

std::vector<FamilyUserItem> FamilyDataStore::GetMembers() {
    LockGuard guard(m_lock);
    return m_members;
}

void FamilyDataStore::SetMemberOnline(uint32_t userId, uint8_t online) {
    LockGuard guard(m_lock);
    const auto at = m_memberAt.find(userId);
    if (at == m_memberAt.end()) return;
    m_members[at->second].online = online;
    // The count is unchanged, but this message is also how windows hear that someone went on- or
    // offline. It is posted even if the flag already had this value.
    NotifyMemberCount();
}

void FamilyDataStore::SetMemberVip(uint32_t userId, int vipLevel) {
    LockGuard guard(m_lock);
    const auto at = m_memberAt.find(userId);
    if (at != m_memberAt.end()) m_members[at->second].vipLevel = uint32_t(vipLevel);
}

void FamilyDataStore::SetMemberInfo(const void* body, size_t length) {
    FamilyMemberInfo info;
    if (!body || length < sizeof info) return;
    std::memcpy(&info, body, sizeof info);
    LockGuard guard(m_lock);
    const auto at = m_memberAt.find(info.uUserID);
    if (at == m_memberAt.end()) return;
    FamilyUserItem& m = m_members[at->second];
    m.vipLevel = info.uVipLevel;
    std::memcpy(m.nameUtf8, info.szName, sizeof m.nameUtf8);
    ConvertCopy(info.szName, m.name);
}

int FamilyDataStore::GetOwnGroupId() {
    LockGuard guard(m_lock);
    // The answer follows storage order: once the first accepted member is removed, the next
    // accepted one decides.
    for (const FamilyUserItem& m : m_members) {
        if (!m.pending) return int(m.groupId);
    }
    return -1;
}

void FamilyDataStore::NotifyMemberCount() {
    // The caller holds the lock, since the listeners and members are read here. With applicants
    // alone in the list there is no family id to send, and the change goes unannounced.
    const int own = GetOwnGroupId();
    if (own < 0) return;
    // PostMessageW queues the message and returns, so no window procedure runs, or calls back into
    // the store, in the middle of a change.
    for (HWND w : m_listeners) PostMessageW(w, WM_FAMILY_MEMBER_COUNT, WPARAM(own), LPARAM(m_members.size()));
}

// ------------------------------------------------------------------ conditions and flags

void FamilyDataStore::SetAutoAgree(uint32_t groupId, uint8_t autoAgree) {
    LockGuard guard(m_lock);
    m_autoAgree[groupId] = autoAgree;
}

bool FamilyDataStore::GetAutoAgree(uint32_t groupId, uint8_t& out) {
    LockGuard guard(m_lock);
    const auto at = m_autoAgree.find(groupId);
    // False means no flag was ever stored for this family, which differs from a stored 0; `out` is
    // then left as it was.
    if (at == m_autoAgree.end()) return false;
    out = at->second;
    return true;
}

void FamilyDataStore::SetCreateCondition(const FamilyCreateCond& condition) {
    LockGuard guard(m_lock);
    m_createCondition = condition.uCreateCondition;
    m_uVipLevel = condition.uVipLevel;
    m_uLevel = condition.uLevel;
}

uint32_t FamilyDataStore::GetCreateCondition() { LockGuard guard(m_lock); return m_createCondition; }
uint32_t FamilyDataStore::GetVipLevel() { LockGuard guard(m_lock); return m_uVipLevel; }
uint32_t FamilyDataStore::GetLevel() { LockGuard guard(m_lock); return m_uLevel; }

// ------------------------------------------------------------------ settings and sounds

void FamilyDataStore::LoadSettings() {
    LockGuard guard(m_lock);
    // Gets the path of the file, not of its folder; the folder that holds the file exists
    // afterwards, so SetSpeedSendMsgType can write there.
    XClientCommon::CreateDir(m_settingsFile.c_str());
    wchar_t value[32] = {};
    XIniFileFunc::GetMyPrivateProfileStringW(kSection, kSpeedSendKey, L"1", value, 32, m_settingsFile.c_str());
    // Only 0 chooses Enter to send; anything else, a broken value included, keeps the default.
    m_speedSendMsgType = std::wcscmp(value, L"0") == 0 ? 0 : 1;
}

int FamilyDataStore::GetSpeedSendMsgType() { LockGuard guard(m_lock); return m_speedSendMsgType; }

void FamilyDataStore::SetSpeedSendMsgType(int type) {
    LockGuard guard(m_lock);
    m_speedSendMsgType = type;
    // Written while the lock is held, so two threads setting the value leave the same last choice
    // in memory and in the file.
    const std::wstring text = std::to_wstring(type);
    XIniFileFunc::WriteMyPrivateProfileStringW(kSection, kSpeedSendKey, text.c_str(), m_settingsFile.c_str());
}

bool FamilyDataStore::IsSoundOn() { LockGuard guard(m_lock); return m_soundOn; }
void FamilyDataStore::SetSoundOn(bool on) { LockGuard guard(m_lock); m_soundOn = on; }
int FamilyDataStore::GetTimedSendInterval() { LockGuard guard(m_lock); return m_timedSendInterval; }
void FamilyDataStore::SetTimedSendInterval(int seconds) { LockGuard guard(m_lock); m_timedSendInterval = seconds; }
std::wstring FamilyDataStore::GetTimedSendText() { LockGuard guard(m_lock); return m_timedSendText; }
void FamilyDataStore::SetTimedSendText(const std::wstring& text) { LockGuard guard(m_lock); m_timedSendText = text; }
bool FamilyDataStore::IsTimedSendOn() { LockGuard guard(m_lock); return m_timedSendOn; }
void FamilyDataStore::SetTimedSendOn(bool on) { LockGuard guard(m_lock); m_timedSendOn = on; }

void FamilyDataStore::PlaySoundFile(const char* name) {
    LockGuard guard(m_lock);
    if (!m_soundOn || !m_chatSound || !name) return;
    char path[260];
    // snprintf returns the length the full path needs without its terminator, so 259 is the
    // longest that fits and 260 already means it was cut.
    const int n = std::snprintf(path, sizeof path, "%s\\client\\Audio\\%s", m_programFolder.c_str(), name);
    // A path cut to the buffer would name another file: play nothing instead.
    if (n < 0 || size_t(n) >= sizeof path) return;
    m_chatSound->PlayFile(path);
}

// ------------------------------------------------------------------ clearing and listeners

void FamilyDataStore::ClearAll() {
    LockGuard guard(m_lock);
    // The index maps go together with the vector, as their positions would otherwise point past
    // its end.
    m_groups.clear();
    m_groupAt.clear();
    m_masterAt.clear();
    ClearMembers();
}

// No count is posted here or by ClearAll: without members there is no own family id to send.
void FamilyDataStore::ClearMembers() {
    LockGuard guard(m_lock);
    m_members.clear();
    m_memberAt.clear();
}

void FamilyDataStore::AddListener(HWND window) {
    LockGuard guard(m_lock);
    // A window listed twice would receive each notice twice.
    for (HWND w : m_listeners) {
        if (w == window) return;
    }
    m_listeners.push_back(window);
}
