// The menus: placement, the observer's order, and both menu windows with real mouse input.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "common/WinHandles.h"
#include "family/ui/MenuWnd.h"
#include "family/ui/MenuWnd2.h"

using namespace DuiLib;
using FamilyUi::CMenuWnd;
using FamilyUi::PlaceMenuRect;

// The point asks for the top left corner. A menu that would stick out is shifted, not shrunk: at x
// 1200 with width 120 it would end at 1320, 40 past the edge, so its left becomes 1160. When it is
// larger than the area, the left or top edge wins and the far side overhangs.
TEST(MenuPlacement, StaysInsideTheWorkArea) {
    const RECT work = {0, 0, 1280, 770};
    struct Case {
        POINT pt;
        SIZE size;
        RECT expected;
    };
    const Case cases[] = {
        {{100, 100}, {120, 60}, {100, 100, 220, 160}},
        {{1200, 100}, {120, 60}, {1160, 100, 1280, 160}},      // moved left
        {{100, 740}, {120, 60}, {100, 710, 220, 770}},         // moved up
        {{1270, 765}, {120, 60}, {1160, 710, 1280, 770}},      // both
        {{1160, 710}, {120, 60}, {1160, 710, 1280, 770}},      // exactly fits
        {{100, 500}, {120, 900}, {100, 0, 220, 900}},          // taller than the area: at its top
        {{900, 10}, {1500, 60}, {0, 10, 1500, 70}},            // wider than the area
    };
    for (const Case& c : cases) {
        const RECT rc = PlaceMenuRect(c.pt, c.size, work);
        EXPECT_TRUE(EqualRect(&rc, &c.expected)) << c.pt.x << "," << c.pt.y << " gives " << rc.left << ","
                                                 << rc.top << "," << rc.right << "," << rc.bottom;
    }
    const RECT offset = {0, 30, 1280, 800};  // a task bar at the top
    const RECT rc = PlaceMenuRect(POINT{10, 700}, SIZE{100, 800}, offset);
    // The menu is 800 high and the area 770, so it falls back to the area's own top of 30, not to
    // 0.
    EXPECT_EQ(rc.top, 30);
}

namespace {

// Logs its name and the message type, then changes the observer's list from inside the callback as
// its fields ask. The entry is written first, so a receiver that removes itself still shows that
// it was called. The log is held by reference and must outlive the recorder.
struct Recorder : ContextMenuReceiver {
    Recorder(const char* n, std::vector<std::string>& log) : name(n), log(log) {}
    int Receive(ContextMenuParam param) override {
        log.push_back(name + ":" + std::to_string(param.type));
        if (removeSelf) GetContextMenuObserver().RemoveReceiver(this);
        if (removeOther) GetContextMenuObserver().RemoveReceiver(removeOther);
        if (addOther) GetContextMenuObserver().AddReceiver(addOther);
        return 0;
    }
    std::string name;
    std::vector<std::string>& log;
    bool removeSelf = false;
    ContextMenuReceiver* removeOther = nullptr;
    ContextMenuReceiver* addOther = nullptr;
};

}  // namespace

TEST(ContextMenuObserver, OrderAndReceiversThatLeaveWhileCalled) {
    std::vector<std::string> log;
    ContextMenuObserver& observer = GetContextMenuObserver();
    // The observer is shared with the menu windows, so a receiver left by another test would take
    // part in these walks.
    ASSERT_TRUE(observer.Receivers().empty());
    {
        // Declared in an inner scope so that their destructors run before the final check that the
        // list is empty. d is created here but not registered until c adds it.
        Recorder a("a", log), b("b", log), c("c", log), d("d", log);
        observer.AddReceiver(&a);
        observer.AddReceiver(&b);
        observer.AddReceiver(&c);
        // The types 1 and 2 mark which walk made an entry: Broadcast goes in order of
        // registration, RBroadcast from the newest back.
        observer.Broadcast(ContextMenuParam{1, nullptr, nullptr});
        observer.RBroadcast(ContextMenuParam{2, nullptr, nullptr});
        EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "c:1", "c:2", "b:2", "a:2"}));

        // b leaves during the walk: a and c are still called, once each.
        log.clear();
        b.removeSelf = true;
        observer.Broadcast(ContextMenuParam{1, nullptr, nullptr});
        EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "c:1"}));
        log.clear();
        // b took itself out in the walk before, so the backward walk finds c and then a.
        observer.RBroadcast(ContextMenuParam{1, nullptr, nullptr});
        EXPECT_EQ(log, (std::vector<std::string>{"c:1", "a:1"}));

        // c removes a before a is reached, and adds d, which this walk does not reach.
        log.clear();
        // The list is now a, c. The backward walk starts at c, which removes a and appends d, so
        // the log holds c alone.
        c.removeOther = &a;
        c.addOther = &d;
        observer.RBroadcast(ContextMenuParam{2, nullptr, nullptr});
        EXPECT_EQ(log, (std::vector<std::string>{"c:2"}));
        // Cleared so that the next walk leaves the list as it is; with addOther still set, c would
        // add d again.
        c.removeOther = nullptr;
        c.addOther = nullptr;
        log.clear();
        observer.Broadcast(ContextMenuParam{1, nullptr, nullptr});
        EXPECT_EQ(log, (std::vector<std::string>{"c:1", "d:1"}));
    }
    // The receivers left the observer when they were destroyed.
    EXPECT_TRUE(observer.Receivers().empty());
}

namespace {

// A toolkit window standing for the chat window: the send-type button the menus belong to,
// the notifications it gets and the menu choices posted to it (with the sender's user data
// at that moment).
class HostWindow : public CWindowWnd, public INotifyUI {
public:
    LPCTSTR GetWindowClassName() const override { return L"FamilyUiTestHost"; }
    // The type may be null, which cannot be turned into a string, so it is recorded as empty.
    void Notify(TNotifyUI& msg) override { notified.push_back(msg.sType ? msg.sType : L""); }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        // The controls are built while the window is being created, so Button can find the send
        // button as soon as Create has returned. The paint manager takes over the built tree, and
        // returning 0 lets the creation go on.
        if (uMsg == WM_CREATE) {
            pm.Init(m_hWnd);
            CDialogBuilder b;
            pm.AttachDialog(b.Create(L"<VerticalLayout bkcolor=\"#FFEAF0F7\"><Button name=\"btn_send\" "
                                     L"width=\"80\" height=\"26\" text=\"发送\"/></VerticalLayout>",
                                     (UINT)0, nullptr, &pm));
            pm.AddNotifier(this);
            return 0;
        }
        if (uMsg == WM_MENU_CHOICE) {
            auto* sender = reinterpret_cast<CControlUI*>(lParam);
            choices.push_back(sender ? std::wstring(sender->GetUserData().GetData()) : L"<none>");
            return 0;
        }
        LRESULT lRes = 0;
        // The paint manager sees each remaining message first; what it does not handle goes on to
        // the base window.
        if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    CControlUI* Button() { return pm.FindControl(L"btn_send"); }
    CPaintManagerUI pm;
    std::vector<std::wstring> notified;
    std::vector<std::wstring> choices;
};

// Lists the registered menus oldest first, so back() is the deepest submenu. The cast gives null
// for a receiver of another type, and the callers use the entries unchecked, so nothing but
// CMenuWnd2 may be registered while these tests run.
std::vector<CMenuWnd2*> OpenMenus() {
    std::vector<CMenuWnd2*> out;
    for (auto* r : GetContextMenuObserver().Receivers()) out.push_back(dynamic_cast<CMenuWnd2*>(r));
    return out;
}

struct Menus : ::testing::Test {
    HostWindow host;
    void SetUp() override {
        ASSERT_NE(host.Create(nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 60, 60, 500, 400), (HWND) nullptr);
        SetForegroundWindow(host);
        uitest::Pump(50);
    }
    void TearDown() override {
        // The pointer is parked in the screen corner, clear of the host that starts at 60,60, so
        // that no item is hovered while the menus go down.
        uitest::MoveMouse(POINT{1, 1});
        // Newest first: destroying a menu also destroys (and frees) the submenus it owns.
        for (int i = 0; i < 8 && !OpenMenus().empty(); ++i) DestroyWindow(OpenMenus().back()->GetHWND());
        // Messages still in the queue are handled while the host they may be meant for exists.
        uitest::Pump(50);
        DestroyWindow(host);
        uitest::Pump(50);
    }
    // Opens a top menu at a screen position with the host's send button as its sender, and gives
    // null when Init fails. The pump lets the window show and lay itself out before a test
    // measures it. The tests do not delete the result, and they check for closing through
    // OpenMenus instead of this pointer.
    CMenuWnd2* OpenTop(LPCTSTR xml, int x, int y) {
        auto* menu = new CMenuWnd2(host);
        if (!menu->Init(nullptr, xml, L"xml", host.Button(), x, y)) return nullptr;
        uitest::Pump(80);
        return menu;
    }
    // An item's position is relative to the window that holds it, and items change windows when a
    // submenu opens. The window is therefore asked from the item's current manager, and the point
    // has to be computed anew after each such move.
    static POINT ItemCenter(CMenuElementUI2* item) {
        return uitest::ScreenCenter(item->GetManager()->GetPaintWindow(), item->GetPos());
    }
};

}  // namespace

TEST_F(Menus, AChoiceSetsTheSendersUserDataBeforeTheMessage) {
    CMenuWnd2* menu = OpenTop(L"menu_ChooseSendType.xml", 200, 200);
    ASSERT_NE(menu, nullptr);
    CMenuElementUI2* enter = menu->FindItem(L"MItem_EnterType");
    CMenuElementUI2* ctrlEnter = menu->FindItem(L"MItem_CtrlEnterType");
    ASSERT_TRUE(enter && ctrlEnter);
    enter->SetChecked(true);
    const RECT rc = uitest::WindowRect(menu->GetHWND());
    EXPECT_EQ(rc.left, 200);
    EXPECT_EQ(rc.top, 200);
    // Two items of 25 pixels and 4 more for the frame make 54.
    EXPECT_EQ(rc.bottom - rc.top, 2 * 25 + 4);
    EXPECT_GT(rc.right - rc.left, 150);
    uitest::MoveMouse(ItemCenter(ctrlEnter));
    EXPECT_TRUE(ctrlEnter->IsSelected());
    EXPECT_TRUE(uitest::SaveScreenShot(rc, L"family_menu_send_type.png"));

    // A marker value: had the message been handled before the menu stored the item's name, the
    // host would have recorded "before".
    host.Button()->SetUserData(L"before");
    uitest::ClickAt(ItemCenter(ctrlEnter));
    // The choice is posted, not sent, so the host records it once the queue is pumped.
    uitest::Pump(100);
    EXPECT_EQ(host.choices, (std::vector<std::wstring>{L"MItem_CtrlEnterType"}));
    EXPECT_TRUE(OpenMenus().empty());
}

TEST_F(Menus, SubmenusOpenOnHoverAndCloseForASibling) {
    CMenuWnd2* top = OpenTop(L"menu_test_nested.xml", 150, 150);
    ASSERT_NE(top, nullptr);
    CPaintManagerUI& topPm = top->GetPaintManager();
    auto* zoom = top->FindItem(L"m_zoom");
    auto* clear = top->FindItem(L"m_clear");
    ASSERT_TRUE(zoom && clear);
    // This pointer is kept through both rounds. The checks on its manager show that the same
    // control moves to the submenu and back, and is not built again.
    CControlUI* ratio200 = topPm.FindControl(L"Menu_ZoomRatio_200");
    ASSERT_NE(ratio200, nullptr);
    EXPECT_FALSE(ratio200->IsVisible());

    // The second round shows that items which came home can be moved out again. The submenu is
    // fetched afresh each time, because the window of the first round is gone.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uitest::MoveMouse(ItemCenter(zoom));
        CMenuWnd2* sub = zoom->GetSubMenuWindow();
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(OpenMenus().size(), 2u);
        EXPECT_TRUE(IsWindowVisible(sub->GetHWND()));
        // The items moved into the submenu's window, beside the parent menu.
        EXPECT_EQ(ratio200->GetManager(), &sub->GetPaintManager());
        EXPECT_EQ(topPm.FindControl(L"Menu_ZoomRatio_200"), nullptr);
        EXPECT_TRUE(ratio200->IsVisible());
        const RECT topRc = uitest::WindowRect(top->GetHWND()), subRc = uitest::WindowRect(sub->GetHWND());
        // The submenu sits flush against the parent's right edge, with neither gap nor overlap.
        EXPECT_EQ(subRc.left, topRc.right);

        auto* more = sub->FindItem(L"m_more");
        ASSERT_NE(more, nullptr);
        uitest::MoveMouse(ItemCenter(more));
        ASSERT_NE(more->GetSubMenuWindow(), nullptr);
        EXPECT_EQ(OpenMenus().size(), 3u);
        if (round == 0) {
            RECT all = topRc;
            UnionRect(&all, &all, &subRc);
            const RECT third = uitest::WindowRect(more->GetSubMenuWindow()->GetHWND());
            UnionRect(&all, &all, &third);
            EXPECT_TRUE(uitest::SaveScreenShot(all, L"family_menu_nested.png"));
        }

        // A sibling without children closes the submenu below.
        uitest::MoveMouse(ItemCenter(sub->FindItem(L"Menu_ZoomRatio_200")));
        uitest::Pump(50);
        EXPECT_EQ(more->GetSubMenuWindow(), nullptr);
        EXPECT_EQ(OpenMenus().size(), 2u);

        // The sibling is in the top menu, so the first submenu closes now. The pointers sub and
        // more must not be used after this; zoom stays good, as it belongs to the top menu.
        uitest::MoveMouse(ItemCenter(clear));
        uitest::Pump(50);
        EXPECT_EQ(zoom->GetSubMenuWindow(), nullptr);
        EXPECT_EQ(OpenMenus().size(), 1u);
        // Home again, hidden, found by name in the top menu.
        EXPECT_EQ(ratio200->GetManager(), &topPm);
        EXPECT_EQ(topPm.FindControl(L"Menu_ZoomRatio_200"), ratio200);
        EXPECT_FALSE(ratio200->IsVisible());
    }
    // Hovering and closing submenus is not choosing, so the host got no message in either round.
    EXPECT_TRUE(host.choices.empty());
}

// Near the right edge of the screen, and low: the submenu opens on the parent's left and
// is raised to end at the bottom of the work area.
TEST_F(Menus, SubmenusStayOnScreen) {
    const RECT work = uitest::WorkArea();
    CMenuWnd2* top = OpenTop(L"menu_test_nested.xml", work.right - 90, work.bottom - 90);
    ASSERT_NE(top, nullptr);
    auto* zoom = top->FindItem(L"m_zoom");
    uitest::MoveMouse(ItemCenter(zoom));
    CMenuWnd2* sub = zoom->GetSubMenuWindow();
    ASSERT_NE(sub, nullptr);
    const RECT topRc = uitest::WindowRect(top->GetHWND()), subRc = uitest::WindowRect(sub->GetHWND());
    // With no room on the right the submenu flips to the other side and its right edge meets the
    // parent's left, so the parent stays uncovered.
    EXPECT_EQ(subRc.right, topRc.left);
    EXPECT_EQ(subRc.bottom, work.bottom);
    EXPECT_GE(subRc.left, work.left);
}

TEST_F(Menus, AClickOutsideClosesEveryMenuWithoutAChoice) {
    // The window covers 700 to 900 across and 100 to 300 down, so the click at 800,200 lands in
    // its middle, clear of the host and the menus.
    uitest::RecordingOwner elsewhere(700, 100, 200, 200);
    CMenuWnd2* top = OpenTop(L"menu_test_nested.xml", 150, 150);
    ASSERT_NE(top, nullptr);
    // The top menu is put in the foreground so that it has the activation to lose when the other
    // window is clicked.
    SetForegroundWindow(top->GetHWND());
    uitest::Pump(50);
    uitest::MoveMouse(ItemCenter(top->FindItem(L"m_zoom")));
    ASSERT_EQ(OpenMenus().size(), 2u);
    host.Button()->SetUserData(L"untouched");

    uitest::ClickAt(POINT{800, 200});
    uitest::Pump(150);
    EXPECT_TRUE(OpenMenus().empty());
    EXPECT_TRUE(host.choices.empty());
    // The sender's user data is written for a choice, so a menu that is dismissed leaves it as it
    // was.
    EXPECT_EQ(host.Button()->GetUserData(), L"untouched");
}

TEST_F(Menus, AChoiceInASubmenuClosesAllAndReachesTheSender) {
    CMenuWnd2* top = OpenTop(L"menu_test_nested.xml", 150, 150);
    ASSERT_NE(top, nullptr);
    auto* zoom = top->FindItem(L"m_zoom");
    uitest::MoveMouse(ItemCenter(zoom));
    CMenuWnd2* sub = zoom->GetSubMenuWindow();
    ASSERT_NE(sub, nullptr);
    auto* checked = sub->FindItem(L"Menu_ZoomRatio_100");
    ASSERT_NE(checked, nullptr);
    // The test did not set this, so the checked state comes with the built menu and survives the
    // move into the submenu's window.
    EXPECT_TRUE(checked->IsChecked());
    uitest::ClickAt(ItemCenter(sub->FindItem(L"Menu_ZoomRatio_200")));
    uitest::Pump(100);
    EXPECT_TRUE(OpenMenus().empty());
    // Two menus were open, yet the choice arrives once, under the name of the item that was
    // clicked.
    EXPECT_EQ(host.choices, (std::vector<std::wstring>{L"Menu_ZoomRatio_200"}));
}

TEST_F(Menus, ASkinThatDoesNotBuildGivesNoMenu) {
    const std::string log = uitest::FamilyLogPath();
    // Starts from an empty log, so the count below covers this test alone.
    DeleteFileA(log.c_str());
    EXPECT_EQ(OpenTop(L"no_such_menu.xml", 150, 150), nullptr);
    EXPECT_TRUE(OpenMenus().empty());
    auto* plain = new CMenuWnd;
    plain->SetSkinXml(L"no_such_menu.xml");
    EXPECT_EQ(plain->Show(host.Button(), 150, 150), (HWND) nullptr);
    const auto lines = uitest::ReadLogMessages(log);
    // One line from each of the two menu classes, which report a failed skin in the same words.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "menu skin not built: no_such_menu.xml"), 2);
}

TEST_F(Menus, EscapeClosesTheMenu) {
    CMenuWnd2* top = OpenTop(L"menu_ChooseSendType.xml", 150, 150);
    ASSERT_NE(top, nullptr);
    // Sent straight to the menu's window, so the test does not depend on which window has the
    // keyboard focus.
    SendMessage(top->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    uitest::Pump(80);
    EXPECT_TRUE(OpenMenus().empty());
    EXPECT_TRUE(host.choices.empty());
}

// The plain menu opened near the bottom right corner moves up and left to stay on screen,
// and a click on its item reaches the owner control as a notification of that name.
TEST_F(Menus, PlainMenuStaysOnScreenAndNotifiesItsOwner) {
    const RECT work = uitest::WorkArea();
    auto* menu = new CMenuWnd;
    menu->SetSkinXml(L"zqGroup_MenuMgrChat.xml");
    // Asked for 10 pixels from the right edge and 5 from the bottom, so a menu of 120 by 32 has to
    // move on both axes.
    HWND hwnd = menu->Show(host.Button(), work.right - 10, work.bottom - 5);
    ASSERT_NE(hwnd, (HWND) nullptr);
    uitest::Pump(80);
    const RECT rc = uitest::WindowRect(hwnd);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    EXPECT_EQ(rc.right - rc.left, 120);
    EXPECT_EQ(rc.bottom - rc.top, 32);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // returns ERROR for a window without a region, which would mean that the corners were not
    // shaped.
    zq::UniqueRegion shape(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(GetWindowRgn(hwnd, shape.get()), ERROR);
    EXPECT_FALSE(PtInRegion(shape.get(), 0, 0));  // a rounded corner
    EXPECT_TRUE(PtInRegion(shape.get(), 60, 16));
    CControlUI* item = menu->GetPaintManager().FindControl(L"menu_Mgr_closeChat");
    ASSERT_NE(item, nullptr);
    uitest::MoveMouse(uitest::ScreenCenter(hwnd, item->GetPos()));
    EXPECT_TRUE(uitest::SaveRendered(menu->GetPaintManager(), L"family_menu_mgr_chat.png"));

    uitest::ClickAt(uitest::ScreenCenter(hwnd, item->GetPos()));
    uitest::Pump(100);
    // The handle is tested and not the menu object, which must not be touched once its window has
    // closed.
    EXPECT_FALSE(IsWindow(hwnd));
    // The owner's notification passes through its paint manager to the host, with the item's name
    // as its type.
    EXPECT_NE(std::find(host.notified.begin(), host.notified.end(), L"menu_Mgr_closeChat"), host.notified.end());
}

TEST_F(Menus, PlainMenuClosesWhenItLosesTheFocus) {
    auto* menu = new CMenuWnd;
    menu->SetSkinXml(L"zqGroup_MenuMgrChat.xml");
    HWND hwnd = menu->Show(host.Button(), 300, 300);
    ASSERT_NE(hwnd, (HWND) nullptr);
    uitest::Pump(80);
    ASSERT_TRUE(IsWindowVisible(hwnd));
    // The host spans 60 to 560 across and 60 to 460 down, so this point is on it and away from the
    // menu at 300,300.
    uitest::ClickAt(POINT{100, 100});  // on the host
    uitest::Pump(100);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(std::find(host.notified.begin(), host.notified.end(), L"menu_Mgr_closeChat"), host.notified.end());
}

namespace {

// A button whose memory is poisoned, not freed, when it is deleted, so that any later use
// of a pointer to it reads garbage instead of what happened to be left there.
class DoomedButton : public CButtonUI {
public:
    // Runs after the destructor, with the size of the whole object, and overwrites the memory
    // before keeping its address. The block stays allocated, so a stale pointer meets the 0xDD
    // pattern and not a new object placed there.
    static void operator delete(void* p, std::size_t n) {
        std::memset(p, 0xDD, n);
        Graveyard().push_back(p);
    }
    static std::vector<void*>& Graveyard() {
        static std::vector<void*> dead;
        return dead;
    }
    // The class replaces only delete, so the memory came from the global operator new and goes
    // back through its counterpart.
    static void Bury() {
        for (void* p : Graveyard()) ::operator delete(p);
        Graveyard().clear();
    }
};

struct OwnerGone : Menus {
    DoomedButton* doomed = nullptr;
    void SetUp() override {
        Menus::SetUp();
        doomed = new DoomedButton;
        doomed->SetName(L"row_button");
        // The root layout owns the button from here on, so it is deleted through Remove or along
        // with the host, not by the fixture.
        static_cast<CContainerUI*>(host.pm.GetRoot())->Add(doomed);
    }
    // As when a member row is rebuilt from a server message while its menu is open.
    void DestroyOwner() {
        static_cast<CContainerUI*>(host.pm.GetRoot())->Remove(doomed);
        // The toolkit may put off deleting a removed control, so messages are pumped before the
        // check that it is really gone. Without that check the tests could pass with the owner
        // still alive.
        uitest::Pump(80);
        ASSERT_FALSE(DoomedButton::Graveyard().empty());
    }
    void TearDown() override {
        // The menus and the host go first, while the poisoned memory is still held; a late use of
        // the owner during their closing would hit the pattern. Burying it earlier would let the
        // memory be reused.
        Menus::TearDown();
        DoomedButton::Bury();
    }
};

}  // namespace

// The control a menu belongs to is destroyed while the menu is open: a click on the menu
// closes it and reports to nobody.
TEST_F(OwnerGone, PlainMenuReportsNothing) {
    auto* menu = new CMenuWnd;
    menu->SetSkinXml(L"zqGroup_MenuMgrChat.xml");
    HWND hwnd = menu->Show(doomed, 300, 300);
    ASSERT_NE(hwnd, (HWND) nullptr);
    uitest::Pump(80);
    CControlUI* item = menu->GetPaintManager().FindControl(L"menu_Mgr_closeChat");
    ASSERT_NE(item, nullptr);
    const POINT at = uitest::ScreenCenter(hwnd, item->GetPos());
    DestroyOwner();
    uitest::ClickAt(at);
    uitest::Pump(100);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(std::find(host.notified.begin(), host.notified.end(), L"menu_Mgr_closeChat"), host.notified.end());
}

TEST_F(OwnerGone, ExtensionMenuSetsNoUserDataAndPostsNoChoice) {
    auto* menu = new CMenuWnd2(host);
    // Init is called directly because OpenTop always passes the send button as the sender, and
    // here it has to be the doomed one.
    ASSERT_NE(menu->Init(nullptr, L"menu_ChooseSendType.xml", L"xml", doomed, 200, 200), (HWND) nullptr);
    uitest::Pump(80);
    const POINT at = ItemCenter(menu->FindItem(L"MItem_CtrlEnterType"));
    DestroyOwner();
    uitest::ClickAt(at);
    uitest::Pump(100);
    EXPECT_TRUE(OpenMenus().empty());
    // The host records even a message without a sender, so an empty list means that nothing was
    // posted at all.
    EXPECT_TRUE(host.choices.empty());
}
