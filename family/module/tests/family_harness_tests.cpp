// The family module in the real start (client frame, logic base, main module, family module)
// against the stand-in family server and the stand-in hall: login, the area's families, members
// in parts, creating and joining, and every fault the stand-in can make, each followed by a new
// login that must give the right rows again.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "family/module/FamilyMain.h"
#include "family/protocol/FamilyProtocol.h"
#include "family/store/FamilyDataStore.h"
#include "testing/support/FamilyHarness.h"

using namespace DuiLib;

namespace {

constexpr uint32_t kNoFamilyUser = 10001;   // the default seed's user without a family
const std::vector<uint32_t> kAreaFamilies = {1, 2, 3, 4, 5, 6, 7, 8};   // area 0, agency 1

std::vector<uint32_t> RowIds(FamilyHarness& h) {
    std::vector<uint32_t> ids;
    for (const FamilyHarness::Row& r : h.Rows()) ids.push_back(r.groupId);
    return ids;
}

int Markers(FamilyHarness& h) {
    int n = 0;
    for (const FamilyHarness::Row& r : h.Rows()) n += r.marker ? 1 : 0;
    return n;
}

class FamilyHarnessTest : public ::testing::Test {
protected:
    FamilyHarness& h = FamilyHarness::Get();

    void StartAs(uint32_t user, FamilySeed seed = FamilySeed::Default()) {
        FamilyHarness::Options o;
        o.user = user;
        ASSERT_TRUE(h.Start(seed, o)) << h.Error();
        h.ClearTips();
    }
    // The rows the default seed gives a user without a family, after everything settled.
    void ExpectAreaRows() {
        EXPECT_TRUE(h.PumpUntil([&] { return RowIds(h) == kAreaFamilies; })) << "rows: " << RowIds(h).size();
        EXPECT_EQ(Markers(h), 0);
    }
};

TEST_F(FamilyHarnessTest, LogsInListsTheAreaAndTellsTheHallThereIsNoFamily) {
    const size_t hall = h.HallMark();
    StartAs(kNoFamilyUser);
    const std::vector<std::string> log = h.PeerLog();
    auto has = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("LOGIN user=10001"));
    EXPECT_TRUE(has("CREATE_COND user=10001"));
    EXPECT_TRUE(has("LIST area=0 user=10001 agency=1"));
    ExpectAreaRows();
    EXPECT_EQ(h.Store()->GetGroupCount(), kAreaFamilies.size());
    EXPECT_EQ(h.Store()->GetMemberCount(), 0);
    EXPECT_TRUE(h.Control(L"ButtonUI_AddGroup")->IsVisible());
    FamilyHarness::Row first;
    ASSERT_TRUE(h.FindRow(1, &first));
    EXPECT_EQ(first.nameText, L"<c #ffedb6>龙腾四海</c>");

    // Parent-link sub 5 with 0: the first member list was empty.
    HallReceived notice;
    ASSERT_TRUE(h.WaitHallMessage(kParentMainId, 5, hall, &notice));
    ASSERT_EQ(notice.bytes.size(), 25u);
    EXPECT_EQ(notice.bytes[24], 0);
}

// The family server going away clears the list; the next server gets a new login.
TEST_F(FamilyHarnessTest, AServerGoneClearsTheListAndTheNextOneGetsANewLogin) {
    StartAs(kNoFamilyUser);
    ExpectAreaRows();
    h.Stop();
    EXPECT_TRUE(h.Rows().empty());
    EXPECT_EQ(h.Store()->GetGroupCount(), 0u);
    EXPECT_TRUE(h.TimerRunning(TIMER_FAMILY_RECONNECT));
    StartAs(kNoFamilyUser);
    ExpectAreaRows();
}

TEST_F(FamilyHarnessTest, MembersInPartsPutTheOwnFamilyFirstWithItsMarker) {
    StartAs(10112);   // a member of family 2, whose master is 10004
    const size_t hall = h.HallMark();
    const size_t logAt = h.FamilyLog().size();
    ASSERT_TRUE(h.PeerCommand("part 1"));
    ASSERT_TRUE(h.Relogin());
    ASSERT_TRUE(h.PumpUntil([&] { return h.Store()->GetMemberCount() == 2; }));
    const std::vector<uint32_t> ids = RowIds(h);
    ASSERT_EQ(ids.size(), kAreaFamilies.size());
    EXPECT_EQ(ids.front(), 2u);
    EXPECT_TRUE(h.Rows().front().marker);
    EXPECT_EQ(Markers(h), 1);
    EXPECT_EQ(h.Rows().front().nameText, L"<c #ffc200>华山论剑</c>");
    EXPECT_FALSE(h.Control(L"ButtonUI_AddGroup")->IsVisible());
    EXPECT_EQ(h.Store()->GetOwnGroupId(), 2);
    HallReceived notice;
    ASSERT_TRUE(h.WaitHallMessage(kParentMainId, 5, hall, &notice));
    EXPECT_EQ(notice.bytes.at(24), 1);
    // Two parts, the last with code 2.
    EXPECT_TRUE(h.PumpUntil([&] { return h.FamilyLog().find("GroupList_Finish", logAt) != std::string::npos; }));
}

TEST_F(FamilyHarnessTest, CreatingMovesTheNewFamilyToTheTopWithItsMarker) {
    StartAs(kNoFamilyUser);
    ExpectAreaRows();
    h.Notify(h.Control(L"ButtonUI_AddGroup"), L"click");
    ASSERT_TRUE(h.Control(L"ver_CreateGroup")->IsVisible()) << "VIP 3 at level 0 meets the seed's conditions";
    h.Control(L"EditUI_CrateGroup_Name")->SetText(L"新家族");
    const size_t mark = h.PeerLogMark();
    h.Notify(h.Control(L"ButtonUI_DoCreate"), L"click");
    ASSERT_TRUE(h.WaitPeerLog("CREATE user=10001", mark));
    ASSERT_TRUE(h.PumpUntil([&] { return h.Rows().size() == kAreaFamilies.size() + 1; }));
    const FamilyHarness::Row top = h.Rows().front();
    EXPECT_EQ(top.nameText, L"<c #ffc200>新家族</c>");
    EXPECT_TRUE(top.marker);
    EXPECT_EQ(Markers(h), 1);
    EXPECT_EQ(int64_t(top.groupId), h.Store()->GetOwnGroupId());
    EXPECT_FALSE(h.Control(L"ButtonUI_AddGroup")->IsVisible());
    EXPECT_FALSE(h.Control(L"ver_CreateGroup")->IsVisible());
    EXPECT_TRUE(h.Tips().empty());
}

TEST_F(FamilyHarnessTest, CreationRefusalsShowTheirTips) {
    struct Case {
        uint32_t user;
        const wchar_t* name;
        const wchar_t* tip;
    } cases[] = {
        {kNoFamilyUser, L"龙腾四海", L"创建家族失败！已经存在相同的家族名！"},   // 5
        {10002, L"又一个", L"已经创建了家族！"},                                   // 3: a master
        {10003, L"又一个", L"已经加入家族！"},                                     // 4: a member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        StartAs(c.user);
        // Members never see the add button; the create button still answers for them.
        h.Control(L"EditUI_CrateGroup_Name")->SetText(c.name);
        h.Notify(h.Control(L"ButtonUI_DoCreate"), L"click");
        EXPECT_TRUE(h.WaitTip(c.tip));
    }
    // A user below the VIP condition is stopped by the client, before anything is sent.
    FamilyHarness::Options o;
    o.user = 10011;
    o.vip = 0;
    ASSERT_TRUE(h.Start(FamilySeed::Default(), o)) << h.Error();
    h.Notify(h.Control(L"ButtonUI_AddGroup"), L"click");
    EXPECT_TRUE(h.Control(L"ver_familygroup_tip")->IsVisible());
    EXPECT_EQ(std::wstring(h.Control(L"TextUI_groupTip_desc")->GetText().GetData()), L"VIP1以上才能创建.");
    EXPECT_FALSE(h.Control(L"ver_CreateGroup")->IsVisible());
    o.vip = 3;   // back to the other tests' VIP level
    ASSERT_TRUE(h.Start(FamilySeed::Default(), o)) << h.Error();
}

TEST_F(FamilyHarnessTest, JoiningIsAgreedByAVirtualMasterAfterItsDelay) {
    StartAs(kNoFamilyUser);
    ExpectAreaRows();
    ASSERT_TRUE(h.PeerCommand("delay 500"));
    FamilyHarness::Row row;
    ASSERT_TRUE(h.FindRow(2, &row));
    h.Notify(row.select, L"mouseenter");
    ASSERT_TRUE(h.FindRow(2, &row));
    EXPECT_TRUE(row.join && row.highlight);
    const size_t mark = h.PeerLogMark();
    h.Notify(row.joinButton, L"click");
    ASSERT_TRUE(h.WaitPeerLog("JOIN user=10001 master=10004 group=2", mark));
    EXPECT_TRUE(h.WaitTip(L"您成功发送请求加入消息，请耐心等待族长通过！"));
    ASSERT_TRUE(h.FindRow(2, &row));
    EXPECT_FALSE(row.join || row.highlight) << "the hover state is cleared";
    EXPECT_FALSE(row.marker) << "not a member before the master agrees";
    ASSERT_TRUE(h.WaitPeerLog("join of 10001 to family 2", mark));
    ASSERT_TRUE(h.PumpUntil([&] { return !RowIds(h).empty() && RowIds(h).front() == 2 && h.Rows().front().marker; }));
    EXPECT_EQ(h.Store()->GetOwnGroupId(), 2);
    EXPECT_EQ(Markers(h), 1);
    EXPECT_FALSE(h.Control(L"ButtonUI_AddGroup")->IsVisible());
}

TEST_F(FamilyHarnessTest, JoinRefusalsShowTheirTips) {
    struct Case {
        uint32_t user, group;
        const wchar_t* tip;
    } cases[] = {
        {kNoFamilyUser, 6, L"该族人数已满,请加入其它家族"},   // 6: 逍遥派 takes one member
        {10003, 2, L"已经加入家族中"},                        // 2
        {10002, 2, L"已经创建了家族"},                        // 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        StartAs(c.user);
        FamilyHarness::Row row;
        ASSERT_TRUE(h.FindRow(c.group, &row));
        h.Notify(row.joinButton, L"click");
        EXPECT_TRUE(h.WaitTip(c.tip));
    }
}

TEST_F(FamilyHarnessTest, ARefusedJoinLeavesTheListAndAnAutoAgreeFamilyTakesTheUserAtOnce) {
    StartAs(kNoFamilyUser);
    ASSERT_TRUE(h.PeerCommand("delay 100"));
    ASSERT_TRUE(h.PeerCommand("agree off"));
    FamilyHarness::Row row;
    ASSERT_TRUE(h.FindRow(2, &row));
    const size_t mark = h.PeerLogMark();
    h.Notify(row.joinButton, L"click");
    ASSERT_TRUE(h.WaitPeerLog("join of 10001 to family 2 refused", mark));
    h.Pump(300);
    EXPECT_EQ(RowIds(h), kAreaFamilies);
    EXPECT_EQ(Markers(h), 0);
    EXPECT_EQ(h.Store()->GetOwnGroupId(), -1);
    EXPECT_TRUE(h.Control(L"ButtonUI_AddGroup")->IsVisible());
    ASSERT_TRUE(h.PeerCommand("agree on"));

    ASSERT_TRUE(h.FindRow(3, &row));   // 古墓派 agrees by itself
    h.Notify(row.joinButton, L"click");
    EXPECT_TRUE(h.WaitTip(L"您成功发送请求加入消息，请耐心等待族长通过！"));
    ASSERT_TRUE(h.PumpUntil([&] { return !RowIds(h).empty() && RowIds(h).front() == 3 && h.Rows().front().marker; }));
    EXPECT_EQ(Markers(h), 1);
}

// Answers the stand-in sends on its own: the codes beyond the tables and a failed login.
TEST_F(FamilyHarnessTest, UnknownCodesShowThemAndAFailedLoginChangesNothing) {
    StartAs(kNoFamilyUser);
    ExpectAreaRows();
    ASSERT_TRUE(h.PeerCommand("send 5 5"));
    EXPECT_TRUE(h.WaitTip(L"加入家族失败,code:5"));
    ASSERT_TRUE(h.PeerCommand("send 14 9"));
    EXPECT_TRUE(h.WaitTip(L"创建家族失败！ code:9"));
    const size_t logAt = h.FamilyLog().size();
    ASSERT_TRUE(h.PeerCommand("send 12 1"));
    EXPECT_TRUE(h.PumpUntil([&] { return h.FamilyLog().find("zqFamilyMain::OnLoginRes  fail code:1", logAt) != std::string::npos; }));
    EXPECT_EQ(RowIds(h), kAreaFamilies);
}

// Each row of the validator broken by the stand-in: the message is dropped with its log line and
// the list stays as it was; the module keeps working.
TEST_F(FamilyHarnessTest, BrokenRowsAreDroppedAndTouchNothing) {
    StartAs(10003);   // a member of family 1, so messages about the own family reach their handlers
    ASSERT_TRUE(h.PumpUntil([&] { return h.Rows().size() == kAreaFamilies.size() && h.Store()->GetMemberCount() == 7; }));
    const std::vector<uint32_t> before = RowIds(h);
    const std::vector<std::string> rows = {"2", "3", "4", "6", "7", "8", "9", "10", "11", "15", "16", "17",
                                           "20", "21", "23", "24", "25", "26", "27", "28", "vip"};
    for (const std::string& sub : rows) {
        SCOPED_TRACE("sub " + sub);
        const size_t logBefore = h.FamilyLog().size();
        ASSERT_TRUE(h.PeerCommand("break " + sub));
        ASSERT_TRUE(h.PeerCommand("send " + sub));
        const std::string line = sub == "2" ? "zqFamilyMain::OnGroupListRes  size err"
                               : sub == "vip" ? "dropped main:113 sub:1 "
                                              : "dropped main:16777264 sub:" + sub + " ";
        EXPECT_TRUE(h.PumpUntil([&] { return h.FamilyLog().find(line, logBefore) != std::string::npos; }));
        ASSERT_TRUE(h.PeerCommand("break off"));
        EXPECT_EQ(RowIds(h), before);
        EXPECT_EQ(h.Store()->GetMemberCount(), 7);
        EXPECT_EQ(Markers(h), 1);
    }
}

// Faults of the texts and of the stream: after each the module logs in again and shows the rows.
TEST_F(FamilyHarnessTest, TextAndStreamFaultsStillGiveTheRightRows) {
    StartAs(kNoFamilyUser);
    struct Case {
        const char* on;
        const char* off;
    } cases[] = {
        {"text unterminated", "text normal"}, {"text invalid", "text normal"}, {"text markup", "text normal"},
        {"cipher on", "cipher off"},          {"onebyte on", "onebyte off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        ASSERT_TRUE(h.PeerCommand(c.on));
        ASSERT_TRUE(h.Relogin()) << h.Error();
        ExpectAreaRows();
        if (std::string(c.on) == "text markup") {
            FamilyHarness::Row row;
            ASSERT_TRUE(h.FindRow(1, &row));
            // Shown as typed: the toolkit reads "<<" as a literal "<".
            EXPECT_EQ(row.nameText, L"<c #ffedb6><<c #ff0000>龙腾四海<</c></c>");
        }
        if (std::string(c.on) == "text invalid") {
            FamilyGroupRecord g;
            ASSERT_TRUE(h.Store()->GetGroup(1, g));
            EXPECT_LT(std::char_traits<char>::length(g.szGroupName), sizeof g.szGroupName);
        }
        ASSERT_TRUE(h.PeerCommand(c.off));
    }
    ASSERT_TRUE(h.Relogin());
    ExpectAreaRows();
}

TEST_F(FamilyHarnessTest, SilenceThenClosesAndRestartsAreFollowedByANewLogin) {
    StartAs(kNoFamilyUser);
    // A server that answers nothing: no rows, no hang; the module still ticks and pumps.
    ASSERT_TRUE(h.PeerCommand("silence on"));
    ASSERT_TRUE(h.Relogin());
    h.Pump(500);
    EXPECT_TRUE(h.Rows().empty());
    ASSERT_TRUE(h.PeerCommand("silence off"));
    ASSERT_TRUE(h.Relogin(true));   // a reset this time
    ExpectAreaRows();

    // Closes after the answer to a given request (list, login, conditions), orderly and reset:
    // the module reconnects at its next tick.
    for (const char* close : {"close-after 1", "close-after 12 reset", "close-after 8 reset"}) {
        SCOPED_TRACE(close);
        ASSERT_TRUE(h.PeerCommand(close));
        const int starts = h.TimerStarts(TIMER_FAMILY_RECONNECT);
        ASSERT_TRUE(h.Relogin());   // its own close starts the timer once, the stand-in's close again
        ASSERT_TRUE(h.PumpUntil([&] { return h.TimerStarts(TIMER_FAMILY_RECONNECT) > starts + 1; }));
        EXPECT_TRUE(h.TimerRunning(TIMER_FAMILY_RECONNECT));
        ASSERT_TRUE(h.PeerCommand("close-after off"));
        const size_t again = h.PeerLogMark();
        h.Tick(TIMER_FAMILY_RECONNECT);
        ASSERT_TRUE(h.WaitPeerLog("LOGIN user=10001", again));
        ExpectAreaRows();
    }

    // A restart on the same port after a delay: the attempt at the first tick finds nobody
    // listening; the next one, 20 ticks later, logs in again.
    const size_t mark = h.PeerLogMark();
    const int starts = h.TimerStarts(TIMER_FAMILY_RECONNECT);
    ASSERT_TRUE(h.PeerCommand("restart 1500"));
    ASSERT_TRUE(h.PumpUntil([&] { return h.TimerStarts(TIMER_FAMILY_RECONNECT) > starts; }));
    h.Tick(TIMER_FAMILY_RECONNECT);
    ASSERT_TRUE(h.WaitPeerLog("listening again", mark, 5000));
    h.Pump(300);   // the failed connect is reported meanwhile
    h.Tick(TIMER_FAMILY_RECONNECT, 18);
    h.Pump(300);
    const std::vector<std::string> log = h.PeerLog();
    EXPECT_EQ(std::count_if(log.begin() + long(mark), log.end(),
                            [](const std::string& l) { return l.find("connect #") == 0; }), 0)
        << "one attempt per 20 ticks, also while the attempts fail";
    h.Tick(TIMER_FAMILY_RECONNECT, 2);   // the 20th closes the attempt, the 21st connects again
    ASSERT_TRUE(h.WaitPeerLog("LOGIN user=10001", mark));
    ExpectAreaRows();

    // The same once after an answer.
    const size_t mark2 = h.PeerLogMark();
    ASSERT_TRUE(h.PeerCommand("restart-after 1 200"));
    const int starts2 = h.TimerStarts(TIMER_FAMILY_RECONNECT);
    ASSERT_TRUE(h.Relogin());
    ASSERT_TRUE(h.WaitPeerLog("listening again", mark2));
    ASSERT_TRUE(h.PumpUntil([&] { return h.TimerStarts(TIMER_FAMILY_RECONNECT) > starts2 + 1; }));
    const size_t again = h.PeerLogMark();
    h.Tick(TIMER_FAMILY_RECONNECT);
    ASSERT_TRUE(h.WaitPeerLog("LOGIN user=10001", again));
    ExpectAreaRows();
}

}  // namespace
