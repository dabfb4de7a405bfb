// Real windows (under Xvfb): asynchronous close, min/max info, filters on sent and posted
// messages, control timers beside window timers, the native edit and its text limit.
#include "TestUtil.h"

using namespace DuiLib;
using uitest::TestWindow;

namespace {

// Logs four kinds of message only, so that painting and mouse traffic does not fill the list. It
// can also swallow one key; the default of 0 is no virtual key, so by default nothing is
// swallowed.
struct FilterLog : IMessageFilterUI {
    std::vector<UINT> seen;
    UINT swallow = 0;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) override {
        if (uMsg == WM_ACTIVATE || uMsg == WM_KILLFOCUS || uMsg == WM_TIMER || uMsg == WM_KEYDOWN) seen.push_back(uMsg);
        if (uMsg == WM_KEYDOWN && wParam == swallow) handled = true;
        return 0;
    }
    int Count(UINT m) const { return (int)std::count(seen.begin(), seen.end(), m); }
};

struct Win : ::testing::Test {
    TestWindow* w = nullptr;
    void SetUp() override {
        // The resource path is static and has to be set before the window is created, since the
        // XML is named by file and looked up there.
        CPaintManagerUI::SetResourcePath(uitest::DataDir().c_str());
        w = new TestWindow(L"test_window.xml");
        ASSERT_NE(w->Create(NULL, L"test", WS_POPUP, 0, 0, 0, 320, 240), (HWND)NULL);
        ASSERT_NE(w->m_pm.GetRoot(), nullptr);
        UITest::PumpMessages(50);
    }
    void TearDown() override {
        // A test may already have closed its window, which leaves a null handle. The object still
        // has to be deleted then.
        if (w && ::IsWindow(w->GetHWND())) ::DestroyWindow(w->GetHWND());
        delete w;
    }
};

TEST_F(Win, WindowInitAfterFirstLayoutAndCloseIsAsynchronous) {
    EXPECT_EQ(std::count(w->m_notified.begin(), w->m_notified.end(), L"windowinit"), 1);  // once, after the first layout
    EXPECT_FALSE(IsRectEmpty(&w->m_pm.FindControl(L"title")->GetPos()));
    w->Close(5);
    EXPECT_TRUE(::IsWindow(w->GetHWND()));  // nothing happens inside the call
    UITest::PumpMessages(50);
    EXPECT_EQ(w->m_closedWith, 5);
    EXPECT_TRUE(w->m_final);
    // The handle is cleared once the window is gone, and TearDown relies on this to avoid
    // destroying it twice.
    EXPECT_EQ(w->GetHWND(), (HWND)NULL);
}

TEST_F(Win, MinMaxInfoKeepsTheMaximisedPlacement) {
    MINMAXINFO mmi = {};
    // These values stand for a placement that someone else filled in before the manager sees the
    // message. They are unusual enough that a default could not pass for them.
    mmi.ptMaxPosition = POINT{-3, -4};
    mmi.ptMaxSize = POINT{1000, 700};
    LRESULT lRes = 0;
    // False means the message is not consumed, although the manager has written the minimum size.
    // That field began as zero, so 200 by 150 must come from the manager.
    EXPECT_FALSE(w->m_pm.MessageHandler(WM_GETMINMAXINFO, 0, (LPARAM)&mmi, lRes));
    EXPECT_EQ(mmi.ptMaxPosition.x, -3);
    EXPECT_EQ(mmi.ptMaxSize.y, 700);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 200);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 150);
}

TEST_F(Win, PreFiltersSeeSentAndPostedMessagesBeforeControls) {
    FilterLog f;
    w->m_pm.AddPreMessageFilter(&f);
    ::SendMessage(w->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
    ::SendMessage(w->GetHWND(), WM_KILLFOCUS, 0, 0);
    ::SetTimer(w->GetHWND(), 80, 1, NULL);
    // Sent messages reach the filter at once, exactly one each. Timer messages come through the
    // queue, so they need pumping and may arrive more than once.
    UITest::PumpMessages(60);
    ::KillTimer(w->GetHWND(), 80);
    EXPECT_EQ(f.Count(WM_ACTIVATE), 1);
    EXPECT_EQ(f.Count(WM_KILLFOCUS), 1);
    EXPECT_GE(f.Count(WM_TIMER), 1);
    // The filter is a local variable, so the manager must forget it before it goes out of scope.
    w->m_pm.RemovePreMessageFilter(&f);
}

struct Ticker : CControlUI {
    int ticks = 0;
    UINT lastId = 0;
    void DoEvent(TEventUI& e) override {
        if (e.Type == UIEVENT_TIMER) {
            ++ticks;
            // The event carries the id the control chose, 1000, and not the Win32 id by which the
            // manager tells its timers apart.
            lastId = (UINT)e.wParam;
            return;
        }
        CControlUI::DoEvent(e);
    }
};

TEST_F(Win, ControlTimersAreTheManagersAndWindowTimersAreNot) {
    auto* t = new Ticker;
    static_cast<CContainerUI*>(w->m_pm.GetRoot())->Add(t);
    ASSERT_TRUE(w->m_pm.SetTimer(t, 1000, 10));
    UITest::PumpMessages(80);
    EXPECT_GE(t->ticks, 1);
    EXPECT_EQ(t->lastId, 1000u);
    LRESULT lRes = 0;
    EXPECT_FALSE(w->m_pm.MessageHandler(WM_TIMER, 80, 0, lRes));  // the window's own timer flows on
    // The same message with the Win32 id of the control's timer belongs to the manager and is
    // consumed, unlike id 80 above.
    EXPECT_TRUE(w->m_pm.MessageHandler(WM_TIMER, w->m_pm.GetTimerWin32Id(t, 1000), 0, lRes));
    // The root releases the control, but destruction waits for the pump below, so `t` can still be
    // read on the next line.
    static_cast<CContainerUI*>(w->m_pm.GetRoot())->Remove(t);
    int before = t->ticks;
    UITest::PumpMessages(40);  // also destroys t (delayed cleanup)
    (void)before;
}

TEST_F(Win, NativeEditRefusesCharactersBeyondItsLimitAndEscapeReachesTheFilter) {
    auto* edit = static_cast<CEditUI*>(w->m_pm.FindControl(L"EditUI_CrateGroup_Name"));
    ASSERT_NE(edit, nullptr);
    ::SetForegroundWindow(w->GetHWND());
    w->m_pm.SetFocus(edit);
    // Focusing the edit creates a real child window for typing, so the handle exists only from
    // here until the focus is lost.
    HWND native = edit->GetNativeWindow();
    ASSERT_NE(native, (HWND)NULL);
    const wchar_t* typed = L"家族名字一二三四";  // eight characters
    // The characters go straight to the native window. Seven of the eight are kept, so the limit
    // acts at the native edit as well as on the stored text.
    for (const wchar_t* p = typed; *p; ++p) ::SendMessage(native, WM_CHAR, *p, 1);
    EXPECT_EQ(edit->GetText(), L"家族名字一二三");

    FilterLog f;
    f.swallow = VK_ESCAPE;
    w->m_pm.AddPreMessageFilter(&f);
    // The lParam holds repeat count 1 in the low word and scan code 1, Escape, above it.
    MSG msg = {native, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
    EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg));  // offered to the window's filters
    msg.hwnd = w->GetHWND();
    EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));  // the window itself: MessageHandler's job
    w->m_pm.RemovePreMessageFilter(&f);

    w->m_pm.SetFocus(nullptr);
    // The native window goes away through messages, so the queue must run before its handle is
    // checked. The text has to survive in the control.
    UITest::PumpMessages(30);
    EXPECT_EQ(edit->GetNativeWindow(), (HWND)NULL);
    EXPECT_EQ(edit->GetText(), L"家族名字一二三");
}

struct CharSink : CControlUI {
    std::wstring chars;
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
    void DoEvent(TEventUI& e) override {
        if (e.Type == UIEVENT_CHAR) chars += e.chKey;
        else CControlUI::DoEvent(e);
    }
};

TEST_F(Win, CharOfAKeyDownTheWindowConsumedIsDropped) {
    auto* sink = new CharSink;
    static_cast<CContainerUI*>(w->m_pm.GetRoot())->Add(sink);
    w->m_pm.SetFocus(sink);
    LRESULT lRes = 0;
    // Bits 16 to 23 of lParam hold the scan code. It is what a WM_CHAR shares with its WM_KEYDOWN,
    // so Return here gives 0x001C0001 in both.
    UINT scanReturn = 0x1C, scanA = 0x1E;
    // Return was eaten by the window (never reached the manager): its '\r' is dropped.
    w->m_pm.MessageHandler(WM_CHAR, L'\r', (LPARAM)(1 | (scanReturn << 16)), lRes);
    // A key the manager routed keeps its character.
    w->m_pm.MessageHandler(WM_KEYDOWN, 'A', (LPARAM)(1 | (scanA << 16)), lRes);
    w->m_pm.MessageHandler(WM_CHAR, L'a', (LPARAM)(1 | (scanA << 16)), lRes);
    // This time the manager does see Return go down, so the same '\r' that was dropped at the
    // start is kept. The sink ends with three characters, not four.
    w->m_pm.MessageHandler(WM_KEYDOWN, VK_RETURN, (LPARAM)(1 | (scanReturn << 16)), lRes);
    w->m_pm.MessageHandler(WM_CHAR, L'\r', (LPARAM)(1 | (scanReturn << 16)), lRes);
    // IME text arrives without a matching key-down and is kept.
    w->m_pm.MessageHandler(WM_CHAR, L'家', 1, lRes);
    EXPECT_EQ(sink->chars, L"a\r家");
}

TEST_F(Win, HitTestingFindsControlsInClientCoordinates) {
    CControlUI* close = w->m_pm.FindControl(L"zq.btn.dlg.close");
    POINT pt = UITest::Center(close);
    EXPECT_EQ(w->m_pm.FindControl(pt), close);
    EXPECT_STREQ(w->m_pm.FindControl(pt)->GetClass(), L"ButtonUI");
    POINT title = UITest::Center(w->m_pm.FindControl(L"title"));
    EXPECT_STREQ(w->m_pm.FindControl(title)->GetClass(), L"LabelUI");
    // A real click through the window procedure.
    CNotifyRecorder rec(&w->m_pm);
    ::SendMessage(w->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(w->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(w->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // Press and release at one point make a single click, and the single move onto the button a
    // single mouseenter.
    EXPECT_EQ(rec.Count(L"click"), 1);
    EXPECT_EQ(rec.Count(L"mouseenter"), 1);
}

TEST(Window, CenterWindowKeepsThePopupOnTheWorkArea) {
    TestWindow w(L"<VerticalLayout/>");
    // Position 5000, 5000 is meant to be off the screen, so that the window can pass the checks
    // below only by being moved.
    ASSERT_NE(w.Create(NULL, L"c", WS_POPUP, 0, 5000, 5000, 200, 100), (HWND)NULL);
    w.CenterWindow();
    RECT rc = {};
    ::GetWindowRect(w.GetHWND(), &rc);
    RECT work = {};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_GE(rc.left, work.left);
    EXPECT_LE(rc.right, work.right);
    // The window has to be moved onto the work area, not shrunk to fit.
    EXPECT_EQ(rc.right - rc.left, 200);
    ::DestroyWindow(w.GetHWND());
}

} // namespace
