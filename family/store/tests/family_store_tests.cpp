// The family data store as the family windows use it: member-count notices posted to real
// windows, storage order behind the indexed lookups, both forms of received texts, the settings
// file on disk and the chat-sound path.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "audio/IAudioPlay.h"
#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XConfigData.h"

namespace {

namespace fs = std::filesystem;

// The outside player, recording what it is asked to play.
class RecordingPlayer : public IAudioPlay {
public:
    // Full paths in the order they were played. PlayFile is the one call the store makes on its
    // player, so the other overrides do nothing.
    std::vector<std::string> played;
    void PlayFile(const char* path) override { played.push_back(path); }
    void Play() override {}
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    int GetVolume() override { return 0; }
    void SetVolume(int) override {}
    bool IsPlaying() override { return false; }
    void Replay() override {}
    void SetPosition(int) override {}
    int GetPosition() override { return 0; }
    int GetLength() override { return 0; }
    void SetLoop(bool) override {}
    bool GetLoop() override { return false; }
    void Next() override {}
    void Prev() override {}
    void AddFile(const char*) override {}
    void RemoveFile(const char*) override {}
};

// A hidden window whose queue the test reads.
class Listener {
public:
    Listener() {
        // A message-only window of a system class: it needs no class registration, is never shown
        // and receives no broadcasts, yet has a real handle that PostMessageW accepts.
        m_hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~Listener() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    // Every WM_FAMILY_MEMBER_COUNT waiting, as (wParam, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> Take() {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        MSG msg;
        // The same message as lower and upper bound leaves other messages in the queue. Removing
        // what is read means each Take reports just the notices since the one before. PeekMessageW
        // sees only windows of the calling thread, so Take must run on the thread that made the
        // listener.
        while (PeekMessageW(&msg, m_hwnd, WM_FAMILY_MEMBER_COUNT, WM_FAMILY_MEMBER_COUNT, PM_REMOVE))
            out.emplace_back(msg.wParam, msg.lParam);
        return out;
    }

private:
    HWND m_hwnd;
};

using Notices = std::vector<std::pair<WPARAM, LPARAM>>;

fs::path TestFolder(const char* tag) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Fixtures within one process share the name and use it in turn, which is why it is emptied
    // below; remove_all accepts a folder that does not exist.
    const fs::path folder = fs::path(exe).parent_path() /
                            ("family_store_" + std::string(tag) + "_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Members are built in the order they are declared, so folder and player must stay above store,
// whose initialiser uses both. LoadSettings is not called here, and the UserData folder is not
// created, so tests start from the built-in defaults.
struct StoreFixture : testing::Test {
    fs::path folder = TestFolder("fx");
    RecordingPlayer player;
    std::unique_ptr<FamilyDataStore> store = std::make_unique<FamilyDataStore>(
        (folder / "UserData" / "FamilyData.ini").wstring(), folder.string(), &player);
    Listener listener;
    StoreFixture() { store->AddListener(listener.hwnd()); }
    ~StoreFixture() override {
        // The store goes first, while the player and the window it refers to still exist.
        store.reset();
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // this destructor would end the whole test program.
        fs::remove_all(folder, ec);
    }
};

// The ANSI name is made from the user id, such as m100 for user 100. nameUtf8 stays empty, so
// tests of received names go through MakeFamilyUserItem instead.
FamilyUserItem Member(uint32_t group, uint32_t user, uint8_t online = 0, uint32_t pending = 0) {
    FamilyUserItem m;
    m.groupId = group;
    m.userId = user;
    m.online = online;
    m.pending = pending;
    std::snprintf(m.name, sizeof m.name, "m%u", unsigned(user));
    return m;
}

// The braces zero the whole record, so the texts not set here are empty and terminated.
FamilyGroupRecord Group(uint32_t id, uint32_t master, const std::string& utf8Name = "g") {
    FamilyGroupRecord g{};
    g.uGroupID = id;
    g.uMasterID = master;
    PutUtf8Field(g.szGroupName, sizeof g.szGroupName, utf8Name);
    return g;
}

}  // namespace

TEST_F(StoreFixture, MembersPostTheirCountOnlyWhenTheListGrowsOrChanges) {
    EXPECT_EQ(store->GetOwnGroupId(), -1);
    store->AddOrReplaceMember(Member(7, 100));
    EXPECT_EQ(listener.Take(), (Notices{{7, 1}}));

    store->AddOrReplaceMember(Member(7, 100, 1));   // replaced: no notice
    EXPECT_TRUE(listener.Take().empty());
    FamilyUserItem got;
    ASSERT_TRUE(store->GetMember(100, got));
    EXPECT_EQ(got.online, 1);

    // User 100 is known and replaced, 101 and 102 are appended: 1 + 2 gives the count of 3.
    store->MergeMembers({Member(7, 101), Member(7, 100), Member(7, 102, 1)});
    EXPECT_EQ(listener.Take(), (Notices{{7, 3}}));   // once, counted after the merge
    EXPECT_EQ(store->GetOnlineCount(), 1);   // 100 was replaced by its offline entry

    // Going online leaves the count at 3 but still posts it.
    store->SetMemberOnline(101, 1);
    EXPECT_EQ(listener.Take(), (Notices{{7, 3}}));
    // Neither an unknown user nor a new VIP level causes a notice; one check covers both calls.
    store->SetMemberOnline(999, 1);
    store->SetMemberVip(101, 6);
    EXPECT_TRUE(listener.Take().empty());

    EXPECT_TRUE(store->RemoveMember(100));
    EXPECT_EQ(listener.Take(), (Notices{{7, 2}}));
    // The second removal finds nobody and must not post the count again.
    EXPECT_FALSE(store->RemoveMember(100));
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(StoreFixture, ASecondRegistrationOfAWindowIsIgnored) {
    // The fixture has registered this window already. Were it listed twice, the one new member
    // would bring two notices.
    store->AddListener(listener.hwnd());
    store->AddOrReplaceMember(Member(3, 1));
    EXPECT_EQ(listener.Take().size(), 1u);
}

TEST_F(StoreFixture, TheOwnFamilyIsThatOfTheFirstMemberNotPending) {
    store->AddOrReplaceMember(Member(5, 300, 0, 1));   // an applicant waiting
    EXPECT_EQ(store->GetOwnGroupId(), -1);
    EXPECT_TRUE(listener.Take().empty());             // no own family: nothing posted
    store->AddOrReplaceMember(Member(9, 100));
    EXPECT_EQ(store->GetOwnGroupId(), 9);
    // The family id is that of the accepted member, while the count of 2 includes the applicant.
    EXPECT_EQ(listener.Take(), (Notices{{9, 2}}));
}

TEST_F(StoreFixture, RemovalKeepsOrderAndLaterLookupsFindTheirOwnItem) {
    std::vector<FamilyUserItem> many;
    for (uint32_t u = 1; u <= 2000; ++u) many.push_back(Member(4, u, uint8_t(u % 2)));
    store->MergeMembers(many);
    // One removal at the front, one in the middle and one next to the end, each forcing the
    // positions behind it to be corrected.
    for (uint32_t u : {1u, 1000u, 1999u}) ASSERT_TRUE(store->RemoveMember(u));
    const auto members = store->GetMembers();
    ASSERT_EQ(members.size(), 1997u);
    EXPECT_EQ(members[0].userId, 2u);
    // User 1001 started at position 1000 and moved down twice, for the removals of users 1 and
    // 1000. Removing 1999 behind it changed nothing here.
    EXPECT_EQ(members[998].userId, 1001u);
    // Starts at 2 because user 1 is gone, which leaves two removed ids to expect inside the range.
    for (uint32_t u = 2; u <= 2000; ++u) {
        FamilyUserItem got;
        const bool removed = u == 1000 || u == 1999;
        ASSERT_EQ(store->GetMember(u, got), !removed) << u;
        if (!removed) {
            // Finding an item is not enough: a position left stale by a removal would return
            // another user's entry.
            ASSERT_EQ(got.userId, u);
        }
    }
    store->SetMemberOnline(2000, 0);
    FamilyUserItem last;
    ASSERT_TRUE(store->GetMember(2000, last));
    EXPECT_EQ(last.online, 0);
}

TEST_F(StoreFixture, FamiliesKeepArrivalOrderAndTheirMasters) {
    // The signed-in user is shared by the process and is not put back afterwards, so
    // GetOwnMasterGroup looks for 500 from here on.
    XConfigData::Inst()->GetUserDetailInfo()->dwUserID = 500;
    store->AddOrReplaceGroup(Group(10, 400));
    store->AddOrReplaceGroup(Group(11, 500));
    store->AddOrReplaceGroup(Group(12, 500));
    EXPECT_EQ(store->GetGroupIndex(12), 2u);
    EXPECT_EQ(store->GetGroupIndex(99), 0u);   // absent: the first family's position
    FamilyGroupRecord g;
    ASSERT_TRUE(store->GetOwnMasterGroup(g));
    EXPECT_EQ(g.uGroupID, 11u);                 // the first with that master
    ASSERT_TRUE(store->GetGroupByMaster(400, g));
    EXPECT_EQ(g.uGroupID, 10u);

    store->AddOrReplaceGroup(Group(11, 401));   // replaced in place, master changed
    EXPECT_EQ(store->GetGroupIndex(11), 1u);
    ASSERT_TRUE(store->GetOwnMasterGroup(g));
    // With family 11 now under 401, family 12 at position 2 is the first one left for 500.
    EXPECT_EQ(g.uGroupID, 12u);
    EXPECT_TRUE(store->IsMaster(401));
    // This takes the last family from 500, so a leftover index entry would show up in the next two
    // checks.
    store->AddOrReplaceGroup(Group(12, 402));
    EXPECT_FALSE(store->IsMaster(500));
    EXPECT_FALSE(store->GetOwnMasterGroup(g));
    // Five calls, two of them replacements, leave three families.
    EXPECT_EQ(store->GetGroupCount(), 3u);
}

TEST_F(StoreFixture, ReceivedTextsAreShownInAnsiAndKeptAsReceived) {
    // The u8 literals are the bytes as received, the plain ones further down the expected ANSI
    // text, so the plain ones must compile to the encoding the store converts to. The u8 literals
    // are used as char strings, which needs C++17 or char8_t switched off.
    FamilyGroupRecord r = Group(7, 1, u8"龙腾四海");
    PutUtf8Field(r.szMasterName, 24, u8"张三");
    PutUtf8Field(r.szNotice, 128, u8"公告");
    store->AddOrReplaceGroup(r);
    FamilyGroupRecord shown;
    ASSERT_TRUE(store->GetGroup(7, shown));
    EXPECT_STREQ(shown.szGroupName, "龙腾四海");
    EXPECT_STREQ(shown.szMasterName, "张三");
    EXPECT_STREQ(shown.szNotice, "公告");
    FamilyGroupTexts original;
    ASSERT_TRUE(store->GetGroupTextsUtf8(7, original));
    // Compares all 32 bytes and not just the text, so the bytes after the terminator must be kept
    // as well.
    EXPECT_EQ(std::memcmp(original.name, r.szGroupName, 32), 0);
    EXPECT_EQ(std::memcmp(original.notice, r.szNotice, 128), 0);

    FamilyNotice n{};
    n.uGroupID = 7;
    PutUtf8Field(n.szSignature, 128, u8"新签名");
    PutUtf8Field(n.szNotice, 128, u8"新公告");
    store->SetGroupTexts(&n, sizeof n - 1);   // short: ignored
    ASSERT_TRUE(store->GetGroup(7, shown));
    EXPECT_STREQ(shown.szNotice, "公告");
    store->SetGroupTexts(&n, sizeof n);
    ASSERT_TRUE(store->GetGroup(7, shown));
    EXPECT_STREQ(shown.szSignature, "新签名");
    EXPECT_STREQ(shown.szNotice, "新公告");
    ASSERT_TRUE(store->GetGroupTextsUtf8(7, original));
    EXPECT_STREQ(original.notice, u8"新公告");
    n.uGroupID = 8;
    store->SetGroupTexts(&n, sizeof n);   // unknown family: nothing, no crash

    FamilyUserRecord rec{};
    rec.uGroupID = 7;
    rec.uUserID = 100;
    PutUtf8Field(rec.szName, 24, u8"李四");
    store->AddOrReplaceMember(MakeFamilyUserItem(rec));
    // Drops the notice for the new member, so the last check of this test sees only what
    // SetMemberInfo posts.
    listener.Take();
    FamilyMemberInfo info{};
    info.uUserID = 100;
    info.uVipLevel = 4;
    PutUtf8Field(info.szName, 24, u8"王五");
    store->SetMemberInfo(&info, sizeof info);
    FamilyUserItem m;
    ASSERT_TRUE(store->GetMember(100, m));
    EXPECT_STREQ(m.name, "王五");
    EXPECT_STREQ(m.nameUtf8, u8"王五");
    EXPECT_EQ(m.vipLevel, 4u);
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(StoreFixture, ClearingDropsFamiliesAndMembersOnly) {
    store->AddOrReplaceGroup(Group(7, 1));
    store->AddOrReplaceMember(Member(7, 1));
    store->SetAutoAgree(7, 1);
    // The second call overwrites the 1. The entry remains with value 0, which GetAutoAgree must
    // still report as found.
    store->SetAutoAgree(7, 0);
    store->SetCreateCondition(FamilyCreateCond{9, 2, 30});
    listener.Take();
    store->ClearAll();
    FamilyGroupRecord g;
    EXPECT_FALSE(store->GetGroup(7, g));
    EXPECT_EQ(store->GetMemberCount(), 0);
    EXPECT_EQ(store->GetOwnGroupId(), -1);
    // Starts at a value that was never stored, so the 0 below proves that GetAutoAgree wrote it.
    uint8_t flag = 9;
    ASSERT_TRUE(store->GetAutoAgree(7, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(store->GetCreateCondition(), 9u);
    EXPECT_EQ(store->GetVipLevel(), 2u);
    EXPECT_EQ(store->GetLevel(), 30u);
    store->AddOrReplaceMember(Member(8, 2));   // the listener is still registered
    // The exact match also shows that ClearAll posted nothing, as the queue was last emptied
    // before it.
    EXPECT_EQ(listener.Take(), (Notices{{8, 1}}));
}

TEST_F(StoreFixture, TheSendKeyChoiceSurvivesInItsSettingsFile) {
    const fs::path ini = folder / "UserData" / "FamilyData.ini";
    // Creates the UserData folder, which the fixture left out, before anything is written to it.
    store->LoadSettings();
    EXPECT_TRUE(fs::is_directory(folder / "UserData"));
    EXPECT_EQ(store->GetSpeedSendMsgType(), 1);   // no file yet
    store->SetSpeedSendMsgType(0);
    // Read as a plain file, so the check does not depend on the store's own way of reading it.
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[FAMILY_DATA]"), std::string::npos) << text;
    EXPECT_NE(text.find("SpeedSendMsgType=0"), std::string::npos) << text;

    // A new store begins at 1, so the 0 it reports can only come from the file.
    FamilyDataStore next(ini.wstring(), folder.string(), nullptr);
    next.LoadSettings();
    EXPECT_EQ(next.GetSpeedSendMsgType(), 0);
    next.SetSpeedSendMsgType(1);
    FamilyDataStore third(ini.wstring(), folder.string(), nullptr);
    third.LoadSettings();
    EXPECT_EQ(third.GetSpeedSendMsgType(), 1);

    WritePrivateProfileStringW(L"FAMILY_DATA", L"SpeedSendMsgType", L"x", ini.c_str());
    third.LoadSettings();
    EXPECT_EQ(third.GetSpeedSendMsgType(), 1);   // a broken value keeps the default
}

TEST_F(StoreFixture, ChatSoundsPlayFromTheSoundFolderWhileSwitchedOn) {
    store->PlaySoundFile("msg.wav");
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0], folder.string() + "\\client\\Audio\\msg.wav");
    store->SetSoundOn(false);
    store->PlaySoundFile("msg.wav");
    store->SetSoundOn(true);
    // 300 characters exceed the 260-byte path buffer whatever the folder is.
    store->PlaySoundFile(std::string(300, 'a').c_str());   // would not fit the path: silent
    store->PlaySoundFile(nullptr);
    // Still the first sound alone: switched off, too long and null each played nothing.
    EXPECT_EQ(player.played.size(), 1u);
    FamilyDataStore silent(L"", folder.string(), nullptr);
    silent.PlaySoundFile("msg.wav");   // no player: nothing, no crash
}

TEST(FamilyDataStoreInst, IsOneStoreForTheProcess) {
    FamilyDataStore* store = FamilyDataStore::Inst();
    EXPECT_EQ(store, FamilyDataStore::Inst());
    // Inst reads the settings of the real program folder, so this expects no file there that says
    // 0.
    EXPECT_EQ(store->GetSpeedSendMsgType(), 1);
    EXPECT_TRUE(store->IsSoundOn());
    EXPECT_FALSE(store->IsTimedSendOn());
}
