// The desk list's virtual mode: rows are shells of their height until they come into view, and
// callers see the whole list (count, order, scroll range, hit tests) as if every row were made.
#include "TestUtil.h"

#include <map>

using namespace DuiLib;
using uitest::TestWindow;

namespace {

constexpr int kRows = 500;
constexpr int kRowHeight = 30;

// The content of a row: an option (one selection across the list) and a button carrying the
// row's tag.
void FillRow(CContainerUI* row) {
    auto* option = new COptionUI;
    option->SetName(L"pick");
    option->SetGroup(L"rows");
    option->SetFixedWidth(40);
    row->Add(option);
    auto* button = new CButtonUI;
    button->SetName(L"open");
    button->SetTag(row->GetTag());
    row->Add(button);
}

CContainerUI* Shell(int tag) {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(kRowHeight);
    row->SetTag((UINT_PTR)tag);
    return row;
}

struct VirtualList : ::testing::Test, INotifyUI {
    TestWindow* w = nullptr;
    DeskListUI* list = nullptr;
    std::map<int, int> made;          // tag -> times made
    std::vector<int> clicked;         // tags of the rows whose button was clicked

    void SetUp() override {
        w = new TestWindow(L"<VerticalLayout><DeskList name=\"list\" vscrollbar=\"true\"/></VerticalLayout>");
        ASSERT_NE(w->Create(NULL, L"virtual", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 300), (HWND)NULL);
        w->m_pm.AddNotifier(this);
        list = static_cast<DeskListUI*>(w->m_pm.FindControl(L"list"));
        list->SetVirtual(true);
        list->OnMakeRow += MakeDelegate(this, &VirtualList::OnMakeRow);
        for (int i = 0; i < kRows; ++i) list->Add(Shell(i));
        w->m_pm.UpdateLayout();
    }
    void TearDown() override {
        ::DestroyWindow(w->GetHWND());
        delete w;
    }
    bool OnMakeRow(void* param) {
        auto* row = static_cast<CContainerUI*>(static_cast<CControlUI*>(param)->GetInterface(L"Container"));
        ++made[(int)row->GetTag()];
        FillRow(row);
        return true;
    }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType && wcscmp(msg.sType, L"click") == 0 && msg.pSender->GetName() == L"open")
            clicked.push_back((int)msg.pSender->GetTag());
    }
    int MadeCount() const {
        int n = 0;
        for (int i = 0; i < list->GetCount(); ++i) n += list->IsRowMade(list->GetItemAt(i)) ? 1 : 0;
        return n;
    }
    void Click(int x, int y) {
        ::SendMessage(w->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        ::SendMessage(w->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessage(w->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        UITest::PumpAsync(&w->m_pm);
    }
    COptionUI* PickOf(int index) {
        auto* row = static_cast<CContainerUI*>(list->GetItemAt(index)->GetInterface(L"Container"));
        return row->GetCount() ? static_cast<COptionUI*>(row->GetItemAt(0)->GetInterface(L"Option")) : nullptr;
    }
};

TEST_F(VirtualList, ScrollRangeAndCountAreThoseOfTheWholeList) {
    // The same rows made at once, in a list of the same size.
    TestWindow full(L"<VerticalLayout><DeskList name=\"list\" vscrollbar=\"true\"/></VerticalLayout>");
    ASSERT_NE(full.Create(NULL, L"full", WS_POPUP, 0, 0, 0, 200, 300), (HWND)NULL);
    auto* fullList = static_cast<DeskListUI*>(full.m_pm.FindControl(L"list"));
    for (int i = 0; i < kRows; ++i) {
        CContainerUI* row = Shell(i);
        FillRow(row);
        fullList->Add(row);
    }
    full.m_pm.UpdateLayout();

    EXPECT_EQ(list->GetCount(), kRows);
    EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollRange(), fullList->GetVerticalScrollBar()->GetScrollRange());
    EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollRange(), kRows * kRowHeight - 300);
    // Only what the 300-pixel view shows was made, each row once.
    EXPECT_EQ(MadeCount(), 300 / kRowHeight);
    EXPECT_TRUE(list->IsRowMade(list->GetItemAt(0)));
    EXPECT_FALSE(list->IsRowMade(list->GetItemAt(10)));
    for (const auto& m : made) EXPECT_EQ(m.second, 1) << "row " << m.first;
    list->EndDown();
    fullList->EndDown();
    EXPECT_EQ(list->GetScrollPos().cy, fullList->GetScrollPos().cy);
    ::DestroyWindow(full.GetHWND());
}

TEST_F(VirtualList, RowsAreMadeAsTheyScrollIntoViewAndOnlyOnce) {
    list->SetScrollPos(SIZE{0, kRowHeight * 250 + 10});   // rows 250..260 in view
    EXPECT_TRUE(list->IsRowMade(list->GetItemAt(250)));
    EXPECT_TRUE(list->IsRowMade(list->GetItemAt(260)));
    EXPECT_FALSE(list->IsRowMade(list->GetItemAt(249)));
    EXPECT_FALSE(list->IsRowMade(list->GetItemAt(261)));
    EXPECT_EQ(MadeCount(), 10 + 11);
    // Painted rows are the made ones, in their places.
    HBITMAP bmp = UITest::Render(&w->m_pm, 200, 300);
    ::DeleteObject(bmp);
    RECT shown = list->GetItemAt(251)->GetPos();
    EXPECT_EQ(shown.top, 20);
    list->HomeUp();
    list->SetScrollPos(SIZE{0, kRowHeight * 250 + 10});
    for (const auto& m : made) EXPECT_EQ(m.second, 1) << "row " << m.first;
    // A row asked for by its caller is made at once; one removed before it was made never is.
    EXPECT_TRUE(list->MakeRow(list->GetItemAt(400)));
    EXPECT_EQ(made[400], 1);
    CControlUI* gone = list->GetItemAt(450);
    list->RemoveAt(450);
    EXPECT_FALSE(list->MakeRow(gone));
    list->SetScrollPos(SIZE{0, kRowHeight * 445});
    EXPECT_EQ(made.count(450), 0u);
    EXPECT_EQ(made[451], 1);   // now at index 450, in view
    EXPECT_EQ(list->GetCount(), kRows - 1);
}

TEST_F(VirtualList, AClickReachesARowMadeLate) {
    list->SetScrollPos(SIZE{0, kRowHeight * 400});
    ASSERT_EQ(made.count(400), 1u);
    Click(120, 15);   // the button of row 400, right of its option
    Click(120, 45);
    EXPECT_EQ(clicked, (std::vector<int>{400, 401}));
}

TEST_F(VirtualList, ASelectionOutlivesScrollingAndMovesWithItsRow) {
    Click(20, 45);   // row 1's option
    ASSERT_TRUE(PickOf(1));
    EXPECT_TRUE(PickOf(1)->IsSelected());
    CControlUI* row1 = list->GetItemAt(1);
    list->EndDown();
    Click(20, 285);   // the last row's option takes the selection of the group
    EXPECT_TRUE(PickOf(kRows - 1)->IsSelected());
    EXPECT_FALSE(PickOf(1)->IsSelected());
    PickOf(1)->Selected(true);
    list->HomeUp();
    EXPECT_EQ(list->GetItemAt(1), row1);   // the same row, not made again
    EXPECT_TRUE(PickOf(1)->IsSelected());
    EXPECT_EQ(made[1], 1);
    // A row not made yet moved to the top is made when laid out there.
    CControlUI* distant = list->GetItemAt(300);
    ASSERT_FALSE(list->IsRowMade(distant));
    list->SetItemIndex(distant, 0);
    w->m_pm.UpdateLayout();
    EXPECT_TRUE(list->IsRowMade(distant));
    EXPECT_EQ(list->GetItemIndex(distant), 0);
    Click(120, 15);
    EXPECT_EQ(clicked, (std::vector<int>{300}));
}

}  // namespace
