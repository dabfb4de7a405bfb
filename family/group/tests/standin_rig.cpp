// The member panel, the settings dialog and the module as they really run: the family module
// object with its chat window over a real loopback socket to the stand-in family server, whose
// virtual users ask to join, answer, go on and offline, set the notice and change VIP levels.
#include "ChatRig.h"

#include <cstdio>
#include "GroupTestSupport.h"
#include "family/group/FamilyGroupModule.h"
#include "logicbase/XConfigData.h"
#include "testing/support/ScreenShot.h"

using namespace DuiLib;

namespace {

class GroupRig : public ::testing::Test {
protected:
    void SetUp() override {
        chattest::InstallSeams();
        grouptest::InstallSeams();
    }
    void TearDown() override {
        if (HasFailure() && peer) {
            for (const std::string& line : peer->LogLines()) std::printf("peer: %s\n", line.c_str());
        }
        if (main) main->module = nullptr;
        module.reset();
        if (main) main->Close();
        if (peer) peer->Stop();
    }
    void Login(uint32_t user) {
        me = user;
        grouptest::SetMe(user);
        peer = std::make_unique<FamilyPeer>(FamilySeed::Default());
        const int port = peer->Start();
        ASSERT_GT(port, 0);
        store = std::make_unique<FamilyDataStore>(chattest::ProgramDir() + L"GroupRig.ini", "", &sounds);
        main = std::make_unique<chattest::LoopbackMain>();
        module = std::make_unique<zqFamilyGroupModule>(&manager, main.get(), store.get());
        main->module = module.get();
        LogicInfo info = {};
        info.nLogicID = LOGIC_ID_FAMILY;
        module->Initial(nullptr, nullptr, info);
        ASSERT_TRUE(main->Connect(port));
        module->OnSocketConnect(chattest::kFamilySocket, true);
        ASSERT_TRUE(chattest::PumpUntil([&] { return store->GetOwnGroupId() >= 0 || peer->WaitForLog("LIST", 0); }));
        chattest::PumpUntil([&] { return store->GetMemberCount() > 1; }, 3000);
    }
    void Command(const std::string& line) { ASSERT_TRUE(peer->Command(line)) << line; }
    zqChatGroupLogic& Panel() { return module->Chat().GroupLogic(); }
    CControlUI* Child(uint32_t user, int child) {
        const FamilyMemberItem* item = Panel().FindItem(user);
        return item ? item->child[child] : nullptr;
    }
    // A notification of the chat window about a row, on its real path (the window's notifiers).
    void Notify(uint32_t user, const wchar_t* type) {
        CControlUI* c = Child(user, FamilyMemberItem::Select);
        ASSERT_TRUE(c) << user;
        module->Chat().GetPaintManager().SendNotify(c, type);
    }
    FamilyUserItem Member(uint32_t user) {
        FamilyUserItem m;
        if (!store->GetMember(user, m)) m.userId = 0;
        return m;
    }
    bool Until(const std::function<bool()>& done) { return chattest::PumpUntil(done, 5000); }
    bool PeerSaid(const std::string& line) {
        return Until([&] { return peer->WaitForLog(line, 0); });
    }
    void Raw(uint32_t sub, const std::vector<uint8_t>& body) {
        main->SendData(chattest::kFamilySocket, body.data(), int(body.size()), int(FAMILY_MAIN_ID), int(sub), 0, 0);
    }

    std::unique_ptr<FamilyPeer> peer;
    std::unique_ptr<chattest::LoopbackMain> main;
    std::unique_ptr<FamilyDataStore> store;
    std::unique_ptr<zqFamilyGroupModule> module;
    chattest::FakeManager manager;
    chattest::SoundLog sounds;
    uint32_t me = 0;
};

}  // namespace

TEST_F(GroupRig, TheMasterAgreesRefusesAndMeetsApplicantsThatCannotBeAnswered) {
    Login(10002);
    ASSERT_EQ(store->GetOwnGroupId(), 1);
    EXPECT_EQ(grouptest::RowOrder(Panel()).front(), 10002u);

    Command("v-join 10001 1");
    ASSERT_TRUE(Until([&] { return Member(10001).pending == 1; }));
    EXPECT_EQ(sounds.played.size(), 1u);   // the join sound
    // The master's view in the chat window: the applicant waits under the master.
    Command("vip 10003 9");
    module->Chat().OpenChatWindow();
    chattest::Pump(300);
    const HWND chat = module->Chat().GetHWND();
    SetWindowPos(chat, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(chat, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    chattest::Pump(300);
    RECT rc;
    GetWindowRect(chat, &rc);
    EXPECT_TRUE(zqtest::SaveScreenRect(rc, grouptest::ScreenFile(L"family_group_chat_panel.png").c_str()));
    ASSERT_TRUE(UITest::ClickControl(Child(10001, FamilyMemberItem::Agree)));
    ASSERT_TRUE(Until([&] { return Member(10001).userId && Member(10001).pending == 0; }));
    EXPECT_TRUE(peer->WaitForLog("join of 10001 to family 1 agreed", 0));
    EXPECT_EQ(manager.Count(LOGIC_ID_HALL, LMS_FAMILY_MEMBER_JOINED), 1);
    EXPECT_EQ(std::wstring(Child(10001, FamilyMemberItem::Name)->GetText().GetData()), L"<c #000001>小明</c>");

    Command("v-join 30001 1");
    ASSERT_TRUE(Until([&] { return Member(30001).pending == 1; }));
    ASSERT_TRUE(UITest::ClickControl(Child(30001, FamilyMemberItem::Refuse)));
    EXPECT_EQ(Panel().FindItem(30001), nullptr);   // at once
    EXPECT_TRUE(PeerSaid("join of 30001 to family 1 refused"));

    // The applicant went offline: sub 21 kind 1 drops his row.
    Command("v-join 30002 1");
    ASSERT_TRUE(Until([&] { return Member(30002).pending == 1; }));
    Command("v-online 30002 off");
    ASSERT_TRUE(UITest::ClickControl(Child(30002, FamilyMemberItem::Agree)));
    ASSERT_TRUE(Until([&] { return Panel().FindItem(30002) == nullptr; }));
    EXPECT_FALSE(Member(30002).userId);

    // The applicant found another family meanwhile: sub 23 drops his row.
    Command("v-join 30003 1");
    ASSERT_TRUE(Until([&] { return Member(30003).pending == 1; }));
    Command("v-join 30003 3");   // the family that accepts at once
    ASSERT_TRUE(UITest::ClickControl(Child(30003, FamilyMemberItem::Agree)));
    ASSERT_TRUE(Until([&] { return Panel().FindItem(30003) == nullptr; }));
    EXPECT_TRUE(peer->WaitForLog("join of 30003 to family 1 can no longer be answered", 0));
}

TEST_F(GroupRig, KickLeaveAndTheStandInsOwnRefusals) {
    Login(10002);
    ASSERT_TRUE(Child(10003, FamilyMemberItem::Select));
    Notify(10003, L"menu_GroupMaster_KickUser");
    ASSERT_TRUE(Until([&] { return Panel().FindItem(10003) == nullptr; }));
    EXPECT_FALSE(Member(10003).userId);
    EXPECT_EQ(grouptest::Rec().tips, std::vector<std::wstring>{L"踢出成功！"});
    // The master may not leave: the client does not ask, and the stand-in refuses a forged one.
    Notify(10002, L"menu_exitGroup");
    Raw(FAMILY_SUB_EXIT, BuildExitRequest(10002, 1));
    ASSERT_TRUE(Until([&] { return grouptest::Rec().tips.size() == 2; }));
    EXPECT_EQ(grouptest::Rec().tips[1], L"退出家族失败,code:2");
    EXPECT_EQ(main->SentOf(FAMILY_SUB_EXIT).size(), 1u);   // only the forged one
}

TEST_F(GroupRig, AMemberLeavesAndHisForgedKickIsRefused) {
    Login(10005);
    Raw(FAMILY_SUB_KICK, BuildKickRequest(10005, 10002, 1, 10003));
    ASSERT_TRUE(Until([&] { return !grouptest::Rec().tips.empty(); }));
    EXPECT_EQ(grouptest::Rec().tips[0], L"踢出失败！");
    EXPECT_TRUE(Member(10003).userId);
    EXPECT_TRUE(peer->WaitForLog("refused kick of 10003 by 10005", 0));
    // A notice set by the (virtual) master reaches the member as sub 16.
    Command(std::string("v-notice 10002 ") + u8"周六晚上九点集合");
    ASSERT_TRUE(Until([&] {
        FamilyGroupRecord g;
        return store->GetGroup(1, g) && std::string(g.szNotice) == "周六晚上九点集合";
    }));
    Notify(10005, L"menu_exitGroup");
    ASSERT_TRUE(Until([&] { return store->GetMemberCount() == 0; }));
    EXPECT_EQ(grouptest::Rec().tips.back(), L"退出家族成功！");
    EXPECT_EQ(Panel().ItemCount(), 0u);
    EXPECT_TRUE(peer->WaitForLog("left: 10005 from family 1", 0));
}

TEST_F(GroupRig, AutomaticAcceptanceThroughTheSettingsDialog) {
    Login(10002);
    zqDlgGroupSetUp& dlg = module->Chat().SetUpDialog();
    dlg.ShowSetUp();
    chattest::Pump(50);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    auto* option = static_cast<COptionUI*>(pm.FindControl(L"OptionUI_CheckAutoJoin")->GetInterface(L"Option"));
    ASSERT_TRUE(UITest::Click(&pm, L"OptionUI_CheckAutoJoin"));
    ASSERT_TRUE(PeerSaid("auto-agree of family 1 on"));
    ASSERT_TRUE(Until([&] {
        uint8_t flag = 0;
        return store->GetAutoAgree(1, flag) && flag == 1;
    }));
    EXPECT_TRUE(option->IsSelected());
    // The next applicant is a member at once, without a request.
    Command("v-join 30005 1");
    ASSERT_TRUE(Until([&] { return Member(30005).userId != 0; }));
    EXPECT_EQ(Member(30005).pending, 0u);
    // The notice goes back as sub 15 and comes back to the master with code 0.
    pm.FindControl(L"EditUI_GongGao")->SetText(L"新公告：自动同意已开启");
    ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
    ASSERT_TRUE(Until([&] {
        FamilyGroupRecord g;
        return store->GetGroup(1, g) && std::string(g.szNotice) == "新公告：自动同意已开启";
    }));
    EXPECT_TRUE(peer->WaitForLog("notice of family 1 set", 0));
    // Sent again unchanged, the texts are still the server's own bytes, not ANSI read as UTF-8.
    dlg.ShowSetUp();
    ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
    ASSERT_EQ(main->SentOf(FAMILY_SUB_SET_NOTICE).size(), 2u);
    const std::vector<uint8_t>& again = main->SentOf(FAMILY_SUB_SET_NOTICE)[1].body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + 8)), u8"团结一心，其利断金");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + 136)), u8"新公告：自动同意已开启");
}

TEST_F(GroupRig, ALostConnectionEmptiesThePanelWithTheStore) {
    Login(10002);
    ASSERT_GT(Panel().ItemCount(), 1u);
    Command("close");
    // The rig's main module passes no closes on: told here as the socket service would.
    module->OnSocketClose(chattest::kFamilySocket);
    chattest::Pump(100);
    EXPECT_EQ(Panel().ItemCount(), 0u);
    EXPECT_EQ(store->GetMemberCount(), 0);
}

TEST_F(GroupRig, VipAndOnlineNoticesAndEveryBrokenRowLeaveTheListRight) {
    Login(10002);
    Command("vip 10002 8");
    ASSERT_TRUE(PeerSaid("member info of 10002 vip 8"));
    EXPECT_EQ(Member(10002).vipLevel, 8u);
    Command("v-online 10007 on");
    ASSERT_TRUE(Until([&] { return Member(10007).online == 1; }));

    const int members = store->GetMemberCount();
    for (uint32_t sub : {7u, 10u, 11u, 15u, 16u, 17u, 21u, 23u, 25u, 26u, 27u, 28u, 6u}) {
        Command("break " + std::to_string(sub));
        Command("send " + std::to_string(sub) + " 1");
        Command("break off");
    }
    Command("break vip");
    Command("send vip");
    Command("break off");
    chattest::Pump(300);
    EXPECT_EQ(store->GetMemberCount(), members);
    EXPECT_EQ(Panel().ItemCount(), size_t(members));

    // Names with markup or without their terminator.
    Command("text markup");
    Command("v-join 30006 1");
    ASSERT_TRUE(Until([&] { return Member(30006).pending == 1; }));
    EXPECT_EQ(std::wstring(Child(30006, FamilyMemberItem::Name)->GetText().GetData()),
              L"<c #000001><<c #ff0000>用户30006<<</c>");   // cut within 23 bytes
    Command("text unterminated");
    Command("v-join 30007 1");
    ASSERT_TRUE(Until([&] { return Member(30007).pending == 1; }));
    EXPECT_LE(std::strlen(Member(30007).name), 23u);
    Command("text normal");
    EXPECT_EQ(grouptest::RowOrder(Panel()).front(), 10002u);
}
