// The member panel on a member list that counts its row moves: after any change the rows are
// in the panel's order, and only the rows that have to move do.
#include <cstring>
#include <random>

#include "GroupTestSupport.h"
#include "family/protocol/FamilyValidator.h"

using namespace DuiLib;
using namespace grouptest;

namespace {

constexpr uint32_t kGroup = 41;
constexpr uint32_t kMaster = 9001;

// The member list of the chat window, counting how often a row is moved.
class CountingDeskList : public DeskListUI {
public:
    int moves = 0;
    bool SetItemIndex(CControlUI* control, int index) override {
        ++moves;
        return DeskListUI::SetItemIndex(control, index);
    }
};

class CountingBuilder : public IDialogBuilderCallback {
public:
    CountingDeskList* list = nullptr;
    CControlUI* CreateControl(LPCTSTR cls) override {
        if (wcscmp(cls, L"CountingDeskList") != 0) return nullptr;
        list = new CountingDeskList;
        return list;
    }
};

class CountingPanel : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSeams();
        CDialogBuilder builder;
        CControlUI* root = builder.Create(
            L"<VerticalLayout width=\"180\"><CountingDeskList name=\"DeskListUI_UserList\" vscrollbar=\"true\" />"
            L"</VerticalLayout>",
            static_cast<UINT>(0), &callback, &pm);
        ASSERT_TRUE(root && callback.list);
        pm.AttachDialog(root);
        pm.SetClientSizeForTest(200, 600);
        store = std::make_unique<FamilyDataStore>(ProgramDir() + L"GroupReview.ini", "", nullptr);
        panel = std::make_unique<zqChatGroupLogic>(&main, nullptr, store.get());
        panel->Init(&host, &pm);
    }
    void Deliver(Message m) {
        if (IsFamilyMessageValid(m.head(), m.body())) panel->OnFamilyMessage(m.head(), m.body());
    }

    CPaintManagerUI pm;
    CountingBuilder callback;
    FakeMain main;
    FakeHost host;
    std::unique_ptr<FamilyDataStore> store;
    std::unique_ptr<zqChatGroupLogic> panel;
};

}  // namespace

// A member going offline or coming online moves his own row, not every row between his old
// place and his new one.
TEST_F(CountingPanel, OneMemberChangingPlaceMovesOneRow) {
    SetMe(kMaster);
    store->AddOrReplaceGroup(Group(kGroup, kMaster));
    std::vector<FamilyUserItem> items;
    constexpr uint32_t kCount = 2000;
    items.push_back(Member(kGroup, {kMaster, 1, 0, 0, ""}));
    for (uint32_t i = 1; i < kCount; ++i) items.push_back(Member(kGroup, {i, 1, 0, 0, ""}));
    store->MergeMembers(items);
    panel->RefreshMembers();
    std::vector<uint32_t> expected = {kMaster};
    for (uint32_t i = 1; i < kCount; ++i) expected.push_back(i);
    ASSERT_EQ(RowOrder(*panel), expected);

    callback.list->moves = 0;
    Deliver(Msg(FAMILY_SUB_ONLINE, BodyOf(FamilyOnline{1, 0})));   // the first member goes
    expected.erase(expected.begin() + 1);
    expected.push_back(1);
    EXPECT_EQ(RowOrder(*panel), expected);
    EXPECT_LE(callback.list->moves, 1);

    callback.list->moves = 0;
    Deliver(Msg(FAMILY_SUB_ONLINE, BodyOf(FamilyOnline{1, 1})));   // and comes back
    expected.pop_back();
    expected.insert(expected.begin() + 1, 1);
    EXPECT_EQ(RowOrder(*panel), expected);
    EXPECT_LE(callback.list->moves, 1);
}

// Whatever the rows' order before, after any change the list shows the panel's order.
TEST_F(CountingPanel, RowsEndInTheOrderAfterAnyMixOfChanges) {
    SetMe(kMaster);
    store->AddOrReplaceGroup(Group(kGroup, kMaster));
    std::mt19937 random(19);
    std::vector<FamilyUserItem> items;
    for (uint32_t i = 1; i <= 60; ++i) {
        items.push_back(Member(kGroup, {i, uint8_t(random() % 2), uint32_t(random() % 4), uint32_t(random() % 5 == 0), ""}));
    }
    items.push_back(Member(kGroup, {kMaster, 1, 0, 0, ""}));
    store->MergeMembers(items);
    panel->RefreshMembers();
    for (int round = 0; round < 200; ++round) {
        const uint32_t user = 1 + random() % 60;
        if (random() % 2) Deliver(Msg(FAMILY_SUB_ONLINE, BodyOf(FamilyOnline{user, uint8_t(random() % 2)})));
        else panel->OnVipChanged(user, random() % 4);
        std::vector<MemberSortKey> keys;
        for (const FamilyUserItem& m : store->GetMembers()) keys.push_back({m.userId, 0, m.pending, m.vipLevel, m.online});
        ASSERT_EQ(RowOrder(*panel), OrderMemberIds(keys, kMaster, kMaster)) << "round " << round;
    }
}

// A member list in parts: each part's new rows land among the rows already there, many of them
// side by side, and after every part the list shows the panel's order.
TEST_F(CountingPanel, MembersArrivingInPartsEndInTheOrderAfterEachPart) {
    SetMe(kMaster);
    store->AddOrReplaceGroup(Group(kGroup, kMaster));
    store->MergeMembers({Member(kGroup, {kMaster, 1, 0, 0, ""})});
    std::mt19937 random(7);
    for (uint32_t part = 0; part < 8; ++part) {
        std::vector<FamilyUserItem> items;
        for (uint32_t i = 1; i <= 40; ++i) {
            items.push_back(Member(kGroup, {part * 40 + i, uint8_t(random() % 2), uint32_t(random() % 3),
                                            uint32_t(random() % 7 == 0), ""}));
        }
        store->MergeMembers(items);
        panel->RefreshMembers();
        std::vector<MemberSortKey> keys;
        for (const FamilyUserItem& m : store->GetMembers()) keys.push_back({m.userId, 0, m.pending, m.vipLevel, m.online});
        ASSERT_EQ(RowOrder(*panel), OrderMemberIds(keys, kMaster, kMaster)) << "part " << part;
    }
}

// A member list in the server's order fills the panel with its rows made in the panel's order:
// no row is made in one place and then moved to another.
TEST_F(CountingPanel, AFreshListIsFilledInOrderWithoutMoves) {
    SetMe(kMaster);
    store->AddOrReplaceGroup(Group(kGroup, kMaster));
    std::mt19937 random(5);
    std::vector<FamilyUserItem> items;
    for (uint32_t i = 1; i <= 300; ++i) {
        items.push_back(Member(kGroup, {i, uint8_t(random() % 2), uint32_t(random() % 10), uint32_t(random() % 9 == 0), ""}));
    }
    items.push_back(Member(kGroup, {kMaster, 1, 0, 0, ""}));
    store->MergeMembers(items);
    panel->RefreshMembers();
    std::vector<MemberSortKey> keys;
    for (const FamilyUserItem& m : store->GetMembers()) keys.push_back({m.userId, 0, m.pending, m.vipLevel, m.online});
    EXPECT_EQ(RowOrder(*panel), OrderMemberIds(keys, kMaster, kMaster));
    EXPECT_EQ(callback.list->moves, 0);
}
