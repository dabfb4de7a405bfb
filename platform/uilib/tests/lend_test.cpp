// Controls lent to another manager's tree and given back, as a submenu borrows its parent
// element's items: names, hover, focus and timers follow the control, and either manager
// may go first.
#include "TestUtil.h"

using namespace DuiLib;

namespace {

struct Recorder : INotifyUI {
    void Notify(TNotifyUI& msg) override { types.push_back(msg.sType ? msg.sType : L""); }
    std::vector<std::wstring> types;
};

}  // namespace

TEST(LentControls, MoveIntoAnotherManagersListAndBack) {
    CPaintManagerUI home;
    CDialogBuilder b;
    CControlUI* root = b.Create(L"<VerticalLayout><HorizontalLayout name=\"owner\">"
                                L"<Button name=\"item\" height=\"20\"/></HorizontalLayout></VerticalLayout>",
                                (UINT)0, nullptr, &home);
    ASSERT_NE(root, nullptr);
    home.AttachDialog(root);
    home.SetClientSizeForTest(200, 100);
    auto* owner = static_cast<CContainerUI*>(home.FindControl(L"owner"));
    CControlUI* item = home.FindControl(L"item");
    ASSERT_TRUE(owner && item);
    home.SetTestHover(item, UITest::Center(item));
    home.SetTimer(item, 7, 1000);
    ASSERT_EQ(home.GetEventHover(), item);

    {
        CPaintManagerUI away;
        auto* list = new CListUI;
        list->SetAutoDestroy(false);
        away.AttachDialog(list);
        away.SetClientSizeForTest(100, 100);
        Recorder awayNotes;
        away.AddNotifier(&awayNotes);

        // The owner keeps the item in its own list; the list borrows it.
        ASSERT_TRUE(list->Add(item));
        EXPECT_EQ(item->GetManager(), &away);
        EXPECT_EQ(item->GetParent(), list);
        EXPECT_EQ(home.FindControl(L"item"), nullptr);
        EXPECT_EQ(away.FindControl(L"item"), item);
        EXPECT_EQ(home.GetEventHover(), nullptr);
        EXPECT_EQ(home.GetTimerWin32Id(item, 7), 0u);
        EXPECT_FALSE(home.IsValidControl(item));
        EXPECT_TRUE(away.IsValidControl(item));
        away.SendNotify(item, L"click");
        EXPECT_EQ(awayNotes.types, (std::vector<std::wstring>{L"click"}));

        // Back home: the list lets go without deleting it, the owner takes it again.
        list->RemoveAll();
        EXPECT_EQ(item->GetManager(), nullptr);
        item->SetManager(&home, owner, false);
        EXPECT_EQ(away.FindControl(L"item"), nullptr);
    }
    // The borrowing manager is gone; the item lives on in its own tree.
    EXPECT_EQ(home.FindControl(L"item"), item);
    EXPECT_TRUE(home.IsValidControl(item));
    EXPECT_EQ(owner->GetItemAt(0), item);
    Recorder homeNotes;
    home.AddNotifier(&homeNotes);
    home.SendNotify(item, L"click");
    EXPECT_EQ(homeNotes.types, (std::vector<std::wstring>{L"click"}));
    home.RemoveNotifier(&homeNotes);
}

// A borrowing manager destroyed while it still holds the item: the item forgets it, and the
// owner can take it back.
TEST(LentControls, TheBorrowerMayDieFirst) {
    CPaintManagerUI home;
    auto* owner = new CVerticalLayoutUI;
    auto* item = new CButtonUI;
    item->SetName(L"item");
    owner->Add(item);
    home.AttachDialog(owner);
    {
        CPaintManagerUI away;
        auto* list = new CListUI;
        list->SetAutoDestroy(false);
        away.AttachDialog(list);
        list->Add(item);
        ASSERT_EQ(item->GetManager(), &away);
    }
    EXPECT_EQ(item->GetManager(), nullptr);
    item->SetManager(&home, owner, false);
    EXPECT_EQ(home.FindControl(L"item"), item);
}
