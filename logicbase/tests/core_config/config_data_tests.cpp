// The configuration singleton: record layouts, grades, area filters, server time, listeners.
#include <windows.h>

#include <gtest/gtest.h>

#include "ProgramFolder.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "logicbase/SkinObserver.h"
#include "logicbase/XConfigData.h"

namespace {

// Every test starts from the singleton as it was made and leaves it so (copy and assignment
// copy every member).
class ConfigData : public ::testing::Test {
protected:
    void SetUp() override { saved = new XConfigData(*XConfigData::Inst()); }
    void TearDown() override {
        *XConfigData::Inst() = *saved;
        delete saved;
        DeleteFileA(FilterFile().c_str());
    }
    static std::string FilterFile() { return ProgramFolder() + "\\FilterFunction.xml"; }
    static void WriteFilter(const char* xml) {
        std::ofstream out(FilterFile(), std::ios::binary | std::ios::trunc);
        out << xml;
    }
    XConfigData* cfg() { return XConfigData::Inst(); }
    XConfigData* saved = nullptr;
};

size_t At(const void* base, const void* field) {
    return static_cast<const char*>(field) - static_cast<const char*>(base);
}

TEST_F(ConfigData, UserRecordKeepsItsDetailOffsetsAndStartValues) {
    SUserDetailInfo* u = cfg()->GetUserDetailInfo();
    EXPECT_EQ(At(u, u->szGameLoginText), 1240u);
    EXPECT_EQ(At(u, u->szPassWordTip), 1290u);
    EXPECT_EQ(At(u, u->szText1351), 1351u);
    EXPECT_EQ(At(u, u->szWebLoginToken), 1412u);
    EXPECT_EQ(At(u, &u->listA), 1540u);
    EXPECT_EQ(At(u, &u->listB), 1556u);
    EXPECT_EQ(At(u, &u->listC), 1572u);
    EXPECT_EQ(u->nInfo864, 255);
    EXPECT_EQ(u->nInfo868, 255);
    EXPECT_EQ(u->nMatchID, -1);
    EXPECT_EQ(u->nInfo1216, -1);
    EXPECT_EQ(u->dwUserID, 0);
    EXPECT_EQ(u->nVipLevel, 0);
    EXPECT_EQ(u->szNickName[0], L'\0');
    EXPECT_EQ(cfg()->GetencryptionType(), 2);
    EXPECT_EQ(cfg()->GetServerMsg()->nFamilyServerPort, 0);

    // The lists travel with copies of the record.
    u->listB.items.push_back(9);
    SUserDetailInfo copy = *u;
    EXPECT_EQ(copy.listB.items.size(), 1u);
}

TEST_F(ConfigData, CentreRecordIsStoredWithEveryTextTerminated) {
    CCenterHead::Message msg;
    std::memset(&msg, 'x', sizeof(msg));  // no terminator anywhere
    msg.nEncryptionType = 5;
    msg.nFamilyServerPort = 8123;
    cfg()->SetCenterSrvMsg(&msg);
    EXPECT_EQ(cfg()->GetencryptionType(), 5);
    EXPECT_EQ(cfg()->GetServerMsg()->nFamilyServerPort, 8123);
    EXPECT_EQ(std::strlen(cfg()->GetHomePage()), 49u);
    EXPECT_EQ(std::strlen(cfg()->GetKWTBHomePage()), 49u);
    EXPECT_EQ(std::strlen(cfg()->GetTanChuAddr()), 49u);
    EXPECT_EQ(std::strlen(cfg()->GetGameResVersion()), 49u);
    EXPECT_EQ(std::strlen(cfg()->GetServerMsg()->szFamilyServerIP), 19u);
    EXPECT_EQ(std::strlen(cfg()->GetServerMsg()->szZServerIP), 19u);

    std::strcpy(msg.szHomePage, "http://home.example/");
    cfg()->SetCenterSrvMsg(&msg);
    EXPECT_STREQ(cfg()->GetHomePage(), "http://home.example/");
    cfg()->SetCenterSrvMsg(nullptr);
    EXPECT_STREQ(cfg()->GetHomePage(), "http://home.example/");
}

TEST_F(ConfigData, GradesMergeByKeyAndAnswerLevelQueries) {
    auto grade = [](int key, int low, int high) {
        MSG_LEVEL_RELATE_GRADE_ITEM g;
        std::memset(&g, 0, sizeof(g));
        g.nGradeKey = key;
        g.nMinLevel = low;
        g.nMaxLevel = high;
        return g;
    };
    cfg()->ClearGradeRelateList();
    MSG_LEVEL_RELATE_GRADE_ITEM out = grade(99, 0, 0);
    EXPECT_FALSE(cfg()->GetGradeInfoByLevel(5, out));
    EXPECT_EQ(out.nGradeKey, 99);

    cfg()->AddGradeRelateList({grade(2, 11, 20), grade(1, 1, 10)});
    ASSERT_EQ(cfg()->GetGradeRelateList()->size(), 2u);
    EXPECT_EQ((*cfg()->GetGradeRelateList())[0].nGradeKey, 1);
    EXPECT_EQ((*cfg()->GetGradeRelateList())[1].nGradeKey, 2);

    struct Case { int level; bool same; bool sameOk; int sameKey; bool next; bool nextOk; int nextKey; };
    const Case cases[] = {
        {10, true, true, 1, true, true, 2},
        {1, true, true, 1, true, true, 2},
        {15, true, true, 2, true, false, 0},
        {0, true, false, 0, true, false, 0},
        {21, true, false, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        MSG_LEVEL_RELATE_GRADE_ITEM g = grade(-7, 0, 0);
        EXPECT_EQ(cfg()->GetGradeInfoByLevel(c.level, g), c.sameOk) << c.level;
        EXPECT_EQ(g.nGradeKey, c.sameOk ? c.sameKey : -7) << c.level;
        g = grade(-7, 0, 0);
        EXPECT_EQ(cfg()->GetNextGradeInfoByLevel(c.level, g), c.nextOk) << c.level;
        EXPECT_EQ(g.nGradeKey, c.nextOk ? c.nextKey : -7) << c.level;
    }

    cfg()->AddGradeRelateList({grade(2, 11, 25)});
    ASSERT_EQ(cfg()->GetGradeRelateList()->size(), 2u);
    MSG_LEVEL_RELATE_GRADE_ITEM g = grade(0, 0, 0);
    EXPECT_TRUE(cfg()->GetGradeInfoByLevel(25, g));
    EXPECT_EQ(g.nGradeKey, 2);
}

TEST_F(ConfigData, AreaFiltersFromTheFile) {
    // Area names are ANSI (code page 936) in the file, as the product writes it.
    WriteFilter(
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
        "<config>\n"
        "  <Item AreaName=\"广东\"><FilterGame GameID=\"10\"/><FilterGame/>"
        "<FilterGame GameID=\"11\"/><FilterKind Type=\"3\"/></Item>\n"
        "  <Item AreaName=\"\"><FilterGame GameID=\"77\"/></Item>\n"
        "  <Item><FilterGame GameID=\"500\"/></Item>\n"
        "  <Item AreaName=\"北京\"><FilterGame GameID=\"600\"/></Item>\n"
        "</config>\n");

    // With no area name every query is false, loaded or not.
    cfg()->LoadFilterFunctionFile();
    EXPECT_FALSE(cfg()->IsHasGetMyAddrName());
    EXPECT_FALSE(cfg()->IsFilterDataReady());
    EXPECT_FALSE(cfg()->IsFilterGameID(10));
    EXPECT_FALSE(cfg()->IsFilterGameID(77));

    cfg()->SetMyAreaAddrName(L"广东省深圳市");
    EXPECT_TRUE(cfg()->IsFilterDataReady());
    struct Case { int game; bool filtered; };
    const Case cases[] = {
        {10, true}, {11, true},   // the element without GameID is skipped, the next still counts
        {77, true},               // an empty area name matches every area
        {500, false},             // the item without AreaName ends the list...
        {600, false},             // ...and drops every item after it
        {12, false},
    };
    for (const Case& c : cases) EXPECT_EQ(cfg()->IsFilterGameID(c.game), c.filtered) << c.game;
    EXPECT_TRUE(cfg()->IsFilterFunType(static_cast<enFilterFunType>(3)));
    EXPECT_FALSE(cfg()->IsFilterFunType(static_cast<enFilterFunType>(10)));

    cfg()->SetMyAreaAddrName(L"北京");
    EXPECT_FALSE(cfg()->IsFilterGameID(10));
    EXPECT_TRUE(cfg()->IsFilterGameID(77));
}

TEST_F(ConfigData, MalformedOrForeignFilterFilesLeaveTheListAsItWas) {
    cfg()->SetMyAreaAddrName(L"广东");
    std::vector<std::string> refused = {
        "<config><Item AreaName=\"\"><FilterGame GameID=\"1\"/></Item>",       // unclosed
        "<other><Item AreaName=\"\"><FilterGame GameID=\"1\"/></Item></other>",  // wrong root
        "<config><item AreaName=\"\"><FilterGame GameID=\"1\"/></item></config>",  // case matters
        "",
    };
    // Nested far deeper than the schema: refused whole instead of overflowing the parser's stack.
    std::string deep = "<config><Item AreaName=\"\"><FilterGame GameID=\"1\"/>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    refused.push_back(deep);
    for (const std::string& xml : refused) {
        WriteFilter(xml.c_str());
        cfg()->LoadFilterFunctionFile();
        EXPECT_FALSE(cfg()->IsFilterDataReady()) << xml.substr(0, 80);
        EXPECT_FALSE(cfg()->IsFilterGameID(1)) << xml.substr(0, 80);
    }
    DeleteFileA(FilterFile().c_str());
    cfg()->LoadFilterFunctionFile();
    EXPECT_FALSE(cfg()->IsFilterDataReady());
}

TEST_F(ConfigData, ServerTimeFollowsTheServerClock) {
    const int64_t now = _time64(nullptr);
    for (int64_t server : {now - 3600, now + 7200, now}) {
        cfg()->SetSrvTime(server);
        const int64_t got = cfg()->GetSrvTime();
        EXPECT_GE(got, server);
        EXPECT_LE(got, server + 1);
    }
}

TEST_F(ConfigData, RoomsAreBorrowedPointers) {
    auto* a = reinterpret_cast<SGameTreeItem*>(0x10);
    auto* b = reinterpret_cast<SGameTreeItem*>(0x20);
    EXPECT_TRUE(cfg()->IsEmptyRoom());
    EXPECT_FALSE(cfg()->IsCurRoom(nullptr));
    EXPECT_FALSE(cfg()->IsCurRoom(a));
    cfg()->SetSelect(a);
    cfg()->SetCurRoom(cfg()->GetSelect());
    cfg()->SetNetCutRoom(b);
    EXPECT_TRUE(cfg()->IsCurRoom(a));
    EXPECT_FALSE(cfg()->IsCurRoom(b));
    EXPECT_FALSE(cfg()->IsEmptyRoom());
    cfg()->InitGameListItem();
    EXPECT_EQ(cfg()->GetSelect(), nullptr);
    EXPECT_EQ(cfg()->GetNetCutRoom(), nullptr);
    EXPECT_TRUE(cfg()->IsEmptyRoom());
}

struct Listener : IBroadCallBackMsgNotify {
    std::vector<std::string>* calls = nullptr;
    std::string name;
    Listener* addOnCall = nullptr;  // registers this one while it is being called
    void OnBroadCallBackMsg(enMsgNotifyType type, unsigned int wParam, long lParam) override {
        calls->push_back(name + ":" + std::to_string(static_cast<int>(type)) + ":" +
                         std::to_string(wParam) + ":" + std::to_string(lParam));
        if (addOnCall) {
            XConfigData::Inst()->AddMsgNotify(type, addOnCall);
            addOnCall = nullptr;
        }
    }
};

TEST_F(ConfigData, NotificationsReachEveryListenerOfTheirTypeInOrder) {
    std::vector<std::string> calls;
    Listener a, b, late;
    a.calls = b.calls = late.calls = &calls;
    a.name = "a";
    b.name = "b";
    late.name = "late";
    const auto t1 = static_cast<enMsgNotifyType>(101), t2 = static_cast<enMsgNotifyType>(102);
    cfg()->BroadCastNotifyMsg(t1, 1, 2);  // no listener: nothing
    cfg()->AddMsgNotify(t1, &a);
    cfg()->AddMsgNotify(t1, &b);
    cfg()->AddMsgNotify(t1, &a);
    cfg()->AddMsgNotify(t2, &b);
    // A listener that registers another one while it runs: the new one hears the next message.
    for (int i = 0; i < 40; ++i) cfg()->AddMsgNotify(static_cast<enMsgNotifyType>(103), &b);
    a.addOnCall = &late;
    cfg()->BroadCastNotifyMsg(t1, 7, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:101:7:-1", "b:101:7:-1", "a:101:7:-1"}));
    calls.clear();
    cfg()->BroadCastNotifyMsg(t1, 8, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:101:8:0", "b:101:8:0", "a:101:8:0", "late:101:8:0"}));
    calls.clear();
    cfg()->BroadCastNotifyMsg(t2, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:102:0:0"}));
}

TEST_F(ConfigData, MoneyNamesComeFromHallSetting) {
    const std::string folder = ProgramFolder() + "\\config";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "\\HallSetting.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "[hallsetting]\r\nMoney=金币\r\nVirtualMoney=银子\r\nLevelName=等级\r\nProductName=游戏大厅\r\n";
    }
    cfg()->LoadMoneyType();
    const MoneyType* m = cfg()->GetMoneyType();
    EXPECT_EQ(m->strMoney, L"金币");
    EXPECT_EQ(m->strVirtualMoney, L"银子");
    EXPECT_EQ(m->strContestMoney, L"");
    EXPECT_EQ(m->strExchangeBill, L"");
    EXPECT_EQ(m->strLevelName, L"等级");
    EXPECT_EQ(m->strProductName, "游戏大厅");
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
