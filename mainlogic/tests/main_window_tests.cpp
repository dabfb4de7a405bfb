// The main window on the test display: its size, the position label and background, the
// messages it handles and forwards, closing and clicking outside, showing, the docked hall with
// its close button and the centre reply, and screenshots of what a user sees.
#include "MainTestSupport.h"

#include "mainlogic/hall/XGameHall.h"
#include "testing/support/ScreenShot.h"

namespace {

// Turns the forward slashes of the build's folder path into backslashes behind the Z: drive.
// CreateDirectoryW makes only the last folder level, so the parents must exist; its result is
// ignored because the folder may be there from an earlier shot.
std::wstring ScreenFile(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_ML_SCREENS_DIR;
    for (auto& ch : folder) if (ch == L'/') ch = L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// What the screen shows of a window, as a PNG.
bool SaveShot(HWND hWnd, const wchar_t* name) {
    // The picture is taken from the screen rather than from the window, so the window and its
    // children are redrawn and messages pumped first. The rectangle is read after the pump, which
    // catches a move made meanwhile. A window lying on top would appear in the picture.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(200);
    RECT rc;
    GetWindowRect(hWnd, &rc);
    return zqtest::SaveScreenRect(rc, ScreenFile(name).c_str());
}

// Counts only the broadcasts whose nType is 1 and keeps the rectangle of the latest one; other
// kinds pass without trace. The tests declare it after the rig, so it dies first, and they take it
// off the observer before they end.
class KindOneReceiver final : public ReceiverImpl<int, SkinChangedParam> {
public:
    int Receive(SkinChangedParam p) override {
        if (p.nType == 1) {
            ++kindOne;
            last = p.rcCenter;
        }
        return 1;
    }
    int kindOne = 0;
    RECT last = {};
};

// Counts from the manager's record, so the number covers the whole life of the rig or the time
// since the last logic.clear(). Tests that don't clear take the count beforehand and compare.
size_t HideDetails(const MainRig& rig) { return rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_HIDE_DETAIL).size(); }

// A rig with the family module present and the real hall docked.
struct HallRig {
    // The rig is built without starting, because the hall needs its manager and main module, while
    // the start needs the family and the hall already registered. Start() therefore comes last.
    HallRig() : rig(false) {
        rig.manager.modules[LOGIC_ID_FAMILY] = &family;
        hall = std::make_unique<XGameHall>(&rig.manager, rig.main.get());
        rig.manager.hall = hall.get();
        rig.manager.modules[LOGIC_ID_HALL] = hall.get();
        rig.bridge.hall = hall.get();
        rig.Start();
    }
    // The hall goes first, while the manager and main module it was given still exist.
    ~HallRig() { hall.reset(); }
    // Declared first so that it is built before the hall and destroyed after it.
    MainRig rig;
    StubModule family;
    std::unique_ptr<XGameHall> hall;
};

}  // namespace

// The default size is the work area's extent, capped at 1440 by 900. The third case starts at y =
// 40, so its height is 800 - 40 = 760, which shows that the extent counts and not the bottom edge.
TEST(MainWindowSize, FollowsTheWorkAreaUpToTheDefault) {
    struct Case {
        RECT work;
        SIZE expected;
    } cases[] = {
        {{0, 0, 1366, 728}, {1366, 728}},
        {{0, 0, 1920, 1040}, {1440, 900}},
        {{0, 40, 1280, 800}, {1280, 760}},
    };
    for (const Case& c : cases) {
        MainRig rig(false);
        // Set between construction and Start(), since the default size is worked out during the
        // start and then kept. Each case needs a rig of its own for the same reason.
        Seams().workArea = c.work;
        rig.Start();
        SIZE def = {}, cur = {};
        rig.main->GetDefaultWndSize(&def);
        rig.main->GetCurWndSize(&cur);
        EXPECT_EQ(def.cx, c.expected.cx);
        EXPECT_EQ(def.cy, c.expected.cy);
        EXPECT_EQ(cur.cx, c.expected.cx);
        EXPECT_EQ(cur.cy, c.expected.cy);
        // The window takes that size where the test display is large enough (Wine keeps windows
        // within the screen).
        if (c.expected.cx <= GetSystemMetrics(SM_CXSCREEN) && c.expected.cy <= GetSystemMetrics(SM_CYSCREEN)) {
            RECT rc;
            GetWindowRect(rig.main->GetMainHwnd(), &rc);
            EXPECT_EQ(rc.right - rc.left, c.expected.cx);
            EXPECT_EQ(rc.bottom - rc.top, c.expected.cy);
        }
        EXPECT_FALSE(IsWindowVisible(rig.main->GetMainHwnd()));
        // The work area and back to the default.
        Seams().workArea = RECT{0, 0, 1000, 700};
        // Only the current size follows the new work area. ResetWndSize then returns to the
        // default kept from the start, although the work area is still 1000 by 700.
        EXPECT_TRUE(rig.main->SetWorkAreaSize());
        rig.main->GetCurWndSize(&cur);
        EXPECT_EQ(cur.cx, 1000);
        EXPECT_TRUE(rig.main->ResetWndSize());
        rig.main->GetCurWndSize(&cur);
        EXPECT_EQ(cur.cx, c.expected.cx);
    }
}

// Mode 0 replaces the text, mode 2 appends ">" and a part unless that part is already the last,
// and mode 1 removes the last part if it matches and something stands before it. An unknown mode
// such as 7 changes nothing, yet still returns 0.
TEST(MainWindowSkin, PositionLabelAndHallBackground) {
    MainRig rig(false);
    Seams().workArea = RECT{0, 0, 1920, 1040};
    rig.Start();
    DuiLib::CControlUI* label = rig.main->GetPaintMgr()->FindControl(L"hall_postion_label");
    ASSERT_NE(label, nullptr);
    static const std::wstring kLong(300, L'长');
    // 257 units plus ">" make 258, and the two units of the emoji would make 260. Cutting at 259
    // would leave half a character, so the expected text ends at the ">".
    static const std::wstring kNearlyFull(257, L'长');
    struct Step {
        const wchar_t* text;
        int mode;
        std::wstring after;
    } steps[] = {
        {L"大厅", 0, L"大厅"},          {L"家族", 2, L"大厅>家族"}, {L"家族", 2, L"大厅>家族"},
        {L"家族", 1, L"大厅"},          {L"大厅", 1, L"大厅"},      {L"其他", 1, L"大厅"},
        {L"x", 7, L"大厅"},
        {kLong.c_str(), 2, (L"大厅>" + kLong).substr(0, 259)},
        // The cut at 259 falls between the two units of a character beyond the plane: the
        // character goes whole.
        {kNearlyFull.c_str(), 0, kNearlyFull},
        {L"\U0001F600", 2, kNearlyFull + L">"},
    };
    // The steps build on each other: each starts from the text the one before left, so their order
    // matters. The stored text and the visible label must agree after each.
    for (const Step& s : steps) {
        EXPECT_EQ(rig.main->SetPositionLabel(s.text, s.mode), 0);
        EXPECT_EQ(rig.main->GetPositionText(), s.after) << s.mode;
        EXPECT_EQ(std::wstring(label->GetText().GetData()), s.after) << s.mode;
    }

    DuiLib::CControlUI* main = rig.main->GetPaintMgr()->FindControl(L"zqMain");
    ASSERT_NE(main, nullptr);
    // The source is a centred cut from a picture 1920 wide, 33 less in height than the window. For
    // 1366 by 728 the left edge is (1920 - 1366) / 2 = 277, the right 277 + 1366 = 1643 and the
    // bottom 728 - 33 = 695. Wider windows get the full 1920.
    struct Case {
        RECT work;
        const wchar_t* image;
    } cases[] = {
        {{0, 0, 1440, 900}, L"file='hall\\hall.bkg.plaza1.png' source='240,0,1680,867'"},
        {{0, 0, 1366, 728}, L"file='hall\\hall.bkg.plaza1.png' source='277,0,1643,695'"},
        {{0, 0, 1921, 1000}, L"file='hall\\hall.bkg.plaza1.png' source='0,0,1920,967'"},
        {{0, 0, 2400, 1000}, L"file='hall\\hall.bkg.plaza1.png' source='0,0,1920,967'"},
    };
    for (const Case& c : cases) {
        // The cut follows the current size, not the default, so the size is brought to the work
        // area before the background is set.
        Seams().workArea = c.work;
        rig.main->SetWorkAreaSize();
        rig.main->SetHallBackground();
        EXPECT_STREQ(main->GetBkImage(), c.image);
    }
}

TEST(MainWindowMessages, RoutingOfTheMainWindow) {
    MainRig rig;
    StubModule family, hall;
    rig.manager.modules[LOGIC_ID_FAMILY] = &family;
    rig.manager.modules[LOGIC_ID_HALL] = &hall;
    HWND w = rig.main->GetMainHwnd();
    KindOneReceiver receiver;
    rig.main->GetSkinObserver()->AddReceiver(&receiver);

    // Each row gives the three effects of one message independently. Losing the focus, for
    // example, hides the window and reaches the frame but isn't reported to the hall, while
    // WM_CLOSE stops at the main window.
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        // Also stands for the hide-detail message to the family module, which must go out exactly
        // in the cases that hide the window.
        bool hides;
        bool toHall;
        bool toFrame;
    } cases[] = {
        {"click outside", WM_MAIN_CLICK_OUTSIDE, 0, true, false, false},
        {"lost focus", WM_KILLFOCUS, 0, true, false, true},
        {"deactivated", WM_ACTIVATE, WA_INACTIVE, true, true, true},
        {"activated", WM_ACTIVATE, WA_ACTIVE, false, true, true},
        {"focus", WM_SETFOCUS, 0, false, true, true},
        {"a message of its own", WM_USER + 77, 5, false, false, true},
        {"close", WM_CLOSE, 0, true, false, false},
        {"Alt+F4", WM_SYSCOMMAND, SC_CLOSE, true, false, true},
    };
    for (const Case& c : cases) {
        ShowWindow(w, SW_SHOWNOACTIVATE);
        // Cleared after the window is shown, because showing it can itself send messages that
        // would be recorded.
        rig.manager.logic.clear();
        rig.manager.windowMessages.clear();
        SendMessageW(w, c.message, c.wParam, 0);
        // Even WM_CLOSE and Alt+F4 may only hide the window; its handle must stay valid for the
        // next case.
        EXPECT_TRUE(IsWindow(w)) << c.what;
        EXPECT_EQ(IsWindowVisible(w) == FALSE, c.hides) << c.what;
        // Hiding moves the focus and the activation, which may hide (and tell the family) again.
        EXPECT_EQ(HideDetails(rig) > 0, c.hides) << c.what;
        bool toHall = false;
        for (const LogicCall& call : rig.manager.To(LOGIC_ID_HALL, LMS_MAIN_WINDOW_STATE)) {
            LogicMainWindowState s;
            ASSERT_EQ(call.data.size(), sizeof s);
            std::memcpy(&s, call.data.data(), sizeof s);
            // Both the message and its wParam are compared, since hiding can bring further
            // activation messages that belong to another row.
            toHall |= (s.message == c.message && s.wParam == c.wParam);
        }
        EXPECT_EQ(toHall, c.toHall) << c.what;
        bool framed = false;
        for (const auto& m : rig.manager.windowMessages) framed |= (m.first == c.message && m.second == c.wParam);
        EXPECT_EQ(framed, c.toFrame) << c.what;
    }
    EXPECT_NE(ReadLogs().find("XMainMode::MessageHandler WM_KILLFOCUS"), std::string::npos);

    // A move of the window: logic message 52 and a kind-1 broadcast.
    rig.manager.logic.clear();
    // Earlier cases may have caused broadcasts, so the count starts again just before the move.
    receiver.kindOne = 0;
    SetWindowPos(w, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GE(receiver.kindOne, 1);
    bool moved = false;
    for (const LogicCall& call : rig.manager.To(LOGIC_ID_HALL, LMS_MAIN_WINDOW_STATE)) {
        LogicMainWindowState s;
        std::memcpy(&s, call.data.data(), sizeof s);
        moved |= (s.message == WM_WINDOWPOSCHANGED);
    }
    EXPECT_TRUE(moved);
    rig.main->GetSkinObserver()->RemoveReceiver(&receiver);
}

// The focus going to a child of its own (a field's native edit) or the activation to a window it
// owns (a tip) keeps the main window shown; focus or activation elsewhere still hides it.
TEST(MainWindowMessages, ItsOwnChildrenAndTipsDoNotHideIt) {
    // WM_KILLFOCUS names the window gaining the focus in wParam, and WM_ACTIVATE names the other
    // window in lParam. The messages are sent by hand with these handles, so no real change of
    // focus is needed.
    MainRig rig;
    HWND w = rig.main->GetMainHwnd();
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    // For a WS_POPUP window the parent argument sets the owner, which is what makes this one a tip
    // of the main window. The stranger below has no owner and so counts as elsewhere.
    HWND tip = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    HWND stranger = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Case { const char* what; UINT message; WPARAM wParam; LPARAM lParam; bool hides; } cases[] = {
        {"focus to its child", WM_KILLFOCUS, WPARAM(child), 0, false},
        {"activation to its tip", WM_ACTIVATE, WA_INACTIVE, LPARAM(tip), false},
        {"focus to another window", WM_KILLFOCUS, WPARAM(stranger), 0, true},
        {"activation to another window", WM_ACTIVATE, WA_INACTIVE, LPARAM(stranger), true},
    };
    for (const Case& c : cases) {
        ShowWindow(w, SW_SHOWNOACTIVATE);
        SendMessageW(w, c.message, c.wParam, c.lParam);
        EXPECT_EQ(IsWindowVisible(w) == FALSE, c.hides) << c.what;
    }
    // The child needs no call of its own, as Windows destroys it with its parent.
    DestroyWindow(stranger);
    DestroyWindow(tip);
}

TEST(MainWindowMessages, ARealClickOutsideHidesTheFamilyDetail) {
    MainRig rig;
    StubModule family;
    rig.manager.modules[LOGIC_ID_FAMILY] = &family;
    HWND w = rig.main->GetMainHwnd();
    // The window covers x 0 to 300 and y 0 to 200, so the click at (900, 600) lies well outside
    // even its hidden rectangle.
    SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(w, SW_HIDE);
    // Taken after the hiding, so that only the click can raise the count.
    const size_t before = HideDetails(rig);
    // The click comes from another thread while this one, which holds the hook, pumps.
    std::thread clicker([] {
        INPUT in[2] = {};
        for (INPUT& i : in) {
            i.type = INPUT_MOUSE;
            // Absolute mouse input runs from 0 to 65535 over the primary screen. On a screen 1920
            // wide, x = 900 becomes 900 * 65535 / 1919 = 30735.
            i.mi.dx = 900 * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
            i.mi.dy = 600 * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
        }
        in[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
        SendInput(1, &in[0], sizeof(INPUT));
        Sleep(50);
        SendInput(1, &in[1], sizeof(INPUT));
    });
    const bool got = PumpUntil([&] { return HideDetails(rig) > before; }, 3000);
    // The wait can end on the button press while the thread still sleeps before the release. It
    // must be joined before the function is left, because destroying a joinable std::thread ends
    // the program.
    clicker.join();
    EXPECT_TRUE(got) << "a left click outside the hidden main window reaches the family module";
}

// The first argument shows or hides. The second asks for the user to be sent at once over the "z"
// socket; when it is false, showing starts the timer instead.
TEST(MainWindowShow, BothFormsOfShowMainWnd) {
    MainRig rig;
    HWND w = rig.main->GetMainHwnd();
    CTcpTestServer zServer;
    SetServers(zServer.Port(), 1);

    // Without a "z" socket, sending the user sends nothing and starts no timer.
    rig.main->ShowMainWnd(true, true);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_FALSE(TimerRunning(kTimerShowUser));
    rig.main->ShowMainWnd(false, false);
    EXPECT_FALSE(IsWindowVisible(w));

    rig.main->ShowMainWnd(true, false);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(TimerRunning(kTimerShowUser));
    rig.main->ShowMainWnd(false, false);

    // Set before the window is shown, because the packet carries this ID.
    XConfigData::Inst()->GetUserDetailInfo()->dwUserID = 271828;
    rig.main->ConnectServer(0, 0, 1);
    auto z = AcceptPumping(zServer);
    ASSERT_TRUE(z);
    rig.main->ShowMainWnd(true, true);
    Bytes m;
    ASSERT_TRUE(ReadPumping(*z, m, PacketKeyOfFolder()));
    EXPECT_EQ(MainIdOf(m), 113u);
    EXPECT_EQ(SubIdOf(m), 1u);
    // The ID is the last four bytes, behind 24 bytes of header: 24 + 4 = 28.
    ASSERT_EQ(m.size(), 28u);
    int32_t id = 0;
    std::memcpy(&id, m.data() + 24, 4);
    EXPECT_EQ(id, 271828);
    rig.main->ShowMainWnd(false, false);
}

TEST(MainHall, DockedWithTheFamilyPanelPlaceAndTheCloseButton) {
    HallRig h;
    DuiLib::CPaintManagerUI* pm = h.rig.main->GetPaintMgr();
    ASSERT_NE(pm->FindControl(L"hall.tab.main"), nullptr);
    auto* rank = static_cast<DuiLib::CContainerUI*>(h.hall->GetRankContainer());
    ASSERT_NE(rank, nullptr);
    ASSERT_GE(rank->GetCount(), 1);
    EXPECT_EQ(rank->GetItemAt(0)->GetName(), L"hall_rank_family");
    EXPECT_TRUE(pm->FindControl(L"HallContainer")->IsVisible());
    EXPECT_EQ(h.rig.manager.Count("reg 3 1"), 1u);
    EXPECT_EQ(h.rig.manager.Count("reg 3 102"), 1u);
    EXPECT_FALSE(IsWindowVisible(h.rig.main->GetMainHwnd()));

    ShowWindow(h.rig.main->GetMainHwnd(), SW_SHOWNOACTIVATE);
    // The start may already have hidden the window and told the family, so the check below is for
    // exactly one more message.
    const size_t before = HideDetails(h.rig);
    ASSERT_TRUE(DuiLib::UITest::Click(pm, L"ButtonUI_U3D_CloseMainHall"));
    Pump(50);
    EXPECT_FALSE(IsWindowVisible(h.rig.main->GetMainHwnd()));
    EXPECT_EQ(HideDetails(h.rig), before + 1);
}

TEST(MainHall, TheHallTabIsWherePopupsAreCentred) {
    HallRig h;
    HWND w = h.rig.main->GetMainHwnd();
    DuiLib::CPaintManagerUI* pm = h.rig.main->GetPaintMgr();
    DuiLib::CControlUI* tab = pm->FindControl(L"hall.tab.main");
    ASSERT_NE(tab, nullptr);
    KindOneReceiver receiver;
    h.rig.main->GetSkinObserver()->AddReceiver(&receiver);
    SetWindowPos(w, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The tab's position is relative to the client area. Adding the window's position gives the
    // screen place only because the client area begins at the window's corner.
    RECT expected = tab->GetPos();
    OffsetRect(&expected, 30, 40);
    EXPECT_TRUE(EqualRect(&WindowImplBase::m_RectCenter, &expected)) << "a move takes the tab's place on the screen";
    const RECT zero = {0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&receiver.last, &zero)) << "a move's broadcast carries no rectangle";

    // The tab's own position notice: the same place, carried by the broadcast, and 0x803 posted.
    MSG msg;
    // Notices left over from the move are drained and the centre zeroed, so that what is found
    // below can come only from after this point.
    while (PeekMessageW(&msg, w, WM_MAIN_TAB_MOVED, WM_MAIN_TAB_MOVED, PM_REMOVE)) {}
    WindowImplBase::SetCenterRect(zero);
    receiver.kindOne = 0;
    ASSERT_TRUE(DuiLib::UITest::Notify(pm, L"hall.tab.main", L"tabsetpos"));
    DuiLib::UITest::PumpAsync(pm);
    EXPECT_GE(receiver.kindOne, 1);   // the toolkit may send its own notice of the layout too
    EXPECT_TRUE(EqualRect(&receiver.last, &expected));
    EXPECT_TRUE(EqualRect(&WindowImplBase::m_RectCenter, &expected));
    EXPECT_TRUE(PeekMessageW(&msg, w, WM_MAIN_TAB_MOVED, WM_MAIN_TAB_MOVED, PM_REMOVE));
    h.rig.main->GetSkinObserver()->RemoveReceiver(&receiver);
}

TEST(MainHall, CentreReplyOnlyWholeAndOnlyFromTheCentreSocket) {
    HallRig h;
    CTcpTestServer centre, other;
    // The state must be 1 before connecting, and the centre is connected first, so that its socket
    // takes slot 0. The other connection exists only to send the same reply from the wrong place.
    h.rig.main->SetState(1);
    auto c = [&] {
        h.rig.main->Connect("127.0.0.1", centre.Port());
        return AcceptPumping(centre);
    }();
    h.rig.main->Connect("127.0.0.1", other.Port());
    auto o = AcceptPumping(other);
    ASSERT_TRUE(c && o);
    ASSERT_TRUE(c->Write(Message(1, 2)));
    Bytes request;
    ASSERT_TRUE(ReadPumping(*c, request));
    const int centreSocket = h.rig.main->GetSocket(0);
    // Proves that the slot is filled now, so the -1 at the end means the socket was given up.
    ASSERT_GE(centreSocket, 0);

    CCenterHead::Message record = {};
    std::strcpy(record.szZServerIP, "10.1.2.3");
    record.nZServerPort = 4455;
    Bytes body(sizeof record);
    std::memcpy(body.data(), &record, sizeof record);
    CCenterHead::Message before = {};
    // An empty record is stored first, so an address found later must have come from a reply.
    XConfigData::Inst()->SetCenterSrvMsg(&before);

    ASSERT_TRUE(o->Write(Message(102, 0, body)));                                      // not the centre
    ASSERT_TRUE(c->Write(Message(102, 0, Bytes(body.begin(), body.end() - 1))));      // 879 bytes
    // Both connections are settled before checking that nothing changed; otherwise the checks
    // could pass merely because the replies had not arrived yet.
    ASSERT_TRUE(Settle(*h.rig.main, *o));
    ASSERT_TRUE(Settle(*h.rig.main, *c));
    EXPECT_STREQ(XConfigData::Inst()->GetServerMsg()->szZServerIP, "");
    EXPECT_EQ(h.rig.main->GetState(), 1);
    EXPECT_NE(ReadLogs().find("centre reply size error recvsize = 879"), std::string::npos);

    // The full 880 bytes from the centre are accepted: the record is stored, the state moves to 2
    // and the centre connection is closed.
    ASSERT_TRUE(c->Write(Message(102, 0, body)));
    ASSERT_TRUE(PumpUntil([&] { return h.rig.main->GetState() == 2; }));
    EXPECT_STREQ(XConfigData::Inst()->GetServerMsg()->szZServerIP, "10.1.2.3");
    EXPECT_EQ(XConfigData::Inst()->GetServerMsg()->nZServerPort, 4455);
    EXPECT_EQ(h.rig.main->GetSocket(0), -1);
    EXPECT_TRUE(ClosedPumping(*c));
}

TEST(MainScreens, TheShownMainWindowAndTheWebPageDialog) {
    HallRig h;
    h.rig.main->SetPositionLabel(L"家族大厅", 0);
    h.rig.main->SetPositionLabel(L"我的家族", 2);
    h.rig.main->SetHallBackground();
    h.rig.main->ShowMainWnd(true, false);
    Pump(300);
    EXPECT_TRUE(SaveShot(h.rig.main->GetMainHwnd(), L"mainlogic_main_window.png"));

    h.rig.main->ShowWebPage(u8"家族公告：本周家族活动安排", "https://family.example.cn/notice");
    HWND dlg = h.rig.main->GetWebPageDialog().GetHWND();
    ASSERT_TRUE(IsWindowVisible(dlg));
    // An owned window stays above its owner, so the dialog can't slip behind the main window.
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), h.rig.main->GetMainHwnd());
    EXPECT_EQ(h.rig.main->GetWebPageDialog().GetUrl(), "https://family.example.cn/notice");
    Pump(200);
    EXPECT_TRUE(SaveShot(dlg, L"mainlogic_web_dialog.png"));
    // The close button hides the dialog; the window stays for the next page.
    ASSERT_TRUE(DuiLib::UITest::Click(&h.rig.main->GetWebPageDialog().GetPaintManager(), L"zq.btn.dlg.close"));
    Pump(50);
    EXPECT_FALSE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindow(dlg));
}

TEST(MainLogs, NoLogHoldsThePacketKeyText) {
    // The tests of this folder log into one folder: the key never went there, not even when it
    // was the body of a message.
    const std::string key = PacketKeyOfFolder();
    // An empty key would be found at position 0 of whatever the logs hold, and the search at the
    // end would say nothing.
    ASSERT_FALSE(key.empty());
    MainRig rig;
    CTcpTestServer server;
    const int s = rig.main->Connect("127.0.0.1", server.Port());
    auto conn = AcceptPumping(server);
    ASSERT_TRUE(conn);
    // The key is sent as an ordinary message body, the case in which a log of message contents
    // would reveal it.
    rig.main->SendData(s, key.data(), int(key.size()), 5, 5, 0, 0);
    ASSERT_TRUE(conn->Write(Message(1, 1)));
    Bytes m;
    // Two packets are read before the logs are searched, so the sending has really taken place by
    // then.
    ASSERT_TRUE(ReadPumping(*conn, m, key));
    ASSERT_TRUE(ReadPumping(*conn, m, key));
    EXPECT_EQ(ReadLogs().find(key), std::string::npos);
}
