// What a change asks to repaint: the part of the window the changed control shows (a list
// filled row by row repaints the list, not the whole window), and again after each paint.
#include "TestUtil.h"

using namespace DuiLib;
using uitest::TestWindow;

namespace {

struct Repaint : ::testing::Test {
    TestWindow* w = nullptr;
    void SetUp() override {
        w = new TestWindow(
            L"<HorizontalLayout><Label name=\"side\" width=\"100\" text=\"side\"/>"
            L"<DeskList name=\"list\" vscrollbar=\"true\"/></HorizontalLayout>");
        ASSERT_NE(w->Create(NULL, L"repaint", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), (HWND)NULL);
        ::UpdateWindow(w->GetHWND());
        ASSERT_TRUE(Due().left == Due().right);   // nothing waits
    }
    void TearDown() override {
        ::DestroyWindow(w->GetHWND());
        delete w;
    }
    RECT Due() {
        RECT rc = {};
        ::GetUpdateRect(w->GetHWND(), &rc, FALSE);
        return rc;
    }
    DeskListUI* List() { return static_cast<DeskListUI*>(w->m_pm.FindControl(L"list")); }
};

CControlUI* Row() {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(30);
    row->Add(new CLabelUI);
    return row;
}

TEST_F(Repaint, RowsAddedRepaintTheListOnly) {
    for (int i = 0; i < 50; ++i) List()->Add(Row());
    const RECT list = List()->GetPos();
    const RECT due = Due();
    EXPECT_EQ(due.left, list.left);
    EXPECT_EQ(due.top, list.top);
    EXPECT_EQ(due.right, list.right);
    EXPECT_EQ(due.bottom, list.bottom);
}

TEST_F(Repaint, APartPaintedIsInvalidatedAgainByTheNextChange) {
    CControlUI* row = Row();
    List()->Add(row);
    ::UpdateWindow(w->GetHWND());   // its layout places (and invalidates) the row, then paints it
    EXPECT_TRUE(Due().left == Due().right);
    // A change inside the part the last paint drew must wait for a paint again.
    static_cast<CContainerUI*>(row)->GetItemAt(0)->SetText(L"changed");
    const RECT due = Due(), shown = row->GetPos();
    EXPECT_FALSE(due.left == due.right);
    EXPECT_LE(due.top, shown.top);
    EXPECT_GE(due.bottom, shown.bottom);
    ::UpdateWindow(w->GetHWND());
    List()->Add(Row());
    EXPECT_FALSE(Due().left == Due().right);
}

}  // namespace
