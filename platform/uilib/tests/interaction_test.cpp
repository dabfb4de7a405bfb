// Input through the window procedure and re-entrancy: wheel, scroll-bar drag, context menu,
// tooltips, hit tests in a scrolled list, windows closed and modal loops run from handlers.
#include "TestUtil.h"

using namespace DuiLib;
using uitest::TestWindow;

namespace {

// The row and its button carry the same tag, so a hit test yields the same row number whichever of
// the two it returns.
CControlUI* MakeRow(int i) {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(30);
    row->SetTag((UINT_PTR)i);
    auto* btn = new CButtonUI;
    btn->SetTag((UINT_PTR)i);
    btn->SetToolTip(L"家族成员");
    row->Add(btn);
    return row;
}

// Puts 200 rows of 30 pixels, 6000 in all, into a window 300 pixels high, so about ten rows show
// at a time. The layout is run in SetUp, so a test can hit-test and read positions at once.
struct ListWin : ::testing::Test {
    TestWindow* w = nullptr;
    DeskListUI* list = nullptr;
    void SetUp() override {
        w = new TestWindow(L"<VerticalLayout><DeskList name=\"list\" vscrollbar=\"true\"/></VerticalLayout>");
        ASSERT_NE(w->Create(NULL, L"list", WS_POPUP, 0, 0, 0, 200, 300), (HWND)NULL);
        list = static_cast<DeskListUI*>(w->m_pm.FindControl(L"list"));
        for (int i = 0; i < 200; ++i) list->Add(MakeRow(i));
        w->m_pm.UpdateLayout();
    }
    // The window handle is destroyed while its C++ object still exists; only then is the object
    // deleted.
    void TearDown() override {
        ::DestroyWindow(w->GetHWND());
        delete w;
    }
    // Takes client coordinates and returns the tag of the control found there, or -1 when there is
    // none.
    int RowAt(int x, int y) {
        CControlUI* c = w->m_pm.FindControl(POINT{x, y});
        return c ? (int)c->GetTag() : -1;
    }
};

TEST_F(ListWin, HitTestsFindTheRowShownAfterScrolling) {
    EXPECT_EQ(RowAt(50, 15), 0);
    // An offset of 3000 puts row 100 at the very top, so y = 15 falls in row 100 and y = 45 in row
    // 101.
    list->SetScrollPos(SIZE{0, 30 * 100});
    EXPECT_EQ(RowAt(50, 15), 100);
    EXPECT_EQ(RowAt(50, 45), 101);
    // At offset 1210 row 40 spans -10 to 20 and row 41 starts at 41 * 30 - 1210 = 20. The points
    // 15 and 25 lie on either side of that boundary.
    list->SetScrollPos(SIZE{0, 30 * 40 + 10});
    EXPECT_EQ(RowAt(50, 15), 40);
    EXPECT_EQ(RowAt(50, 25), 41);
    RECT shown = list->GetItemAt(41)->GetPos();
    EXPECT_EQ(shown.top, 20);
}

TEST_F(ListWin, RowsRemovedWhileTheListIsHiddenAreNotPaintedOrHitWhenShown) {
    // Scrolls to 5700, the far end. After 150 rows are gone only 1500 pixels of content remain, so
    // this offset points well past the last row and has to be corrected.
    list->SetScrollPos(SIZE{0, 30 * 190});
    list->SetVisible(false);
    for (int i = 0; i < 150; ++i) list->RemoveAt(list->GetCount() - 1);
    list->SetVisible(true);
    // Renders straight after the list is shown again, before the explicit layout below, so
    // painting itself has to cope with the removed rows.
    HBITMAP bmp = UITest::Render(&w->m_pm, 200, 300);
    EXPECT_NE(bmp, (HBITMAP)NULL);
    ::DeleteObject(bmp);
    w->m_pm.UpdateLayout();
    int row = RowAt(50, 15);
    // Rows were taken from the end, so the survivors are tagged 0 to 49; a higher number would
    // mean a removed row was hit.
    EXPECT_GE(row, 0);
    EXPECT_LT(row, 50);
    UITest::PumpMessages(20);
}

TEST_F(ListWin, WheelThroughTheWindowScrollsTheList) {
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the point
    // is converted first.
    POINT pt = {50, 50};
    ::ClientToScreen(w->GetHWND(), &pt);
    CScrollBarUI* sb = list->GetVerticalScrollBar();
    ::SendMessage(w->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(pt.x, pt.y));
    EXPECT_GT(sb->GetScrollPos(), 0);
    // The wheel back up is compared with this position rather than with zero, so the test does not
    // depend on the step size.
    int down = sb->GetScrollPos();
    ::SendMessage(w->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(pt.x, pt.y));
    EXPECT_LT(sb->GetScrollPos(), down);
}

TEST_F(ListWin, DraggingTheThumbScrollsProportionally) {
    CScrollBarUI* sb = list->GetVerticalScrollBar();
    RECT thumb = sb->GetThumbRect();
    // The drag starts at the centre of the thumb; only y changes afterwards, by 100 pixels.
    POINT start = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    HWND h = w->GetHWND();
    ::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(start.x, start.y));
    ::SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    ::SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y + 100));
    ::SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(start.x, start.y + 100));
    // The thumb can travel at most the 300 pixels of the window, so 100 pixels is at least a third
    // of the range. A quarter leaves room for rounding, and the second check shows the drag did
    // not run to the end.
    EXPECT_GT(sb->GetScrollPos(), sb->GetScrollRange() / 4);
    EXPECT_LT(sb->GetScrollPos(), sb->GetScrollRange());
    // Keyboard-free paging: a click on the rail below the thumb pages down.
    int before = sb->GetScrollPos();
    // The drag has moved the thumb, so its rectangle is read again.
    RECT t2 = sb->GetThumbRect();
    RECT b2 = sb->GetButton2Rect();
    // Aims halfway between the thumb and the lower arrow button. If no rail is left there, the
    // paging check is skipped.
    int y = (t2.bottom + b2.top) / 2;
    if (y > t2.bottom) {
        ::SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, y));
        ::SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(start.x, y));
        EXPECT_GT(sb->GetScrollPos(), before);
    }
}

TEST_F(ListWin, HoverShowsTheToolTipAndRemovingTheHoveredRowClearsIt) {
    POINT pt = {50, 15};
    HWND h = w->GetHWND();
    ::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(h, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    // WM_MOUSEHOVER was sent directly, so the tooltip is there without waiting for the system's
    // hover time.
    HWND tip = w->m_pm.GetTooltipWindow();
    ASSERT_NE(tip, (HWND)NULL);
    wchar_t text[64] = {};
    TOOLINFO ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = h;
    // The tooltip control finds a tool by the pair of hwnd and uId, and here both are the window
    // itself. Other values would leave the text empty.
    ti.uId = (UINT_PTR)h;
    ti.lpszText = text;
    ::SendMessage(tip, TTM_GETTEXT, 64, (LPARAM)&ti);
    EXPECT_STREQ(text, L"家族成员");
    CControlUI* hovered = w->m_pm.GetEventHover();
    ASSERT_NE(hovered, nullptr);
    // The hovered control belongs to this row, so removing the row must also clear the manager's
    // hover pointer, or the next mouse move would use it.
    list->Remove(list->GetItemAt(0));
    EXPECT_EQ(w->m_pm.GetEventHover(), nullptr);
    ::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y + 1));  // nothing stale is touched
    UITest::PumpMessages(20);
}

TEST(Reentrancy, RightClickThroughTheWindowGivesOneMenuNotification) {
    TestWindow w(L"<VerticalLayout><Option name=\"ButtonUI_MgrClickSelect\" height=\"30\" menu=\"true\"/></VerticalLayout>");
    ASSERT_NE(w.Create(NULL, L"m", WS_POPUP, 0, 0, 0, 200, 100), (HWND)NULL);
    CNotifyRecorder rec(&w.m_pm);
    // The button message takes client coordinates and WM_CONTEXTMENU takes screen coordinates, so
    // the same point is kept in both forms.
    POINT pt = UITest::Center(w.m_pm.FindControl(L"ButtonUI_MgrClickSelect"));
    POINT spt = pt;
    ::ClientToScreen(w.GetHWND(), &spt);
    ::SendMessage(w.GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(w.GetHWND(), WM_CONTEXTMENU, (WPARAM)w.GetHWND(), MAKELPARAM(spt.x, spt.y));
    // Both messages of a real right click were sent, yet they must add up to a single
    // notification. Its mouse point is in client coordinates, as the loop below checks.
    ASSERT_EQ(rec.Count(L"menu"), 1);
    for (auto& r : rec.m_log)
        if (r.sType == L"menu") {
            EXPECT_EQ(r.ptMouse.x, pt.x);
            EXPECT_EQ(r.ptMouse.y, pt.y);
        }
    ::DestroyWindow(w.GetHWND());
}

struct Closer {
    TestWindow* w;
    int clicks = 0;
    // Runs while the button-up message is still being dispatched. It hides the window, queues a
    // notification, closes the window and then pumps messages, so the destruction happens beneath
    // the handler's own callers.
    bool OnNotify(void* p) {
        TNotifyUI* m = static_cast<TNotifyUI*>(p);
        if (wcscmp(m->sType, L"click") != 0) return true;
        ++clicks;
        w->ShowWindow(false, false);  // hide first, as the message box does
        // The last argument asks for queued delivery, so "later" arrives from the message loop and
        // not inside this call.
        w->m_pm.SendNotify(m->pSender, L"later", 0, 0, true);
        w->Close(IDCANCEL);
        // A nested loop inside the handler: queued work still runs, nothing crashes.
        UITest::PumpMessages(20);
        return true;
    }
};

TEST(Reentrancy, AWindowClosedAndPumpedFromItsOwnClickHandler) {
    TestWindow* w = new TestWindow(L"<VerticalLayout><Button name=\"btn_close\" height=\"30\"/></VerticalLayout>");
    ASSERT_NE(w->Create(NULL, L"c", WS_POPUP, 0, 0, 0, 200, 100), (HWND)NULL);
    Closer c{w};
    CControlUI* btn = w->m_pm.FindControl(L"btn_close");
    btn->OnNotify += MakeDelegate(&c, &Closer::OnNotify);
    POINT pt = UITest::Center(btn);
    // The handle is copied now because the test still needs it after the window has been
    // destroyed, to ask IsWindow about it.
    HWND h = w->GetHWND();
    ::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));  // closes and destroys inside
    EXPECT_EQ(c.clicks, 1);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(w->m_closedWith, IDCANCEL);
    // The notification queued before Close must still have been delivered, although the window was
    // already on its way out.
    EXPECT_NE(std::find(w->m_notified.begin(), w->m_notified.end(), L"later"), w->m_notified.end());
    delete w;  // the manager (and its tree) die with the window object
}

// A row's button removes the row and then runs a modal loop (a message box, the save
// dialog): the row must outlive the handler and every dispatcher still on the stack.
struct RemoveThenModal {
    CContainerUI* list;
    CControlUI* row;
    bool rowDead = false;
    bool deadInsideHandler = false;
    int clicks = 0, later = 0;
    bool OnDestroy(void*) { rowDead = true; return true; }
    bool OnClick(void* p) {
        if (wcscmp(static_cast<TNotifyUI*>(p)->sType, L"click") != 0) return true;
        ++clicks;
        // The row holds the button whose click is being handled, so freeing it here would destroy
        // the sender in the middle of its own dispatch.
        list->Remove(row);
        UITest::PumpMessages(30);
        // Copies the flag at this moment. The row does die later, so rowDead alone could not tell
        // whether that happened too early.
        deadInsideHandler = rowDead;
        return true;
    }
    // Attached to the same event after OnClick, so it shows that the dispatcher can go on to the
    // next delegate once the row has been removed.
    bool After(void* p) {
        if (wcscmp(static_cast<TNotifyUI*>(p)->sType, L"click") == 0) ++later;
        return true;
    }
};

TEST(Reentrancy, ARowRemovedBeforeANestedLoopInItsButtonsHandlerDiesAfterTheDispatch) {
    TestWindow w(L"<VerticalLayout name=\"list\"><HorizontalLayout name=\"row\" height=\"30\">"
                 L"<Button name=\"ButtonUI_MgrCloseUser\"/></HorizontalLayout></VerticalLayout>");
    ASSERT_NE(w.Create(NULL, L"r", WS_POPUP, 0, 0, 0, 200, 100), (HWND)NULL);
    // Only the first two members are given; the flags and counters keep their defaults.
    RemoveThenModal h{static_cast<CContainerUI*>(w.m_pm.FindControl(L"list")), w.m_pm.FindControl(L"row")};
    h.row->OnDestroy += MakeDelegate(&h, &RemoveThenModal::OnDestroy);
    CControlUI* btn = w.m_pm.FindControl(L"ButtonUI_MgrCloseUser");
    btn->OnNotify += MakeDelegate(&h, &RemoveThenModal::OnClick);
    btn->OnNotify += MakeDelegate(&h, &RemoveThenModal::After);
    POINT pt = UITest::Center(btn);
    ::SendMessage(w.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(w.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(h.clicks, 1);
    EXPECT_FALSE(h.deadInsideHandler);
    EXPECT_EQ(h.later, 1);  // the next delegate ran on a live sender
    // The row is still alive even after the button-up message has returned, since the cleanup
    // waits for the message loop.
    EXPECT_FALSE(h.rowDead);
    UITest::PumpMessages(30);  // the cleanup comes back once nothing dispatches any more
    EXPECT_TRUE(h.rowDead);
    ::DestroyWindow(w.GetHWND());
}

// A button drawing an icon over its state image, moved by one pixel while pushed; a
// missing icon is reported by DrawImage and then dropped.
struct IconButton : CButtonUI {
    CDuiString icon;
    int drawn = 0, failed = 0;
    RECT lastIconRect = {0, 0, 0, 0};
    void PaintStatusImage(HDC hDC) override {
        // The base class paints first, so the icon ends up on top of the state image.
        CButtonUI::PaintStatusImage(hDC);
        if (icon.IsEmpty()) return;
        // DrawImage places the icon relative to m_rcItem. The rectangle is moved only for that
        // call and then restored, otherwise the button would drift by a pixel with each pushed
        // paint.
        RECT saved = m_rcItem;
        if (m_uButtonState & UISTATE_PUSHED) ::OffsetRect(&m_rcItem, 1, 1);
        lastIconRect = m_rcItem;
        if (DrawImage(hDC, icon)) ++drawn;
        else { ++failed; icon.Empty(); }
        m_rcItem = saved;
    }
};

TEST(Derived, CustomPaintUsesItemRectPushedBitAndDrawImageFailure) {
    std::wstring dir = uitest::WinPath(ZQ_SCREENS_DIR) + L"\\derived_res\\";
    ::CreateDirectory(uitest::WinPath(ZQ_SCREENS_DIR).c_str(), NULL);
    ::CreateDirectory(dir.c_str(), NULL);
    {
        BYTE* bits = nullptr;
        HBITMAP bmp = CRenderEngine::CreateARGB32Bitmap(NULL, 4, 4, &bits);
        // Fills all 4 x 4 pixels with opaque red, a colour that is easy to recognise in the
        // render.
        for (int i = 0; i < 16; ++i) ((DWORD*)bits)[i] = 0xFFFF0000;
        ASSERT_TRUE(CRenderEngine::SaveBitmapPng(bmp, (dir + L"red.png").c_str()));
        ::DeleteObject(bmp);
    }
    CPaintManagerUI::SetResourcePath(dir.c_str());
    CPaintManagerUI pm;
    auto* root = new CVerticalLayoutUI;
    auto* ok = new IconButton;
    // The dest rectangle is relative to the button, and its right and bottom are exclusive: the
    // icon covers pixels 2 to 5. So (3,3) is red and (6,6) is not.
    ok->icon = L"file='red.png' dest='2,2,6,6'";
    ok->SetFixedHeight(20);
    auto* bad = new IconButton;
    bad->icon = L"missing.png";
    bad->SetFixedHeight(20);
    root->Add(ok);
    root->Add(bad);
    pm.AttachDialog(root);
    HBITMAP bmp = UITest::Render(&pm, 100, 40);
    ASSERT_NE(bmp, (HBITMAP)NULL);
    EXPECT_EQ(ok->drawn, 1);
    EXPECT_EQ(UITest::PixelAt(bmp, 3, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(UITest::PixelAt(bmp, 6, 6) & 0xFFFFFF, 0xFF0000u);
    // The failed draw emptied the icon string, so later paints return early and do not try the
    // file again.
    EXPECT_EQ(bad->failed, 1);
    EXPECT_TRUE(bad->icon.IsEmpty());
    ::DeleteObject(bmp);
    // Pushed (0x10): the icon moves by one pixel.
    pm.SetTestHover(ok, UITest::Center(ok));
    TEventUI down;
    down.Type = UIEVENT_BUTTONDOWN;
    down.ptMouse = UITest::Center(ok);
    ok->Event(down);
    EXPECT_EQ(ok->GetButtonState() & 0x10, 0x10u);
    bmp = UITest::Render(&pm, 100, 40);
    EXPECT_EQ(ok->lastIconRect.left, ok->GetPos().left + 1);
    // Shifted by one, the icon covers pixels 3 to 6, so the point that was outside it before is
    // now red.
    EXPECT_EQ(UITest::PixelAt(bmp, 6, 6) & 0xFFFFFF, 0xFF0000u);
    ::DeleteObject(bmp);
}

} // namespace

namespace {

TEST(Combo, DropDownShowsTheItemsAndAChoiceClosesItAndGivesThemBack) {
    TestWindow w(L"<VerticalLayout><Combo name=\"ComboUI_Times\" height=\"24\"/><Control/></VerticalLayout>");
    ASSERT_NE(w.Create(NULL, L"combo", WS_POPUP, 0, 0, 0, 200, 200), (HWND)NULL);
    auto* combo = static_cast<CComboUI*>(w.m_pm.FindControl(L"ComboUI_Times"));
    const wchar_t* names[] = {L"t10", L"t20", L"t30"};
    for (const wchar_t* n : names) {
        auto* e = new CListLabelElementUI;
        e->SetName(n);
        // Skips the leading letter: the item named "t20" shows the text "20", which the combo must
        // take over when it is chosen.
        e->SetText(n + 1);
        combo->Add(e);
    }
    w.m_pm.UpdateLayout();
    CNotifyRecorder rec(&w.m_pm);
    ASSERT_TRUE(combo->Activate());
    ASSERT_TRUE(combo->IsDropped());
    EXPECT_EQ(w.m_pm.FindControl(L"t20"), nullptr);  // lent to the drop-down's manager
    // The combo still lists its items while the drop-down borrows them, so the item is fetched
    // through the combo and not by name.
    CControlUI* item = combo->GetItemAt(1);
    ASSERT_NE(item->GetManager(), &w.m_pm);
    UITest::PumpMessages(20);
    ASSERT_TRUE(UITest::ClickControl(item));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), L"20");
    EXPECT_EQ(rec.Count(L"itemselect"), 1);
    // The drop-down finishes closing through the message loop, so its state and the returned items
    // are checked only after pumping.
    UITest::PumpMessages(50);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(w.m_pm.FindControl(L"t20"), item);  // back home
    EXPECT_EQ(item->GetManager(), &w.m_pm);
    ::DestroyWindow(w.GetHWND());
}

} // namespace

namespace {

TEST(Derived, ColoursWithoutAlphaDrawOpaqueAndZeroDrawsNothing) {
    CPaintManagerUI pm;
    auto* root = new CHorizontalLayoutUI;
    root->SetBkColor(0xFF000000);
    auto* face = new CControlUI;
    face->SetBkColor(0x00FFFFFF);  // alpha 0 but not 0: opaque white
    auto* none = new CControlUI;
    none->SetBkColor(0);  // none: the parent shows through
    auto* half = new CControlUI;
    half->SetBkColor(0x80FFFFFF);
    root->Add(face);
    root->Add(none);
    root->Add(half);
    pm.AttachDialog(root);
    // Three equal children share 90 pixels, 30 each, so x = 15, 45 and 75 are the middles of face,
    // none and half.
    HBITMAP bmp = UITest::Render(&pm, 90, 10);
    ASSERT_NE(bmp, (HBITMAP)NULL);
    EXPECT_EQ(UITest::PixelAt(bmp, 15, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(UITest::PixelAt(bmp, 45, 5) & 0xFFFFFF, 0x000000u);
    DWORD mid = UITest::PixelAt(bmp, 75, 5) & 0xFF;
    // White at alpha 0x80 over black gives about 0x80. The limits leave room for differences in
    // rounding while ruling out both plain black and plain white.
    EXPECT_GT(mid, 0x60u);
    EXPECT_LT(mid, 0xA0u);
    ::DeleteObject(bmp);
}

} // namespace
