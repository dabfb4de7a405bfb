// What the family server told the client, kept for every family window: the families of the
// area, the members of the signed-in user's family (with pending applicants, for a master), the
// creation conditions, the auto-agree flags, the chat settings that outlive a window, and the one
// player of chat sounds. Received texts are kept twice: converted to ANSI for showing, and as
// the UTF-8 bytes that arrived, so that texts sent back to the server are the originals.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/MyLock.h"
#include "family/protocol/FamilyProtocol.h"

class IAudioPlay;

// Posted to the registered windows when the member list changed: wParam the own family id,
// lParam the number of stored members.
constexpr UINT WM_FAMILY_MEMBER_COUNT = 0x80C;

struct FamilyUserItem {
    uint32_t groupId = 0;
    uint32_t userId = 0;
    char name[24] = {};         // ANSI, terminated
    uint32_t memberKind = 0;    // 1 for a master the client adds itself, 0 for applicants
    uint32_t vipLevel = 0;
    uint8_t online = 0;
    uint32_t pending = 0;       // 1 while a join applicant waits for the master's answer
    char nameUtf8[24] = {};     // the name as received
};

// A member as received: the name converted, the original kept beside it.
FamilyUserItem MakeFamilyUserItem(const FamilyUserRecord& record, uint32_t pending = 0);

// The UTF-8 originals of a family's texts, as received.
struct FamilyGroupTexts {
    char masterName[24];
    char name[32];
    char signature[128];
    char notice[128];
};

class FamilyDataStore {
public:
    // The process's store: made on first use with "<program folder>\UserData\FamilyData.ini",
    // a chat-sound player of "Audio.dll", and its settings loaded. Never destroyed.
    static FamilyDataStore* Inst();

    // A store of its own (tests): settings in `settingsFile`, sounds from
    // "<programFolder>\client\Audio", played on `chatSound` (may be null: silent). Settings are
    // read by LoadSettings.
    FamilyDataStore(std::wstring settingsFile, std::string programFolder, IAudioPlay* chatSound);
    FamilyDataStore(const FamilyDataStore&) = delete;
    FamilyDataStore& operator=(const FamilyDataStore&) = delete;

    // ---- families, in arrival order
    // `received` carries the wire's UTF-8 texts; the store converts them and keeps the originals.
    void AddOrReplaceGroup(const FamilyGroupRecord& received);
    bool GetGroup(uint32_t groupId, FamilyGroupRecord& out);
    bool GetGroupTextsUtf8(uint32_t groupId, FamilyGroupTexts& out);
    unsigned GetGroupIndex(uint32_t groupId);   // 0 also when absent
    bool GetOwnMasterGroup(FamilyGroupRecord& out);
    bool GetGroupByMaster(uint32_t masterId, FamilyGroupRecord& out);
    bool IsMaster(uint32_t userId);
    // A body of sub 15 or 16 (UTF-8 texts) of `length` bytes; shorter than 264 does nothing.
    void SetGroupTexts(const void* body, size_t length);
    std::vector<FamilyGroupRecord> GetGroups();
    size_t GetGroupCount();

    // ---- members, in arrival order
    void AddOrReplaceMember(const FamilyUserItem& item);
    void MergeMembers(const std::vector<FamilyUserItem>& items);
    bool GetMember(uint32_t userId, FamilyUserItem& out);
    bool RemoveMember(uint32_t userId);
    int GetMemberCount();
    int GetOnlineCount();
    std::vector<FamilyUserItem> GetMembers();
    void SetMemberOnline(uint32_t userId, uint8_t online);
    void SetMemberVip(uint32_t userId, int vipLevel);
    // A body of sub 26 (UTF-8 name) of `length` bytes; shorter than 32 does nothing. No notice.
    void SetMemberInfo(const void* body, size_t length);
    // The group id of the first member that is not a pending applicant, or -1.
    int GetOwnGroupId();

    // ---- conditions and flags
    void SetAutoAgree(uint32_t groupId, uint8_t autoAgree);
    bool GetAutoAgree(uint32_t groupId, uint8_t& out);
    void SetCreateCondition(const FamilyCreateCond& condition);
    uint32_t GetCreateCondition();
    uint32_t GetVipLevel();   // minimum VIP level to create a family
    uint32_t GetLevel();      // minimum user level to create a family

    // ---- settings and sounds
    void LoadSettings();
    int GetSpeedSendMsgType();
    void SetSpeedSendMsgType(int type);
    bool IsSoundOn();
    void SetSoundOn(bool on);
    int GetTimedSendInterval();
    void SetTimedSendInterval(int seconds);
    std::wstring GetTimedSendText();
    void SetTimedSendText(const std::wstring& text);
    bool IsTimedSendOn();
    void SetTimedSendOn(bool on);
    // Plays "<program folder>\client\Audio\<name>" when sounds are on.
    void PlaySoundFile(const char* name);

    // Families and members go; conditions, flags, settings and listeners stay.
    void ClearAll();
    void ClearMembers();
    void AddListener(HWND window);

private:
    struct GroupEntry {
        FamilyGroupRecord ansi;
        FamilyGroupTexts utf8;
    };

    void IndexMasters();
    void StoreMember(const FamilyUserItem& item, bool* appended);
    void NotifyMemberCount();

    CMyCriticalSection m_lock;
    std::vector<GroupEntry> m_groups;
    std::unordered_map<uint32_t, size_t> m_groupAt;    // group id -> position
    std::unordered_map<uint32_t, size_t> m_masterAt;   // master id -> first position
    std::vector<FamilyUserItem> m_members;
    std::unordered_map<uint32_t, size_t> m_memberAt;   // user id -> position
    std::map<uint32_t, uint8_t> m_autoAgree;
    uint32_t m_createCondition = 0;
    uint32_t m_uVipLevel = 0;
    uint32_t m_uLevel = 0;
    int m_speedSendMsgType = 1;
    bool m_soundOn = true;
    std::vector<HWND> m_listeners;
    int m_timedSendInterval = 0;
    std::wstring m_timedSendText;
    bool m_timedSendOn = false;
    std::wstring m_settingsFile;
    std::string m_programFolder;
    IAudioPlay* m_chatSound = nullptr;
};
