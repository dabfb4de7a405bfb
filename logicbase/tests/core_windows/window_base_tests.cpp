// The skinned window base under a real display: mutual hiding, keys, the system close command,
// the close and minimise buttons, centring, hit testing and the maximised size.
#include "WindowTestSupport.h"

#include <cstdio>
#include <vector>

using namespace DuiLib;

namespace {

class WindowBase : public ::testing::Test {
protected:
    void SetUp() override {
        main = &TestMain();
        // The rectangle is static and outlives a test. A height of 0 is below the 581 at which it
        // takes over, so each test starts out centring on the owner or the work area.
        WindowImplBase::SetCenterRect(RECT{0, 0, 0, 0});
    }
    StubMainMode* main = nullptr;
    SkinObserver* observer() { return &main->m_observer; }
};

TEST_F(WindowBase, ShowingOrHidingOneRegisteredWindowHidesTheOthers) {
    OwnerWindow owner(400, 200, 400, 400);
    TestWnd a(observer(), L"core_wnd_a"), b(observer(), L"core_wnd_b"), c(observer(), L"core_wnd_c");
    for (TestWnd* w : {&a, &b, &c}) ASSERT_NE(w->Make(owner), nullptr);

    a.ShowWindows(true);
    EXPECT_TRUE(IsWindowVisible(a.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(b.GetHWND()));  // created visible, hidden by a's broadcast
    EXPECT_FALSE(IsWindowVisible(c.GetHWND()));
    EXPECT_TRUE(main->m_bTransparent);

    b.ShowWindows(true);
    EXPECT_FALSE(IsWindowVisible(a.GetHWND()));
    EXPECT_TRUE(IsWindowVisible(b.GetHWND()));

    // Hiding broadcasts too: every other registered window goes.
    a.ShowWindow(true, false);
    // ShowWindow acts on its own window and tells nobody, so a and b are both up at this point.
    // With ShowWindows here, showing b would already have hidden a, and the check after c's call
    // would prove nothing about c.
    b.ShowWindow(true, false);
    c.ShowWindows(false);
    EXPECT_FALSE(IsWindowVisible(a.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(b.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(c.GetHWND()));
    // The map keeps, for each handle, what the window itself was last told, not what is on screen.
    // A broadcast from another window hides b without touching its entry, so don't read the map as
    // current visibility.
    EXPECT_EQ(WindowImplBase::m_mapWinVisbleMgr[c.GetHWND()], false);
    EXPECT_EQ(WindowImplBase::m_mapWinVisbleMgr[b.GetHWND()], true);  // its last ShowWindows
}

TEST_F(WindowBase, EscapeHidesReturnDoesNothingAltF4IsSwallowed) {
    OwnerWindow owner(400, 200, 400, 400);
    TestWnd w(observer(), L"core_wnd_keys");
    ASSERT_NE(w.Make(owner), nullptr);
    w.ShowWindows(true);

    SendMessageW(w.GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(IsWindowVisible(w.GetHWND()));
    // Alt+F4 reaches a window as this system command. Pump then runs whatever was posted, so a
    // close that was merely queued would show up before the two checks.
    SendMessageW(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_TRUE(IsWindow(w.GetHWND()));
    EXPECT_TRUE(IsWindowVisible(w.GetHWND()));
    // Escape hides the window but keeps its handle, and it also sets the map entry to false,
    // unlike a hide caused by another window's broadcast.
    SendMessageW(w.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(IsWindow(w.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(w.GetHWND()));
    EXPECT_EQ(WindowImplBase::m_mapWinVisbleMgr[w.GetHWND()], false);
}

// Two rounds with the same click. In the first, both windows were shown by ShowWindow alone, so
// closing one leaves the other up. In the second, ShowWindows(true) has run on the window being
// closed, and its close button takes the other one down too.
TEST_F(WindowBase, CloseButtonHidesAndBroadcastsOnlyAfterAShowWindowsCall) {
    OwnerWindow owner(400, 200, 400, 400);
    TestWnd never(observer(), L"core_wnd_never"), other(observer(), L"core_wnd_other");
    ASSERT_NE(never.Make(owner), nullptr);
    ASSERT_NE(other.Make(owner), nullptr);
    other.ShowWindow(true, false);
    never.ShowWindow(true, false);

    ASSERT_TRUE(UITest::Click(&never.GetPaintManager(), L"zq.btn.dlg.close"));
    Pump();
    EXPECT_TRUE(IsWindow(never.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(never.GetHWND()));
    EXPECT_TRUE(IsWindowVisible(other.GetHWND()));  // nothing was broadcast
    EXPECT_EQ(WindowImplBase::m_mapWinVisbleMgr[never.GetHWND()], false);

    never.ShowWindows(true);
    // The ShowWindows call just above hid this window by its broadcast. It has to be visible
    // again, or the last check would pass whatever the close button did.
    other.ShowWindow(true, false);
    ASSERT_TRUE(UITest::Click(&never.GetPaintManager(), L"zq.btn.dlg.close"));
    Pump();
    EXPECT_FALSE(IsWindowVisible(never.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(other.GetHWND()));
}

TEST_F(WindowBase, MinimiseButtonMinimises) {
    OwnerWindow owner(400, 200, 400, 400);
    TestWnd w(observer(), L"core_wnd_min");
    ASSERT_NE(w.Make(owner), nullptr);
    w.ShowWindows(true);
    ASSERT_TRUE(UITest::Click(&w.GetPaintManager(), L"btn_min"));
    Pump();
    EXPECT_TRUE(IsIconic(w.GetHWND()));
}

TEST_F(WindowBase, CentresOnTheOwnerOrTheReferenceRectangleAndStaysInTheWorkArea) {
    const RECT work = WorkArea();
    OwnerWindow owner(400, 200, 400, 400);  // centre (600, 400)
    TestWnd w(observer(), L"core_wnd_centre");
    ASSERT_NE(w.Make(owner), nullptr);
    const RECT size = WindowRect(w.GetHWND());
    const int cx = size.right - size.left, cy = size.bottom - size.top;
    // The expected positions below are written with half sizes of 150 and 100, so any other window
    // size must stop the test here.
    ASSERT_EQ(cx, 300);
    ASSERT_EQ(cy, 200);

    struct Case {
        const char* what;
        RECT centre;  // the reference rectangle
        int dx, dy;
        int x, y;     // expected top-left
    };
    // Expected corner = centre + offset - half the size. The rectangle counts only when it is more
    // than 580 high. For {10, 10, 650, 591} the centre is (330, 300), the halves rounded down, and
    // offset (7, 9) gives (187, 209). In the clamped rows the rectangle is empty, so the owner's
    // centre applies: the axis without an offset stays at 450 or 300, while the other stops where
    // the whole window still fits in the work area.
    const Case cases[] = {
        {"580 high: on the owner", {0, 0, 640, 580}, 0, 0, 600 - 150, 400 - 100},
        {"580 high with offset", {0, 0, 640, 580}, 20, -30, 600 + 20 - 150, 400 - 30 - 100},
        {"581 high: on the rectangle", {0, 0, 640, 581}, 0, 0, 320 - 150, 290 - 100},
        {"581 high with offset", {10, 10, 650, 591}, 7, 9, 330 + 7 - 150, 300 + 9 - 100},
        {"clamped left", {0, 0, 0, 0}, -5000, 0, work.left, 300},
        {"clamped right", {0, 0, 0, 0}, 5000, 0, work.right - cx, 300},
        {"clamped top", {0, 0, 0, 0}, 0, -5000, 450, work.top},
        {"clamped bottom", {0, 0, 0, 0}, 0, 5000, 450, work.bottom - cy},
    };
    for (const Case& c : cases) {
        WindowImplBase::SetCenterRect(c.centre);
        w.CenterWindow_s(0, c.dx, c.dy);
        const RECT rc = WindowRect(w.GetHWND());
        EXPECT_EQ(rc.left, c.x) << c.what;
        EXPECT_EQ(rc.top, c.y) << c.what;
        EXPECT_EQ(rc.right - rc.left, cx) << c.what;
    }

    // A kind-1 broadcast re-centres the visible windows with their stored offsets.
    WindowImplBase::SetCenterRect(RECT{0, 0, 640, 581});
    // This call stores the offsets (5, 6) and puts the left edge at 320 + 5 - 150 = 175. Moving
    // the rectangle's centre to 420 must then give 275 after the broadcast, so a window that
    // ignored it would fail the check.
    w.CenterWindow_s(0, 5, 6);
    w.ShowWindows(true);
    WindowImplBase::SetCenterRect(RECT{100, 0, 740, 581});
    SkinChangedParam recentre = {};
    recentre.nType = 1;
    observer()->Broadcast(recentre);
    EXPECT_EQ(WindowRect(w.GetHWND()).left, 420 + 5 - 150);
}

TEST_F(WindowBase, WithoutAnOwnerItCentresOnTheWorkArea) {
    const RECT work = WorkArea();
    TestWnd w(observer(), L"core_wnd_free");
    ASSERT_NE(w.Make(nullptr), nullptr);
    w.CenterWindow_s();
    const RECT rc = WindowRect(w.GetHWND());
    EXPECT_EQ(rc.left, (work.left + work.right) / 2 - 150);
    EXPECT_EQ(rc.top, (work.top + work.bottom) / 2 - 100);
    // Windows destroys an owned window along with its owner. This one has none, so the test
    // destroys it before the object goes out of scope.
    DestroyWindow(w.GetHWND());
}

// A skinned child window (the family window docked in the main window is one) centres on its
// parent on the screen; it is moved in its parent's coordinates.
TEST_F(WindowBase, AChildWindowCentresOnItsParent) {
    OwnerWindow parent(400, 200, 600, 500);  // centre (700, 450)
    TestWnd w(observer(), L"core_wnd_child");
    ASSERT_NE(w.Create(parent, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 300, 200),
              nullptr);
    struct Case { const char* what; RECT centre; int dx, dy; int x, y; };
    // The rectangle is in screen coordinates, as are the expected values, although a child is
    // positioned relative to its parent. {100, 100, 740, 681} is 581 high, so it wins over the
    // parent: its centre is (420, 390) and the corner (270, 290).
    const Case cases[] = {
        {"on the parent", {0, 0, 0, 0}, 0, 0, 700 - 150, 450 - 100},
        {"on the parent with offset", {0, 0, 0, 0}, 30, -40, 700 + 30 - 150, 450 - 40 - 100},
        {"on the reference rectangle", {100, 100, 740, 681}, 0, 0, 420 - 150, 390 - 100},
    };
    for (const Case& c : cases) {
        WindowImplBase::SetCenterRect(c.centre);
        w.CenterWindow_s(0, c.dx, c.dy);
        const RECT rc = WindowRect(w.GetHWND());
        EXPECT_EQ(rc.left, c.x) << c.what;
        EXPECT_EQ(rc.top, c.y) << c.what;
        EXPECT_EQ(rc.right - rc.left, 300) << c.what;
    }
}

TEST_F(WindowBase, HitTestGivesBordersCaptionAndClientArea) {
    OwnerWindow owner(400, 200, 400, 400);
    TestWnd w(observer(), L"core_wnd_hit");
    ASSERT_NE(w.Make(owner, 100, 100), nullptr);
    // WM_NCHITTEST carries screen coordinates. With the window fixed at (100, 100), the loop below
    // turns a point in the window into a screen point by adding 100 to each part.
    SetWindowPos(w.GetHWND(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Whether a caption point drags depends on the control under it, so the controls need their
    // final places before the first hit test.
    w.GetPaintManager().UpdateLayout();

    struct Case { int x, y; LRESULT expected; const char* what; };
    // The points are relative to a 300 by 200 window. (2, 2) lies on both the left and the top
    // border, so corners must be decided before edges. Inside the caption, the button and the edit
    // must answer HTCLIENT, since a caption answer would start a drag instead of giving them the
    // mouse.
    const Case cases[] = {
        {2, 2, HTTOPLEFT, "top left corner"},
        {150, 1, HTTOP, "top edge"},
        {298, 2, HTTOPRIGHT, "top right corner"},
        {2, 198, HTBOTTOMLEFT, "bottom left corner"},
        {150, 199, HTBOTTOM, "bottom edge"},
        {298, 198, HTBOTTOMRIGHT, "bottom right corner"},
        {1, 100, HTLEFT, "left edge"},
        {298, 100, HTRIGHT, "right edge"},
        {50, 20, HTCAPTION, "label in the caption drags"},
        {125, 20, HTCLIENT, "button in the caption"},
        {190, 20, HTCLIENT, "edit in the caption"},
        {150, 100, HTCLIENT, "below the caption"},
    };
    for (const Case& c : cases) {
        const LPARAM at = MAKELPARAM(100 + c.x, 100 + c.y);
        EXPECT_EQ(SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, at), c.expected) << c.what;
    }
}

TEST_F(WindowBase, MaximisedSizeIsTheWorkArea) {
    // A taskbar along the top and the left edges: the work area does not start at the origin.
    RECT saved = WorkArea();
    RECT shifted = saved;
    shifted.left += 30;
    shifted.top += 40;
    // A successful call is not enough: the area is read back, because the shifted checks mean
    // something only if the change took effect.
    const bool moved = SystemParametersInfoW(SPI_SETWORKAREA, 0, &shifted, 0) && WorkArea().top == shifted.top;
    // The work area is a setting of the whole desktop. The destructor puts it back even when an
    // ASSERT leaves the test early.
    struct Restore {
        RECT rc;
        ~Restore() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &rc, 0); }
    } restore{saved};
    if (!moved) std::printf("the work area cannot be moved here; checking the full screen only\n");

    OwnerWindow owner(400, 200, 400, 400);
    TestWnd w(observer(), L"core_wnd_max");
    ASSERT_NE(w.Make(owner), nullptr);
    MINMAXINFO info = {};
    SendMessageW(w.GetHWND(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const RECT work = WorkArea();
    EXPECT_EQ(info.ptMaxPosition.x, work.left);
    EXPECT_EQ(info.ptMaxPosition.y, work.top);
    EXPECT_EQ(info.ptMaxSize.x, work.right - work.left);
    EXPECT_EQ(info.ptMaxSize.y, work.bottom - work.top);

    // Maximised for real, it covers the work area and its borders no longer size it.
    w.ShowWindows(true);
    ShowWindow(w.GetHWND(), SW_MAXIMIZE);
    Pump();
    const RECT rc = WindowRect(w.GetHWND());
    EXPECT_EQ(rc.left, work.left);
    EXPECT_EQ(rc.top, work.top);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    w.GetPaintManager().UpdateLayout();
    // The same point, two pixels in from the corner, gives HTTOPLEFT on a window that is not
    // maximised.
    EXPECT_EQ(SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + 2, rc.top + 2)), HTCAPTION);
}

TEST_F(WindowBase, ObserverAndReceiversMayDieInEitherOrder) {
    // Both objects are on the heap so that the test decides which dies first; locals would be
    // destroyed in reverse order of declaration.
    auto* early = new SkinObserver();
    auto* w = new TestWnd(early, L"core_wnd_order");
    ASSERT_NE(w->Make(nullptr), nullptr);
    delete early;  // the window must forget it
    DestroyWindow(w->GetHWND());
    delete w;      // and its destructor must not call the dead observer

    SkinObserver late;
    auto* r = new TestWnd(&late, L"core_wnd_order2");
    ASSERT_NE(r->Make(nullptr), nullptr);
    DestroyWindow(r->GetHWND());
    delete r;      // the observer forgets the window
    SkinChangedParam p = {};
    // No receiver is left, so the broadcast reaches nobody and returns 0. A pointer still held to
    // the deleted window would be used here.
    EXPECT_EQ(late.Broadcast(p), 0);
}

}  // namespace

#include "logicbase/XMusic.h"

namespace {

// The recording audio library beside this executable stands in for the audio library.
std::string AudioLog() {
    // GetModuleHandleW finds only a library that is already loaded and does not load one, so a
    // missing library gives the placeholder text instead of a log.
    HMODULE audio = GetModuleHandleW(L"zqBaseMusic.dll");
    auto log = audio ? reinterpret_cast<const char* (*)()>(
                           reinterpret_cast<void*>(GetProcAddress(audio, "RecordingAudioLog")))
                     : nullptr;
    return log ? log() : std::string("<no recording audio library>");
}

TEST_F(WindowBase, ButtonsPlayTheSoundsNamedInAudioIni) {
    const std::string folder = ProgramFolder() + "\\client\\Audio";
    // CreateDirectoryA makes one level at a time, so client has to exist before Audio. If either
    // is already there, the call fails harmlessly and its result is ignored.
    CreateDirectoryA((ProgramFolder() + "\\client").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string ini = folder + "\\Audio.ini";
    WritePrivateProfileStringA("button", "select", "btn_hover.wav", ini.c_str());
    WritePrivateProfileStringA("button", "down", "btn_down.wav", ini.c_str());
    // The sound names are held in static buffers shared by all windows. They are emptied so that
    // names left by an earlier test are not used in place of those just written to the ini file.
    WindowImplBase::_button_select[0] = '\0';
    WindowImplBase::_button_click[0] = '\0';
    XMusic::Inst()->SetFAudioFlag(false);  // button sounds ignore the switch

    OwnerWindow owner(400, 200, 400, 400);
    TestWnd w(observer(), L"core_wnd_sound");
    ASSERT_NE(w.Make(owner), nullptr);
    w.ShowWindows(true);
    // The log only grows, so its length now serves as the offset from which this test's own
    // entries are cut out.
    const size_t before = AudioLog().size();
    ASSERT_TRUE(UITest::Hover(&w.GetPaintManager(), L"cap_button"));
    ASSERT_TRUE(UITest::Click(&w.GetPaintManager(), L"cap_button"));
    const std::string played = AudioLog().substr(before);
    EXPECT_NE(played.find("play " + folder + "\\btn_hover.wav\n"), std::string::npos) << played;
    EXPECT_NE(played.find("play " + folder + "\\btn_down.wav\n"), std::string::npos) << played;
    EXPECT_STREQ(WindowImplBase::_button_click, "btn_down.wav");

    // Without names nothing plays.
    DeleteFileA(ini.c_str());
    // Deleting the ini file does not clear names that were already read; without this reset the
    // click could still play btn_down.wav.
    WindowImplBase::_button_select[0] = '\0';
    WindowImplBase::_button_click[0] = '\0';
    const size_t quiet = AudioLog().size();
    ASSERT_TRUE(UITest::Click(&w.GetPaintManager(), L"cap_button"));
    EXPECT_EQ(AudioLog().substr(quiet).find("play"), std::string::npos);
}

}  // namespace
