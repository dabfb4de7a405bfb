// The family module object against what a user and the frame really do: a family server that
// stays down while the module keeps retrying, and the popup family window used by hand.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RecordingModes.h"
#include "UIlib.h"
#include "family/module/FamilyMain.h"
#include "family/module/tests/ModuleTestEnvironment.h"
#include "family/protocol/FamilyMessages.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

using namespace DuiLib;

namespace {

constexpr int kFamilySocket = 7;
constexpr uint32_t kMe = 5001;

// The reconnect timer is ticked by the test; the real one must not tick behind its back.
std::vector<std::pair<UINT, bool>>& Timers() {
    static std::vector<std::pair<UINT, bool>> timers;
    return timers;
}

// The main module as the frame drives it: against a family server that refuses connections,
// each attempt comes back later, as its own event, as a failed connect of the family socket.
class FakeMain : public recording::RecordingMainMode {
public:
    int connects = 0;
    bool serverDown = true;
    bool failurePending = false;
    bool popup = false;

    FakeMain() {
        sockets[3] = kFamilySocket;
        mainHwnd = frameHwnd =
            CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeMain() { DestroyWindow(mainHwnd); }
    int ConnectServer(int, int, int type) override {
        if (type != 3) return -1;
        ++connects;
        failurePending = serverDown;
        return 0;
    }
    bool IsPopupMode() override { return popup; }
};

struct OwnedSearch { HWND owner, found; };
BOOL CALLBACK FindOwned(HWND w, LPARAM p) {
    auto* search = reinterpret_cast<OwnedSearch*>(p);
    if (GetWindow(w, GW_OWNER) == search->owner && IsWindowVisible(w)) search->found = w;
    return TRUE;
}
HWND ShownWindowOwnedBy(HWND owner) {
    OwnedSearch search = {owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwned, LPARAM(&search));
    return search.found;
}

class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timers().clear();
        FamilyModuleSeams& s = GetFamilyModuleSeams();
        s = FamilyModuleSeams();
        s.setTimer = [](HWND, UINT id, UINT) { Timers().push_back({id, true}); };
        s.killTimer = [](HWND, UINT id) { Timers().push_back({id, false}); };
        SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
        me->dwUserID = kMe;
        me->nVipLevel = 3;
        me->nLevel = 10;
        store = std::make_unique<FamilyDataStore>(ProgramDir() + L"FamilyReviewTest.ini", "", nullptr);
    }
    void TearDown() override {
        module.reset();
        main.reset();
        GetFamilyModuleSeams() = FamilyModuleSeams();
    }
    void Start(bool popup) {
        main = std::make_unique<FakeMain>();
        main->popup = popup;
        module = std::make_unique<zqFamilyMain>(&manager, main.get(), store.get());
        LogicInfo info = {};
        info.nLogicID = LOGIC_ID_FAMILY;
        module->Initial(nullptr, nullptr, info);
    }
    // One tick of the reconnect timer, then the frame's report of an attempt it made.
    void Tick() {
        module->OnReconnectTimer();
        if (main->failurePending) {
            main->failurePending = false;
            module->OnSocketConnect(kFamilySocket, false);
        }
    }
    void Deliver(uint32_t sub, const FamilyBytes& body, uint32_t code = 0) {
        FamilyBytes msg = MakeFamilyMessage(sub, body, code);
        module->OnSocketMessage(kFamilySocket, reinterpret_cast<NetMessageHead*>(msg.data()),
                                msg.size() > 24 ? msg.data() + 24 : nullptr);
    }
    // The popup shown by the hall's message 66, logged in, its create panel opened.
    HWND PopupWithCreatePanel() {
        Start(true);
        const HWND window = zqFamilyMain::FamilyWindow();
        uint8_t show[14] = {1};
        const int x = 100, y = 80;
        std::memcpy(show + 4, &x, 4);
        std::memcpy(show + 8, &y, 4);
        LogicMsgHead head = {LMS_FAMILY_SHOW_WINDOW};
        module->OnLogicMsg(&head, show, sizeof show, nullptr);
        module->OnSocketConnect(kFamilySocket, true);
        Deliver(FAMILY_SUB_LOGIN, FamilyBytes());
        FamilyCreateCond cond = {1, 0, 0};
        Deliver(FAMILY_SUB_CREATE_COND, BodyOf(cond));
        const FamilyListHead noMembers = {0, 0};   // in no family: the add button shows
        Deliver(FAMILY_SUB_USER_LIST, BodyOf(noMembers), kUserListLastPart);
        SetForegroundWindow(window);
        UITest::PumpMessages(50);
        CPaintManagerUI* pm = module->GetPaintMgr();
        pm->UpdateLayout();
        EXPECT_TRUE(UITest::Click(pm, L"ButtonUI_AddGroup"));
        pm->UpdateLayout();
        EXPECT_TRUE(pm->FindControl(L"ver_CreateGroup")->IsVisible());
        return window;
    }
    // A press and release at the centre of a control, as the mouse gives them to the window.
    void RealClick(HWND window, const wchar_t* name) {
        CControlUI* control = module->GetPaintMgr()->FindControl(name);
        ASSERT_TRUE(control && control->IsVisible()) << name;
        const POINT at = UITest::Center(control);
        const LPARAM lp = MAKELPARAM(at.x, at.y);
        SendMessageW(window, WM_MOUSEMOVE, 0, lp);
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        SendMessageW(window, WM_LBUTTONUP, 0, lp);
        UITest::PumpMessages(50);
    }

    recording::RecordingManager manager;
    std::unique_ptr<FamilyDataStore> store;
    std::unique_ptr<FakeMain> main;
    std::unique_ptr<zqFamilyMain> module;
};

// ------------------------------------------------------------------ reconnection

// Every attempt at an unreachable server comes back as a failed connect: the cycle still makes
// one attempt per 20 ticks, whether it started at start-up or after a close.
TEST_F(ReviewTest, AServerThatStaysDownIsTriedOncePerTwentyTicks) {
    for (bool afterClose : {false, true}) {
        SCOPED_TRACE(afterClose ? "after a close" : "down at start-up");
        SetUp();
        Start(false);
        if (afterClose) {
            module->OnSocketConnect(kFamilySocket, true);
            module->OnSocketClose(kFamilySocket);
        } else {
            module->OnSocketConnect(kFamilySocket, false);   // the main module's first attempt
        }
        for (int tick = 0; tick < 60; ++tick) Tick();
        EXPECT_EQ(main->connects, 3);
        main->serverDown = false;   // back: the next attempt connects and the cycle ends
        Tick();
        module->OnSocketConnect(kFamilySocket, true);
        Tick();
        EXPECT_FALSE(module->IsDisconnected());
        EXPECT_EQ(main->connects, 4);
        ASSERT_FALSE(Timers().empty());
        EXPECT_EQ(Timers().back(), std::make_pair(UINT(TIMER_FAMILY_RECONNECT), false));
        TearDown();
    }
}

// The frame gives a socket's id to the next connection once the socket's failure is reported,
// and the lowest free id first. A failed attempt's id therefore soon names another connection
// (a game room entered meanwhile): the cycle's close must never reach it.
class FrameSockets : public FakeMain {
public:
    std::set<int> used;
    std::vector<int> closed;   // ids closed without a notice
    int pending = -1;          // the family attempt whose failure is still to be reported

    int Allocate() {
        int id = kFamilySocket;
        while (used.count(id)) id += 2;
        used.insert(id);
        return id;
    }
    int ConnectServer(int, int, int type) override {
        if (type != 3) return -1;
        ++connects;
        pending = sockets[3] = Allocate();
        return 0;
    }
    void ClearSocket(int type) override { sockets.erase(type); }
    int CloseSocket(int socket, bool) override {
        if (used.erase(socket)) closed.push_back(socket);
        for (auto it = sockets.begin(); it != sockets.end(); ++it) {
            if (it->second == socket) { sockets.erase(it); break; }
        }
        return 0;
    }
    void ReportFailure(ILogicMode* family) {
        const int id = pending;
        pending = -1;
        used.erase(id);   // released once reported
        family->OnSocketConnect(id, false);
    }
};

TEST_F(ReviewTest, TheCycleNeverClosesAConnectionThatGotAFailedAttemptsId) {
    auto frame = std::make_unique<FrameSockets>();
    FrameSockets* sockets = frame.get();
    main = std::move(frame);
    module = std::make_unique<zqFamilyMain>(&manager, main.get(), store.get());
    LogicInfo info = {};
    info.nLogicID = LOGIC_ID_FAMILY;
    module->Initial(nullptr, nullptr, info);

    sockets->ConnectServer(0, 0, 3);   // the main module's first attempt, refused
    sockets->ReportFailure(module.get());
    module->OnReconnectTimer();        // the cycle's first attempt, refused as well
    ASSERT_EQ(sockets->connects, 2);
    sockets->ReportFailure(module.get());
    const int room = sockets->Allocate();   // the user enters a game room
    for (int tick = 1; tick < 20; ++tick) module->OnReconnectTimer();
    EXPECT_TRUE(std::find(sockets->closed.begin(), sockets->closed.end(), room) == sockets->closed.end());
    EXPECT_TRUE(sockets->used.count(room));
    module->OnReconnectTimer();        // the next attempt gets an id of its own
    EXPECT_EQ(sockets->connects, 3);
    EXPECT_NE(sockets->sockets[3], room);
}

// ------------------------------------------------------------------ the popup used by hand

// In popup mode the create panel lives in the family window: clicking into the name field
// moves the focus to the field's own edit window, which is no reason to hide the popup.
TEST_F(ReviewTest, ThePopupStaysWhileItsNameFieldIsTypedInto) {
    const HWND window = PopupWithCreatePanel();
    ASSERT_TRUE(IsWindowVisible(window));
    RealClick(window, L"EditUI_CrateGroup_Name");
    EXPECT_TRUE(IsWindowVisible(window));
    const HWND native = GetFocus();
    ASSERT_TRUE(native && GetParent(native) == window);
    SendMessageW(native, WM_CHAR, L'A', 0);
    UITest::PumpMessages(20);
    EXPECT_EQ(std::wstring(module->GetPaintMgr()->FindControl(L"EditUI_CrateGroup_Name")->GetText().GetData()), L"A");
    EXPECT_TRUE(IsWindowVisible(window));
}

// The tip of an empty name is owned by the family window and takes the activation: the popup
// stays under it. Focus or activation going anywhere else still hides it.
TEST_F(ReviewTest, ThePopupStaysUnderItsOwnTipAndHidesForOtherWindows) {
    const HWND window = PopupWithCreatePanel();
    XCommonLogicFunc::SetSkinObserver_Logic(main->GetSkinObserver());
    RealClick(window, L"ButtonUI_DoCreate");
    const HWND tip = ShownWindowOwnedBy(window);
    ASSERT_TRUE(tip);
    EXPECT_EQ(GetForegroundWindow(), tip);
    EXPECT_TRUE(IsWindowVisible(window));

    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
    HWND owned = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
    HWND stranger = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Case { const char* what; UINT message; WPARAM wParam; LPARAM lParam; bool hides; } cases[] = {
        {"focus to its child", WM_KILLFOCUS, WPARAM(child), 0, false},
        {"activation to a window it owns", WM_ACTIVATE, WA_INACTIVE, LPARAM(owned), false},
        {"focus to another window", WM_KILLFOCUS, WPARAM(stranger), 0, true},
        {"activation to another window", WM_ACTIVATE, WA_INACTIVE, LPARAM(stranger), true},
        {"focus to no window", WM_KILLFOCUS, 0, 0, true},
    };
    for (const Case& c : cases) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        SendMessageW(window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(IsWindowVisible(window) == FALSE, c.hides) << c.what;
    }
    DestroyWindow(stranger);
    DestroyWindow(owned);
}

// A name pasted into the field is cut by the field's limit of 7 UTF-16 units; a character
// outside the basic plane cut in half there is dropped, the rest goes out.
TEST_F(ReviewTest, APastedNameCutInsideASurrogatePairIsSentWithoutTheHalf) {
    const HWND window = PopupWithCreatePanel();
    RealClick(window, L"EditUI_CrateGroup_Name");
    const HWND native = GetFocus();
    ASSERT_TRUE(native && GetParent(native) == window);
    const std::wstring pasted = L"\u9f99\u51e4\u5448\u7965\u5929\u4e0b\U0001F409";   // 6 + 2 units
    ASSERT_TRUE(OpenClipboard(native));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    SendMessageW(native, WM_PASTE, 0, 0);
    UITest::PumpMessages(20);
    wchar_t typed[16] = {};
    GetWindowTextW(native, typed, 16);
    ASSERT_EQ(std::wstring(typed), pasted.substr(0, 7));   // the dragon's first half only
    main->sent.clear();
    RealClick(window, L"ButtonUI_DoCreate");
    ASSERT_EQ(main->sent.size(), 1u);
    EXPECT_EQ(main->sent[0].assistantId, int(FAMILY_SUB_CREATE));
    const std::string name = "\xe9\xbe\x99\xe5\x87\xa4\xe5\x91\x88\xe7\xa5\xa5\xe5\xa4\xa9\xe4\xb8\x8b";
    EXPECT_EQ(main->sent[0].body, BuildCreateRequest(kMe, name));
}

}  // namespace
