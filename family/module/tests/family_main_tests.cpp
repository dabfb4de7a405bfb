// The family module object driven in-process: a recording main module (sends, connects, closes;
// the hall's family panel in its paint manager, or popup mode), a recording manager, ticks and
// tips through the module's seams, and a store of the test's own.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StubMainMode.h"
#include "UIlib.h"
#include "family/module/FamilyMain.h"
#include "family/module/tests/ModuleTestEnvironment.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XConfigData.h"
#include "testing/support/RealInput.h"

using namespace DuiLib;

namespace {

// The socket number FakeMain hands out for connection type 3. Tests use kFamilySocket + 1 for a
// socket that is not the family's, so the two must stay different.
constexpr int kFamilySocket = 7;
constexpr uint32_t kMe = 5001;

// Waits for something a real click sets off, which reaches the module only while this thread
// dispatches messages; a plain sleep would block it. The condition is tested before the first
// pump, so one that already holds returns true at once. The unsigned tick subtraction stays right
// when GetTickCount wraps round.
template <typename F>
bool PumpUntilTrue(F done, DWORD timeoutMs = 3000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        UITest::PumpMessages(10);
    }
    return true;
}

// ------------------------------------------------------------------ seams
struct Recorded {
    std::vector<std::pair<UINT, bool>> timers;   // id, set (false: killed)
    std::vector<std::wstring> tips;
    std::vector<HWND> tipParents;
    // The input clock the module reads in place of the system's. It stands still until a test
    // moves it, which makes the 199 ms and 200 ms steps of the double-click test exact.
    DWORD now = 100000;
    // Replays the log for one timer id, and the last entry wins: set then killed gives false, set
    // again gives true. A timer that was never set counts as not running.
    bool Running(UINT id) const {
        bool on = false;
        for (auto& t : timers) if (t.first == id) on = t.second;
        return on;
    }
};
// The seam lambdas capture nothing, so they reach the record through this one static object.
Recorded& Rec() {
    static Recorded r;
    return r;
}
// Starts a fresh record and assigns the seams again. The second part matters between tests as
// well: the test with a real double-click sets inputTime to null, and the next SetUp puts the fake
// clock back here.
void InstallSeams() {
    Rec() = Recorded();
    FamilyModuleSeams& s = GetFamilyModuleSeams();
    s.setTimer = [](HWND, UINT id, UINT) { Rec().timers.push_back({id, true}); };
    s.killTimer = [](HWND, UINT id) { Rec().timers.push_back({id, false}); };
    s.inputTime = [] { return Rec().now; };
    s.showTip = [](const wchar_t* text, HWND parent, int, int, int) {
        Rec().tips.push_back(text);
        Rec().tipParents.push_back(parent);
    };
}

// ------------------------------------------------------------------ the main module and manager
struct Sent {
    int socket;
    uint32_t main, sub;
    std::vector<uint8_t> body;
};

// A window holding the hall's family panel, as the main window does in child mode.
class HallWindow : public CWindowWnd {
public:
    CPaintManagerUI pm;
    bool hidesOnLostFocus = false;
    LPCTSTR GetWindowClassName() const override { return L"FamilyTestHall"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }   // as the main window's skinned class
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
        // The paint manager has to be bound to the window before the builder runs, because the
        // builder gets that manager for the controls it creates. If the XML yields no root, the
        // manager stays without a dialog and later control lookups find nothing.
        if (msg == WM_CREATE) {
            pm.Init(m_hWnd);
            CDialogBuilder builder;
            if (CControlUI* root = builder.Create(L"hall_rank_family.xml", static_cast<UINT>(0), nullptr, &pm)) {
                pm.AttachDialog(root);
            }
            return 0;
        }
        // As a main window that hides whenever it loses the focus.
        if (msg == WM_KILLFOCUS && hidesOnLostFocus) ::ShowWindow(m_hWnd, SW_HIDE);
        LRESULT res = 0;
        // The paint manager sees each message after WM_CREATE before the base class does. What it
        // reports as handled ends here with its own result.
        if (pm.MessageHandler(msg, w, l, res)) return res;
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

// Stands in for the main module: it records what the family module sends, connects and closes, and
// answers nothing by itself. Results of a connect or a request come from the test, through
// OnSocketConnect and Deliver.
class FakeMain : public StubMainMode {
public:
    std::vector<Sent> sent;
    int connects = 0;
    std::vector<int> closes;
    int familySocket = kFamilySocket;
    bool popup = false;
    HallWindow hall;

    // The hall is created without WS_VISIBLE, so it stays hidden until a test shows it. m_pPaint
    // must point at the hall's manager before the module starts, since in child mode the module
    // looks up its controls there.
    FakeMain() { hall.Create(nullptr, L"hall", WS_POPUP, 0, 0, 0, 380, 460); m_pPaint = &hall.pm; }
    // The window is destroyed while the hall member still exists to handle its last messages. The
    // IsWindow check covers a window that is already gone.
    ~FakeMain() { if (IsWindow(hall.GetHWND())) DestroyWindow(hall.GetHWND()); }
    HWND GetMainHwnd() override { return hall.GetHWND(); }
    // Reports the whole length as sent, so the module sees a send that succeeded. The last two
    // arguments are not recorded.
    int SendData(int socket, const void* data, int length, int mainId, int sub, int, int) override {
        const auto* p = static_cast<const uint8_t*>(data);
        sent.push_back({socket, uint32_t(mainId), uint32_t(sub), std::vector<uint8_t>(p, p + length)});
        return length;
    }
    // Counts attempts for type 3 and returns without reporting an outcome. The reconnection test
    // plays the server and calls OnSocketConnect after an attempt.
    int ConnectServer(int, int, int type) override { if (type == 3) ++connects; return 0; }
    int CloseSocket(int socket, bool) override { closes.push_back(socket); return 0; }
    // Type 3 gives the family socket, 7 unless a test changes familySocket, and any other type
    // gives -1.
    int GetSocket(int type) override { return type == 3 ? familySocket : -1; }
    bool IsPopupMode() override { return popup; }
    // The sub ids in the order they were sent, so comparing the result checks the order and the
    // number of requests in one step.
    std::vector<uint32_t> Subs() const {
        std::vector<uint32_t> subs;
        for (auto& s : sent) subs.push_back(s.sub);
        return subs;
    }
};

// A logic message as it arrived: target is the id of the receiving module, id is the message's own
// id.
struct LogicRecord {
    int target, id;
    std::vector<uint8_t> data;
};

// Writes to a log it does not own. The main and the hall module share one, so the order of
// messages across the two is kept.
class RecordingModule : public StubMainMode {
public:
    int id;
    std::vector<LogicRecord>* log;
    RecordingModule(int id, std::vector<LogicRecord>* log) : id(id), log(log) {}
    int OnLogicMsg(LogicMsgHead* head, void* data, int length, void*) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // A null pointer is logged as empty data whatever the length says, so a message without a
        // body can be recorded without reading from it.
        log->push_back({id, head->nLogicMsgID, p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>()});
        return 0;
    }
};

class FakeManager : public ILogicModeMgr {
public:
    std::vector<LogicRecord> logic;
    std::vector<int> registered;
    // Both modules hold the address of this manager's logic vector, so the manager must outlive
    // them and stay where it was built.
    RecordingModule main{LOGIC_ID_MAIN, &logic}, hall{LOGIC_ID_HALL, &logic};
    ILogicMode* GetLogic(int id) override {
        return id == LOGIC_ID_MAIN ? static_cast<ILogicMode*>(&main) : id == LOGIC_ID_HALL ? &hall : nullptr;
    }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    // Delivers at once, inside the call, so a test can check the log right after the action. An id
    // other than main or hall has no module: the call returns 1 and nothing is logged.
    int SendLogicMsg(int id, LogicMsgHead* h, void* d, int n, void* o) override {
        ILogicMode* m = GetLogic(id);
        return m ? m->OnLogicMsg(h, d, n, o) : 1;
    }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    // Keeps the order of registration, which the tests compare as a whole list. The module passed
    // in is not kept, so messages reach it through OnSocketMessage and not through this manager.
    int RegNetMsg(int, int mainId, ILogicMode*) override { registered.push_back(mainId); return 0; }
    IMainLogicMode* GetMainLogicMode() override { return nullptr; }
    void InitialAllMode() override {}
    void InitialMode(int) override {}
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }
    // Filters by message id, not by receiver; a test that cares who got the message checks target
    // in the result. The records are copies and stay valid when more messages arrive.
    std::vector<LogicRecord> Of(int id) const {
        std::vector<LogicRecord> out;
        for (auto& r : logic) if (r.id == id) out.push_back(r);
        return out;
    }
};

// The module with its other windows recorded.
class TestFamilyMain : public zqFamilyMain {
public:
    using zqFamilyMain::zqFamilyMain;
    std::vector<std::pair<uint32_t, POINT>> detailOpened;
    int chatOpened = 0, detailHidden = 0, chatDispatched = 0, transfersAborted = 0;
    // ChatOpen sleeps this long on the calling thread. Input that arrives meanwhile waits in the
    // queue, which is how a click comes to be handled long after it was made.
    DWORD chatOpenMs = 0;   // how long opening the chat window takes
    // What ChatUnreadTotal answers. The blink timer test changes it between ticks to let messages
    // arrive or be read.
    int unread = 0;
    std::vector<bool> selfChat;

protected:
    void ChatSetSelfChat(bool enable) override { selfChat.push_back(enable); }
    // Counts messages that got past the module's checks on socket and size. A message refused
    // there must leave this number alone.
    void ChatDispatch(int, NetMessageHead*, void*) override { ++chatDispatched; }
    void ChatOpen() override {
        // Counted before the sleep, so the number is already right while the call still blocks.
        ++chatOpened;
        if (chatOpenMs) Sleep(chatOpenMs);
    }
    void ChatAbortTransfers() override { ++transfersAborted; }
    int ChatUnreadTotal() override { return unread; }
    void DetailHide() override { ++detailHidden; }
    void DetailOpen(uint32_t id, int x, int y) override { detailOpened.push_back({id, POINT{x, y}}); }
};

// A zeroed record with the fields the tests look at. The name is given in the system's ANSI code
// page and stored as UTF-8, cut to the field's size by PutUtf8Field. The member count is 3
// whatever member lists a test delivers.
FamilyGroupRecord Group(uint32_t id, uint32_t master, const std::string& ansiName) {
    FamilyGroupRecord g = {};
    g.uGroupID = id;
    g.uMasterID = master;
    g.uMemberCount = 3;
    PutUtf8Field(g.szGroupName, sizeof g.szGroupName, AnsiToUtf8Text(ansiName));
    PutUtf8Field(g.szMasterName, sizeof g.szMasterName, "master");
    return g;
}

// A member who is online. Whether the record means the user depends on the id alone: with kMe it
// puts the user into the given family.
FamilyUserRecord Member(uint32_t group, uint32_t user) {
    FamilyUserRecord m = {};
    m.uGroupID = group;
    m.uUserID = user;
    std::strcpy(m.szName, "member");
    m.bOnline = 1;
    return m;
}

// The head with the record count, then the records one after another with nothing between them.
// With no groups the body is the 8-byte head alone, which makes a 32-byte message with the 24-byte
// network header.
FamilyBytes ListBody(const std::vector<FamilyGroupRecord>& groups) {
    FamilyListHead head = {0, uint32_t(groups.size())};
    FamilyBytes body = BodyOf(head);
    for (auto& g : groups) { FamilyBytes r = BodyOf(g); body.insert(body.end(), r.begin(), r.end()); }
    return body;
}

// The same layout as ListBody, with user records. Whether more parts follow is not in the body:
// callers say so with the message code, kUserListLastPart for the last part.
FamilyBytes MembersBody(const std::vector<FamilyUserRecord>& members) {
    FamilyListHead head = {0, uint32_t(members.size())};
    FamilyBytes body = BodyOf(head);
    for (auto& m : members) { FamilyBytes r = BodyOf(m); body.insert(body.end(), r.begin(), r.end()); }
    return body;
}

// Binary mode keeps the \r\n of the text as written. A failed open ends this helper and marks the
// test as failed, but the calling test goes on.
void WriteFile(const std::wstring& path, const char* text) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(f);
    fputs(text, f);
    fclose(f);
}

// Tests with a table of cases call SetUp and TearDown themselves for each case, on top of the
// calls the framework makes. Both must therefore stand being run several times within one test.
class FamilyMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSeams();
        // The cached area and the ini file would carry one test's area over into the next, so both
        // go before a module is made.
        ForgetFamilyAreaCache();
        DeleteFileW((ProgramDir() + L"wbConfig.ini").c_str());
        // The user details are one object for the whole process. Setting id, VIP level and level
        // here undoes what an earlier test changed; a test that needs other values sets them after
        // SetUp.
        SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
        me->dwUserID = kMe;
        me->nVipLevel = 3;
        me->nLevel = 10;
        store = std::make_unique<FamilyDataStore>(ProgramDir() + L"FamilyTest.ini", "", nullptr);
    }
    // The module goes first because it holds plain pointers to the main module and the store. In a
    // second call the pointers are already empty and the file is gone, and neither does harm.
    void TearDown() override {
        module.reset();
        main.reset();
        DeleteFileW((ProgramDir() + L"wbConfig.ini").c_str());
    }
    // The mode is set before the module is built, so that the module sees it when Initial makes
    // its window. What a test wants in place from the beginning, such as the ini file or the
    // user's levels, has to be set before this call.
    void Start(bool popup = false) {
        main = std::make_unique<FakeMain>();
        main->popup = popup;
        module = std::make_unique<TestFamilyMain>(&manager, main.get(), store.get());
        LogicInfo info = {};
        info.nLogicID = LOGIC_ID_FAMILY;
        module->Initial(nullptr, nullptr, info);
    }
    // Builds a full message and hands it over as the network layer would: the header, then a
    // pointer to what follows its 24 bytes. A message of just the header gets a null body, as the
    // login results here do. The buffer lives only for the call.
    void Deliver(uint32_t sub, const FamilyBytes& body, uint32_t code = 0, int socket = kFamilySocket,
                 uint32_t mainId = FAMILY_MAIN_ID) {
        FamilyBytes msg = MakeFamilyMessage(sub, body, code, mainId);
        auto* head = reinterpret_cast<NetMessageHead*>(msg.data());
        module->OnSocketMessage(socket, head, msg.size() > 24 ? msg.data() + 24 : nullptr);
    }
    // Connects and accepts the login, then drops the requests the module sent on the way. Tests
    // that start from here see in sent just what they cause themselves.
    void LoggedIn() {
        module->OnSocketConnect(kFamilySocket, true);
        Deliver(FAMILY_SUB_LOGIN, FamilyBytes(), 0);
        main->sent.clear();
    }
    // Conditions(0, 0) lets any user create a family; the tests of the create panel use it to get
    // past the checks of the add button.
    void Conditions(uint32_t vip, uint32_t level) {
        FamilyCreateCond c = {1, vip, level};
        Deliver(FAMILY_SUB_CREATE_COND, BodyOf(c));
    }
    // In child mode this is the hall's paint manager, in popup mode the module's own. Looking
    // controls up through it lets the helpers work in both.
    CPaintManagerUI* Pm() { return module->LookupManager(); }
    // GetInterface gives an untyped pointer, so the cast must name the very type that was asked
    // for. The control has to exist already, which means after Start.
    CContainerUI* List() {
        return static_cast<CContainerUI*>(Pm()->FindControl(L"DeskListUI_GroupList")->GetInterface(L"Container"));
    }
    // Raises the control's notification directly, with no mouse and no hit test, so it works on a
    // hidden hall. The module's handler has finished when this returns.
    void Notify(CControlUI* sender, const wchar_t* type) {
        TNotifyUI msg;
        msg.sType = type;
        msg.pSender = sender;
        msg.ptMouse = POINT{20, 30};
        sender->OnNotify(&msg);
    }
    // Saves a picture to look at; nothing is compared. A directory that already exists makes
    // CreateDirectoryW fail, which does not matter. Rendering also lays the controls out, and the
    // bitmap is ours to delete.
    void Save(const wchar_t* name) {
        CreateDirectoryW(L"" ZQ_FAMILY_MODULE_SCREENS, nullptr);
        HBITMAP bmp = UITest::Render(Pm(), 380, 460);
        UITest::SaveBitmap(bmp, (std::wstring(L"" ZQ_FAMILY_MODULE_SCREENS) + L"\\" + name).c_str());
        DeleteObject(bmp);
    }

    // Members are destroyed from the last to the first, so the module goes before the main module,
    // the store and the manager it points to. Keep this order when adding members.
    FakeManager manager;
    std::unique_ptr<FamilyDataStore> store;
    std::unique_ptr<FakeMain> main;
    std::unique_ptr<TestFamilyMain> module;
};

// ------------------------------------------------------------------ login and reconnection

TEST_F(FamilyMainTest, RegistersAndFindsTheHallsControlsInChildMode) {
    Start();
    EXPECT_EQ(manager.registered, (std::vector<int>{int(FAMILY_MAIN_ID), 113, 300}));
    ASSERT_TRUE(zqFamilyMain::FamilyWindow());
    EXPECT_FALSE(IsWindowVisible(zqFamilyMain::FamilyWindow()));
    EXPECT_EQ(GetWindowLongW(zqFamilyMain::FamilyWindow(), GWL_STYLE) & WS_CHILD, LONG(WS_CHILD));
    EXPECT_EQ(Pm(), &main->hall.pm);
    EXPECT_FALSE(Pm()->FindControl(L"ButtonUI_AddGroup")->IsVisible());
    EXPECT_FALSE(Pm()->FindControl(L"ver_CreateGroup")->IsVisible());
    EXPECT_EQ(List()->GetVerticalScrollBar()->GetFixedWidth(), 19);
}

// A connect sends the login alone. The create conditions and the list are asked for after the
// server has accepted it, which the next test checks.
TEST_F(FamilyMainTest, ConnectOfTheFamilySocketLogsIn) {
    Start();
    module->OnSocketConnect(kFamilySocket + 1, true);   // another socket
    EXPECT_TRUE(main->sent.empty());
    module->OnSocketConnect(kFamilySocket, true);
    ASSERT_EQ(main->Subs(), (std::vector<uint32_t>{FAMILY_SUB_LOGIN}));
    EXPECT_EQ(main->sent[0].socket, kFamilySocket);
    EXPECT_EQ(main->sent[0].main, FAMILY_MAIN_ID);
    EXPECT_EQ(main->sent[0].body, BuildLoginRequest(kMe));
    EXPECT_FALSE(module->IsDisconnected());
}

TEST_F(FamilyMainTest, LoginResultRequestsConditionsAndTheAreasList) {
    struct Case {
        const char* name;
        const char* wbConfig;   // null: no file
        bool areaMessage;
        uint32_t area, agency;
    } cases[] = {
        {"no file, no message 70", nullptr, false, 0, 1},
        {"file", "[Area]\r\nAreaID=21\r\n[WBID]\r\nID=4\r\n", false, 21, 4},
        {"message 70 wins over the file", "[Area]\r\nAreaID=21\r\n[WBID]\r\nID=4\r\n", true, 33, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own clean state: a cached area or an ini file of the case before
        // would decide the result of this one.
        SetUp();
        if (c.wbConfig) WriteFile(ProgramDir() + L"wbConfig.ini", c.wbConfig);
        Start();
        if (c.areaMessage) {
            LogicFamilyAreaInfo area = {33, 9};
            LogicMsgHead head = {LMS_FAMILY_AREA_INFO};
            module->OnLogicMsg(&head, &area, 7, nullptr);   // short: ignored
            module->OnLogicMsg(&head, nullptr, 8, nullptr);
            module->OnLogicMsg(&head, &area, sizeof area, nullptr);
        }
        module->OnSocketConnect(kFamilySocket, true);
        // Drops the login request, so the check after the failed login sees only what the result
        // itself caused.
        main->sent.clear();
        Deliver(FAMILY_SUB_LOGIN, FamilyBytes(), 1);   // failure: nothing
        EXPECT_TRUE(main->sent.empty());
        Deliver(FAMILY_SUB_LOGIN, FamilyBytes(), 0);
        // Both the order and the number are fixed: the create conditions first, then the list,
        // with the area and agency this case expects.
        ASSERT_EQ(main->Subs(), (std::vector<uint32_t>{FAMILY_SUB_CREATE_COND, FAMILY_SUB_LIST}));
        EXPECT_EQ(main->sent[0].body, BuildCreateCondRequest(kMe));
        EXPECT_EQ(main->sent[1].body, BuildListRequest(c.area, kMe, c.agency));
        EXPECT_TRUE(Rec().Running(TIMER_FAMILY_BLINK));
        TearDown();
    }
}

// The first attempt comes on the first tick, the next ones 20 ticks apart. In 41 ticks that is
// ticks 1, 21 and 41, so three connects. Both ways of losing the connection must give the same
// rhythm and the same two closes.
TEST_F(FamilyMainTest, ReconnectsOncePerTwentyTicksAfterACloseOrAFailedConnect) {
    for (bool failedConnect : {false, true}) {
        SCOPED_TRACE(failedConnect ? "failed connect" : "close");
        SetUp();
        Start();
        if (failedConnect) {
            module->OnSocketConnect(kFamilySocket + 1, false);   // another socket: nothing
            EXPECT_FALSE(Rec().Running(TIMER_FAMILY_RECONNECT));
            module->OnSocketConnect(kFamilySocket, false);
        } else {
            // A login starts the blink timer, so the close has a running timer to stop and an
            // established connection to lose.
            LoggedIn();
            module->OnSocketClose(kFamilySocket + 1);
            EXPECT_FALSE(Rec().Running(TIMER_FAMILY_RECONNECT));
            EXPECT_EQ(module->transfersAborted, 0);
            module->OnSocketClose(kFamilySocket);
            EXPECT_FALSE(Rec().Running(TIMER_FAMILY_BLINK));
            EXPECT_EQ(module->transfersAborted, 1);   // unfinished pictures cannot be completed now
        }
        EXPECT_TRUE(Rec().Running(TIMER_FAMILY_RECONNECT));
        int connectsAt[3] = {};
        for (int tick = 1; tick <= 41; ++tick) {
            const int before = main->connects;
            module->OnReconnectTimer();
            // The server stays down: the frame reports every attempt as a failed connect.
            if (main->connects != before) module->OnSocketConnect(kFamilySocket, false);
            // Tick 20 must still show one attempt and tick 21 the second, which pins the distance
            // from both sides.
            if (tick == 1) connectsAt[0] = main->connects;
            if (tick == 20) connectsAt[1] = main->connects;
            if (tick == 21) connectsAt[2] = main->connects;
        }
        EXPECT_EQ(connectsAt[0], 1);
        EXPECT_EQ(connectsAt[1], 1);
        EXPECT_EQ(connectsAt[2], 2);
        EXPECT_EQ(main->connects, 3);
        EXPECT_EQ(main->closes, (std::vector<int>{kFamilySocket, kFamilySocket}));
        // After a good connect the next tick makes no attempt and the timer is stopped, so the
        // count stays at three.
        module->OnSocketConnect(kFamilySocket, true);
        module->OnReconnectTimer();
        EXPECT_FALSE(Rec().Running(TIMER_FAMILY_RECONNECT));
        EXPECT_EQ(main->connects, 3);
        TearDown();
    }
}

TEST_F(FamilyMainTest, MessagesOfOtherSocketsAndBrokenSizesTouchNothing) {
    Start();
    LoggedIn();
    // Set back after the login, whose messages may have been passed on to the chat window, so that
    // the count covers the refused messages alone.
    module->chatDispatched = 0;
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "a")}), 0, kFamilySocket + 1);
    FamilyBytes broken = ListBody({Group(2, 10, "b")});
    // The head still announces one record but a byte of it is missing, so the size no longer fits
    // the count and the whole message is dropped.
    broken.pop_back();
    Deliver(FAMILY_SUB_GROUP_LIST, broken);
    Deliver(FAMILY_SUB_CREATE, FamilyBytes(331, 0));
    EXPECT_EQ(store->GetGroupCount(), 0u);
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_EQ(module->chatDispatched, 0);   // dropped before the chat window too
}

// ------------------------------------------------------------------ list items

TEST_F(FamilyMainTest, ListItemsOwnFamilyFirstWithItsMarkerAndNoDuplicateRows) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({}));   // count 0, size 32: accepted, adds nothing
    EXPECT_EQ(List()->GetCount(), 0);
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha"), Group(2, 20, "Beta"), Group(3, 30, "Gamma")}));
    // Family 2 arrives a second time under another name. Rows and store entries go by the family
    // id, so both counts stay at three.
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(2, 20, "Beta2")}));
    EXPECT_EQ(List()->GetCount(), 3);
    EXPECT_EQ(store->GetGroupCount(), 3u);

    // Not in a family: the add button shows; hovering a row offers its join button.
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({}), kUserListLastPart);
    EXPECT_TRUE(Pm()->FindControl(L"ButtonUI_AddGroup")->IsVisible());
    // The item is used to the end of the test, across later lists and a change of order. Moving
    // rows must not make it anew, or this pointer would dangle.
    const FamilyGroupItem* beta = module->FindItem(2);
    ASSERT_TRUE(beta);
    Notify(beta->child[FamilyGroupItem::Select], L"mouseenter");
    EXPECT_TRUE(beta->child[FamilyGroupItem::Join]->IsVisible());
    EXPECT_TRUE(beta->child[FamilyGroupItem::Highlight]->IsVisible());
    EXPECT_FALSE(module->FindItem(1)->child[FamilyGroupItem::Highlight]->IsVisible());
    main->sent.clear();
    Notify(beta->child[FamilyGroupItem::Join], L"click");
    ASSERT_EQ(main->Subs(), (std::vector<uint32_t>{FAMILY_SUB_JOIN}));
    // The request carries the family's master as well as its id: user 5001, master 20, family 2,
    // the last two taken from the row that was hovered.
    EXPECT_EQ(main->sent[0].body, BuildJoinRequest(kMe, 20, 2));
    EXPECT_FALSE(beta->child[FamilyGroupItem::Highlight]->IsVisible());
    Save(L"family_list.png");

    // Member of family 3: it moves to the top with its marker, the add button goes.
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(3, kMe), Member(3, 77)}), kUserListLastPart);
    const FamilyGroupItem* gamma = module->FindItem(3);
    EXPECT_EQ(List()->GetItemAt(0), gamma->root);
    EXPECT_TRUE(gamma->child[FamilyGroupItem::Marker]->IsVisible());
    EXPECT_FALSE(beta->child[FamilyGroupItem::Marker]->IsVisible());
    // The own family's name is drawn in #ffc200, the others in #ffedb6. The colour is part of the
    // control's text, so the text is searched for it.
    EXPECT_NE(std::wstring(gamma->child[FamilyGroupItem::Name]->GetText().GetData()).find(L"#ffc200"), std::wstring::npos);
    EXPECT_FALSE(Pm()->FindControl(L"ButtonUI_AddGroup")->IsVisible());
    Notify(beta->child[FamilyGroupItem::Select], L"mouseenter");
    EXPECT_FALSE(beta->child[FamilyGroupItem::Join]->IsVisible());   // in a family: no join
    Save(L"family_list_own.png");
}

// A name comes from the server and is put into a text the toolkit parses. Each opening character
// is doubled, so <b>x</b>{y} becomes <<b>x<</b>{{y}; the closing ones stay single. The colour tag
// around the name is the module's own and stays markup.
TEST_F(FamilyMainTest, NamesHoldingMarkupAreShownLiterally) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "<b>x</b>{y}")}));
    const FamilyGroupItem* item = module->FindItem(1);
    ASSERT_TRUE(item);
    const std::wstring text = item->child[FamilyGroupItem::Name]->GetText().GetData();
    // The toolkit reads "<<" and "{{" as the characters themselves.
    EXPECT_EQ(text, L"<c #ffedb6><<b>x<</b>{{y}</c>");
}

// No user list follows the creation, so the module itself must enter the user into family 9, with
// member kind 1 and VIP level 3 from the user details. The new row goes above Alpha, as an own
// family does.
TEST_F(FamilyMainTest, ServersCreatedFamilyMakesTheMasterAMember) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha")}));
    Deliver(FAMILY_SUB_CREATE, BodyOf(Group(9, kMe, "Mine")));
    FamilyUserItem me;
    ASSERT_TRUE(store->GetMember(kMe, me));
    EXPECT_EQ(me.groupId, 9u);
    EXPECT_EQ(me.memberKind, 1u);
    EXPECT_EQ(me.vipLevel, 3u);
    EXPECT_EQ(List()->GetItemAt(0), module->FindItem(9)->root);
    EXPECT_TRUE(module->FindItem(9)->child[FamilyGroupItem::Marker]->IsVisible());
}

// The double-click comes at 100000 on the fake clock. A click at 100199 falls within the guard and
// is dropped; one at 100200 is exactly 200 ms later and opens the detail.
TEST_F(FamilyMainTest, ClickOpensTheDetailOnlyFrom200msAfterADoubleClick) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha")}));
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(1, kMe)}), kUserListLastPart);
    CControlUI* select = module->FindItem(1)->child[FamilyGroupItem::Select];
    Notify(select, L"dbclick");
    EXPECT_EQ(module->chatOpened, 1);
    EXPECT_EQ(manager.Of(LMS_FAMILY_CHAT_OPENED).size(), 1u);
    Rec().now += 199;
    Notify(select, L"click");
    EXPECT_TRUE(module->detailOpened.empty());
    Rec().now += 1;
    Notify(select, L"click");
    ASSERT_EQ(module->detailOpened.size(), 1u);
    EXPECT_EQ(module->detailOpened[0].first, 1u);
}

// A real double-click on the own family while opening the chat window takes 300 ms: the click
// that follows the double-click is handled long after it, yet came 30 ms after it, and opens no
// detail; a click given later than the guard does.
TEST_F(FamilyMainTest, ClickRightAfterARealDoubleClickOpensNoDetailHoweverLateItIsHandled) {
    // With no fake clock the module takes the time of the real input. The guard must compare when
    // the clicks were made, not when they were handled, and real input alone can tell the two
    // apart.
    GetFamilyModuleSeams().inputTime = nullptr;
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha")}));
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(1, kMe)}), kUserListLastPart);
    module->chatOpenMs = 300;
    HWND hall = main->hall.GetHWND();
    // A real click goes to whatever window is on top at that point, so the hall must be visible
    // and above the others. The pump then lets it finish its layout, without which the row would
    // have no position to aim at.
    SetWindowPos(hall, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(hall);
    UITest::PumpMessages(100);
    const RECT rc = module->FindItem(1)->child[FamilyGroupItem::Select]->GetPos();
    ASSERT_GT(rc.bottom - rc.top, 10);
    POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // GetPos gives client coordinates of the hall, while the mouse is driven in screen
    // coordinates.
    ClientToScreen(hall, &at);

    zqtest::DoubleClickAt(at.x, at.y);
    ASSERT_TRUE(PumpUntilTrue([&] { return module->chatOpened == 1; }));
    // Gives the last click of the pair, held up behind the 300 ms in ChatOpen, time to be handled.
    // If it opened a detail, the count below would be 2.
    UITest::PumpMessages(100);
    // The first click of the pair opens the detail, as any click does; the double-click hides it.
    EXPECT_EQ(module->detailOpened.size(), 1u);
    EXPECT_GE(module->detailHidden, 1);

    // Longer than the 200 ms guard, so the next click counts as one of its own.
    Sleep(250);
    zqtest::ClickAt(at.x, at.y);
    EXPECT_TRUE(PumpUntilTrue([&] { return module->detailOpened.size() == 2u; }));
    // The hall was made topmost and would cover windows that later tests click on.
    ShowWindow(hall, SW_HIDE);
}

// ------------------------------------------------------------------ creation and joining

TEST_F(FamilyMainTest, AddButtonChecksVipBeforeLevel) {
    struct Case {
        int vip, level;
        uint32_t needVip, needLevel;
        const wchar_t* tip;   // null: the create panel opens
    } cases[] = {
        {0, 99, 1, 0, L"VIP1以上才能创建."},
        {0, 0, 1, 50, L"VIP1以上才能创建."},
        {3, 9, 3, 10, L"等级Lv10以上才能创建."},
        {3, 10, 3, 10, nullptr},
        {3, 10, 0x80000000u, 0, L"VIP-2147483648以上才能创建."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needVip);
        SetUp();
        // Set after SetUp, which gives VIP 3 and level 10, and before the module starts.
        XConfigData::Inst()->GetUserDetailInfo()->nVipLevel = c.vip;
        XConfigData::Inst()->GetUserDetailInfo()->nLevel = c.level;
        Start();
        LoggedIn();
        Conditions(c.needVip, c.needLevel);
        Notify(Pm()->FindControl(L"ButtonUI_AddGroup"), L"click");
        CControlUI* tipPanel = Pm()->FindControl(L"ver_familygroup_tip");
        CControlUI* create = Pm()->FindControl(L"ver_CreateGroup");
        if (c.tip) {
            EXPECT_TRUE(tipPanel->IsVisible());
            EXPECT_FALSE(create->IsVisible());
            EXPECT_EQ(std::wstring(Pm()->FindControl(L"TextUI_groupTip_desc")->GetText().GetData()), c.tip);
        } else {
            EXPECT_FALSE(tipPanel->IsVisible());
            EXPECT_TRUE(create->IsVisible());
        }
        TearDown();
    }
}

// The field holds at most 7 characters, counted as characters and not as bytes. Seven CJK
// characters of 3 bytes each make 21 bytes of UTF-8, and all of them must arrive in the request.
TEST_F(FamilyMainTest, CreateSendsTheNameAsUtf8AndRefusesAnEmptyOne) {
    Start();
    LoggedIn();
    Conditions(0, 0);
    Notify(Pm()->FindControl(L"ButtonUI_AddGroup"), L"click");
    Save(L"family_create_panel.png");
    CControlUI* doCreate = Pm()->FindControl(L"ButtonUI_DoCreate");
    // The first click comes with the field still empty: a tip over the family window and no
    // request. The panel can still be used afterwards, as the second click shows.
    Notify(doCreate, L"click");
    EXPECT_TRUE(main->sent.empty());
    ASSERT_EQ(Rec().tips, (std::vector<std::wstring>{L"请输入家族名称！"}));
    EXPECT_EQ(Rec().tipParents[0], zqFamilyMain::FamilyWindow());

    auto* edit = static_cast<CEditUI*>(Pm()->FindControl(L"EditUI_CrateGroup_Name")->GetInterface(L"Edit"));
    EXPECT_EQ(edit->GetMaxChar(), 7u);
    edit->SetText(L"\u9f99\u51e4\u5448\u7965\u5929\u4e0b\u4e00");   // 7 CJK characters
    Notify(doCreate, L"click");
    ASSERT_EQ(main->Subs(), (std::vector<uint32_t>{FAMILY_SUB_CREATE}));
    const std::string utf8 = "\xe9\xbe\x99\xe5\x87\xa4\xe5\x91\x88\xe7\xa5\xa5\xe5\xa4\xa9\xe4\xb8\x8b\xe4\xb8\x80";
    EXPECT_EQ(main->sent[0].body, BuildCreateRequest(kMe, utf8));
    EXPECT_EQ(utf8.size(), 21u);
    // The panel closes when the request is sent, without waiting for the server's answer.
    EXPECT_FALSE(Pm()->FindControl(L"ver_CreateGroup")->IsVisible());
}

// Real mouse input on the hall: the name field opens its native edit window and takes typing.
TEST_F(FamilyMainTest, ClickingIntoTheNameFieldEditsIt) {
    Start();
    LoggedIn();
    Conditions(0, 0);
    Notify(Pm()->FindControl(L"ButtonUI_AddGroup"), L"click");
    HWND hall = main->hall.GetHWND();
    ShowWindow(hall, SW_SHOW);
    SetForegroundWindow(hall);
    UITest::PumpMessages(50);
    CControlUI* field = Pm()->FindControl(L"EditUI_CrateGroup_Name");
    ASSERT_TRUE(field && field->IsVisible());
    const RECT rc = field->GetPos();
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // The messages go straight to the hall, so the place of the cursor on the screen does not
    // matter. The coordinates are the hall's client coordinates, as GetPos gives them.
    SendMessageW(hall, WM_MOUSEMOVE, 0, at);
    SendMessageW(hall, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(hall, WM_LBUTTONUP, 0, at);
    UITest::PumpMessages(50);
    // The native edit is found through the focus of this thread. Its parent is checked as well, so
    // the typed character cannot go to the hall itself.
    HWND native = GetFocus();
    ASSERT_TRUE(native && GetParent(native) == hall);
    SendMessageW(native, WM_CHAR, L'A', 0);
    UITest::PumpMessages(20);
    EXPECT_EQ(std::wstring(field->GetText().GetData()), L"A");
    EXPECT_TRUE(IsWindowVisible(hall));
}

// A hall that hides on a lost focus closes the native edit while it is being opened: no crash.
TEST_F(FamilyMainTest, ClickingIntoTheNameFieldOfAHallThatHidesOnALostFocus) {
    Start();
    LoggedIn();
    Conditions(0, 0);
    Notify(Pm()->FindControl(L"ButtonUI_AddGroup"), L"click");
    // From here on, the moment the native edit takes the focus, the hall gets WM_KILLFOCUS and
    // hides, all within the handling of the mouse press.
    main->hall.hidesOnLostFocus = true;
    HWND hall = main->hall.GetHWND();
    ShowWindow(hall, SW_SHOW);
    SetForegroundWindow(hall);
    UITest::PumpMessages(50);
    const RECT rc = Pm()->FindControl(L"EditUI_CrateGroup_Name")->GetPos();
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SendMessageW(hall, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(hall, WM_LBUTTONUP, 0, at);
    UITest::PumpMessages(50);
    EXPECT_TRUE(IsWindow(hall));
}

// Codes with a text of their own show it, others fall back to a text with the number, as 0 and 9
// do for a creation. For joining, 5 falls back although 4 and 6 are known, so the codes are not
// one unbroken range.
TEST_F(FamilyMainTest, CreateAndJoinResultTips) {
    Start();
    LoggedIn();
    const std::pair<uint32_t, const wchar_t*> create[] = {
        {2, L"不满足条件！"}, {3, L"已经创建了家族！"}, {4, L"已经加入家族！"},
        {5, L"创建家族失败！已经存在相同的家族名！"}, {0, L"创建家族失败！ code:0"}, {9, L"创建家族失败！ code:9"}};
    const std::pair<uint32_t, const wchar_t*> join[] = {
        {1, L"您成功发送请求加入消息，请耐心等待族长通过！"}, {2, L"已经加入家族中"}, {3, L"家族不存在"},
        {4, L"已经创建了家族"}, {6, L"该族人数已满,请加入其它家族"}, {5, L"加入家族失败,code:5"}};
    for (auto& c : create) {
        Rec().tips.clear();
        Deliver(FAMILY_SUB_CREATE_RESULT, FamilyBytes(), c.first);
        ASSERT_EQ(Rec().tips.size(), 1u);
        EXPECT_EQ(Rec().tips[0], c.second);
        EXPECT_EQ(Rec().tipParents[0], main->GetFrameHwnd());
    }
    for (auto& c : join) {
        Rec().tips.clear();
        Deliver(FAMILY_SUB_JOIN, FamilyBytes(), c.first);
        ASSERT_EQ(Rec().tips.size(), 1u);
        EXPECT_EQ(Rec().tips[0], c.second);
    }
}

// ------------------------------------------------------------------ logic messages

TEST_F(FamilyMainTest, HasGroupIsSentOncePerLogin) {
    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "popup" : "child");
        SetUp();
        // The manager belongs to the test and not to SetUp, so the messages of the first mode
        // would still be in its log.
        manager.logic.clear();
        Start(popup);
        EXPECT_EQ(module->IsPopup(), popup);
        LoggedIn();
        Deliver(FAMILY_SUB_USER_LIST, MembersBody({}), 0);
        Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(4, kMe)}), kUserListLastPart);
        Deliver(FAMILY_SUB_LOGIN, FamilyBytes(), 0);   // a new login
        Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(4, kMe)}), kUserListLastPart);
        const auto sent = manager.Of(LMS_FAMILY_HAS_GROUP);
        ASSERT_EQ(sent.size(), 2u);
        const int target = popup ? LOGIC_ID_HALL : LOGIC_ID_MAIN;
        EXPECT_EQ(sent[0].target, target);
        // The payload is a 4-byte int, little-endian: 0 here and 1 in the next message.
        EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(sent[1].data, (std::vector<uint8_t>{1, 0, 0, 0}));
        TearDown();
    }
}

// The message has 14 bytes: show at 0, x at 4, y at 8 and the two flags at 12 and 13. With the
// flag at 12 set nothing happens. With the one at 13 set, show opens the chat window and not the
// family window. At 13 bytes the last flag is missing and the message is ignored.
TEST_F(FamilyMainTest, ShowWindowMessageInPopupMode) {
    struct Case {
        const char* name;
        uint8_t show, a, b;
        int length;
        bool visible;
        int chat;
    } cases[] = {
        {"show", 1, 0, 0, 14, true, 0},
        {"a set: nothing", 1, 1, 0, 14, false, 0},
        {"a and b set: nothing", 1, 1, 1, 14, false, 0},
        {"b set: chat", 1, 0, 1, 14, false, 1},
        {"b set, show 0: nothing", 0, 0, 1, 14, false, 0},
        {"short: ignored", 1, 0, 0, 13, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Start(true);
        const HWND window = zqFamilyMain::FamilyWindow();
        EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_POPUP, LONG(WS_POPUP));
        EXPECT_EQ(Pm(), module->GetPaintMgr());
        // The bytes not named are zero. The numbers are copied in with memcpy because a byte array
        // promises no alignment for an int.
        uint8_t data[14] = {c.show};
        const int x = 40, y = 60;
        std::memcpy(data + 4, &x, 4);
        std::memcpy(data + 8, &y, 4);
        data[12] = c.a;
        data[13] = c.b;
        LogicMsgHead head = {LMS_FAMILY_SHOW_WINDOW};
        module->OnLogicMsg(&head, data, c.length, nullptr);
        EXPECT_EQ(bool(IsWindowVisible(window)), c.visible);
        EXPECT_EQ(module->chatOpened, c.chat);
        if (c.visible) {
            RECT rc;
            GetWindowRect(window, &rc);
            EXPECT_EQ(rc.left, x);
            EXPECT_EQ(rc.top, y);
            // The same message with show 0 hides the window again, with the position still in it.
            data[0] = 0;
            module->OnLogicMsg(&head, data, 14, nullptr);
            EXPECT_FALSE(IsWindowVisible(window));
        }
        // A null body with the full length must be refused before any byte of it is read.
        module->OnLogicMsg(&head, nullptr, 14, nullptr);
        TearDown();
    }
}

// A skinned window of the main module, told when another skinned window shows or hides.
struct SkinListener : ReceiverImpl<int, SkinChangedParam> {
    int told = 0;
    int Receive(SkinChangedParam) override { return ++told; }
};

TEST_F(FamilyMainTest, LosingTheFocusInChildModeLeavesTheHallAlone) {
    Start();
    SkinListener hall;
    main->m_observer.AddReceiver(&hall);
    SendMessageW(zqFamilyMain::FamilyWindow(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(hall.told, 0);
    // The listener is a local of this test while the main module lives on until TearDown, so it
    // has to be taken out of the observer first.
    main->m_observer.RemoveReceiver(&hall);
}

TEST_F(FamilyMainTest, PopupHidesOnAClickOutside) {
    Start(true);
    const HWND window = zqFamilyMain::FamilyWindow();
    uint8_t data[14] = {1};
    LogicMsgHead head = {LMS_FAMILY_SHOW_WINDOW};
    module->OnLogicMsg(&head, data, 14, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    // Sends the message for an outside click directly, with no mouse involved. The next popup test
    // goes the whole way with real clicks.
    SendMessageW(window, WM_FAMILY_CLICK_OUTSIDE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_GE(module->detailHidden, 1);
}

// A popup of the test's thread that a click does not activate: only the mouse hook can tell the
// family window about a click on it.
class NoActivateWindow : public CWindowWnd {
public:
    LPCTSTR GetWindowClassName() const override { return L"FamilyTestNoActivate"; }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
        // The click is delivered but moves neither activation nor focus. The family window
        // therefore cannot learn of it by losing the focus.
        if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
        if (msg == WM_LBUTTONDOWN) ++clicks;
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    int clicks = 0;
};

TEST_F(FamilyMainTest, PopupMouseHookHidesOnARealClickOutsideOnly) {
    Start(true);
    const HWND window = zqFamilyMain::FamilyWindow();
    NoActivateWindow other;
    // Covers 900 to 1020 across and 600 to 680 down, so the click at 960, 640 meets its middle. It
    // is topmost so that no other window takes the click, and well away from the family window
    // shown at 100, 80.
    other.Create(nullptr, L"other", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOPMOST, 900, 600, 120, 80);
    auto show = [&] {
        uint8_t data[14] = {1};
        const int x = 100, y = 80;
        std::memcpy(data + 4, &x, 4);
        std::memcpy(data + 8, &y, 4);
        LogicMsgHead head = {LMS_FAMILY_SHOW_WINDOW};
        module->OnLogicMsg(&head, data, 14, nullptr);
        UITest::PumpMessages(200);
    };
    show();
    ASSERT_TRUE(IsWindowVisible(window));
    RECT rc;
    GetWindowRect(window, &rc);
    ASSERT_GT(rc.right - rc.left, 20);

    // Inside the family window: it stays.
    zqtest::ClickAt((rc.left + rc.right) / 2, rc.bottom - 8);
    UITest::PumpMessages(300);
    EXPECT_TRUE(IsWindowVisible(window));

    // On another window of the thread that takes no activation: the hook hides the family window.
    const int hiddenBefore = module->detailHidden;
    // Two things must hold: the family window hides, and the click is not swallowed on its way, so
    // the other window counts exactly one.
    zqtest::ClickAt(960, 640);
    EXPECT_TRUE(PumpUntilTrue([&] { return !IsWindowVisible(window); }));
    EXPECT_EQ(other.clicks, 1) << "the click went on to its window";
    EXPECT_GT(module->detailHidden, hiddenBefore);
    DestroyWindow(other.GetHWND());
}

// ------------------------------------------------------------------ new-message mark and leaving

TEST_F(FamilyMainTest, UnreadMarkAndBlinkShowOnTheOwnFamilyOnly) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha"), Group(2, 20, "Beta")}));
    const FamilyGroupItem* other = module->FindItem(1);
    const FamilyGroupItem* own = module->FindItem(2);
    ASSERT_TRUE(other && own);
    CControlUI* mark = own->child[FamilyGroupItem::NewMessage];

    // Not in a family yet: nothing to mark.
    module->SetUnreadMark(3);
    module->unread = 3;
    module->OnBlinkTimer();
    EXPECT_FALSE(mark->IsVisible());

    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(2, kMe)}), kUserListLastPart);
    module->SetUnreadMark(1);
    EXPECT_TRUE(mark->IsVisible());
    module->SetUnreadMark(0);
    EXPECT_FALSE(mark->IsVisible());
    // A negative count is treated like 0: no mark.
    module->SetUnreadMark(-1);
    EXPECT_FALSE(mark->IsVisible());

    // Unread messages: every tick of timer 108 toggles the mark; none: it goes and stays away.
    module->unread = 2;
    std::vector<bool> seen;
    // The mark is hidden before the first tick, so three ticks give shown, hidden, shown. OnTimer
    // must also report the timer as handled.
    for (int i = 0; i < 3; ++i) {
        BOOL handled = FALSE;
        module->OnTimer(TIMER_FAMILY_BLINK, handled);
        EXPECT_TRUE(handled);
        seen.push_back(mark->IsVisible());
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    // The last tick left the mark shown. With nothing unread the tick hides it, and the next one
    // must not toggle it back on.
    module->unread = 0;
    module->OnBlinkTimer();
    EXPECT_FALSE(mark->IsVisible());
    module->OnBlinkTimer();
    EXPECT_FALSE(mark->IsVisible());
    EXPECT_FALSE(other->child[FamilyGroupItem::NewMessage]->IsVisible());
}

TEST_F(FamilyMainTest, MemberRemovedRefreshesTheListAndTellsTheHallWhenItWasTheUser) {
    Start();
    LoggedIn();
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody({Group(1, 10, "Alpha"), Group(2, 20, "Beta")}));
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(2, kMe), Member(2, 77)}), kUserListLastPart);
    const FamilyGroupItem* own = module->FindItem(2);
    ASSERT_TRUE(own && own->child[FamilyGroupItem::Marker]->IsVisible());
    // Shows the mark first, so that the test can tell whether it survives another member's leaving
    // and goes with the user's own.
    module->SetUnreadMark(2);
    CControlUI* add = Pm()->FindControl(L"ButtonUI_AddGroup");
    ASSERT_FALSE(add->IsVisible());

    // Another member left: the list stays the user's, nothing goes to the hall.
    ASSERT_TRUE(store->RemoveMember(77));
    module->OnMemberRemoved(77);
    EXPECT_TRUE(manager.Of(LMS_FAMILY_LEFT).empty());
    EXPECT_TRUE(own->child[FamilyGroupItem::NewMessage]->IsVisible());
    EXPECT_FALSE(add->IsVisible());

    // The user left: no family any more, no marks, and the hall is told once with int 1.
    ASSERT_TRUE(store->RemoveMember(kMe));
    module->OnMemberRemoved(kMe);
    EXPECT_TRUE(add->IsVisible());
    EXPECT_FALSE(own->child[FamilyGroupItem::Marker]->IsVisible());
    EXPECT_FALSE(own->child[FamilyGroupItem::NewMessage]->IsVisible());
    // The name is back in the colour of the other families. The row itself stays in the list: the
    // user left the family, which still exists.
    EXPECT_NE(std::wstring(own->child[FamilyGroupItem::Name]->GetText().GetData()).find(L"#ffedb6"), std::wstring::npos);
    const std::vector<LogicRecord> left = manager.Of(LMS_FAMILY_LEFT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].target, LOGIC_ID_HALL);
    EXPECT_EQ(left[0].data, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(FamilyMainTest, HideDetailAndSelfChatMessages) {
    Start();
    LogicMsgHead hide = {LMS_FAMILY_HIDE_DETAIL};
    // Starting the module may already have hidden the detail, so the check counts from here.
    const int hiddenBefore = module->detailHidden;
    module->OnLogicMsg(&hide, nullptr, 0, nullptr);
    EXPECT_EQ(module->detailHidden, hiddenBefore + 1);
    LogicMsgHead self = {LMS_NOTIFY_FAMILY_SET_SELF_CHAT};
    uint8_t on = 1, off = 0;
    // Null data with length 1 and valid data with length 0 are both ignored. Only the last two
    // messages count, which leaves true and then false.
    module->OnLogicMsg(&self, nullptr, 1, nullptr);
    module->OnLogicMsg(&self, &on, 0, nullptr);
    module->OnLogicMsg(&self, &on, 1, nullptr);
    module->OnLogicMsg(&self, &off, 1, nullptr);
    EXPECT_EQ(module->selfChat, (std::vector<bool>{true, false}));
}

TEST_F(FamilyMainTest, ALongListScrollsWithinItsFixedHeight) {
    Start();
    LoggedIn();
    std::vector<FamilyGroupRecord> groups;
    // The names with escaped bytes are ANSI text, which Group turns into UTF-8 like the plain
    // ones.
    const char* names[] = {"\xc1\xfa\xcc\xda\xbc\xd2\xd7\xe5", "Phoenix", "\xc7\xe0\xd4\xc6\xb8\xf3", "Tigers", "Lotus",
                           "Harbor", "Cedar", "Falcon", "Jade", "Orchid", "Summit", "Willow"};
    for (uint32_t i = 0; i < 12; ++i) groups.push_back(Group(100 + i, 900 + i, names[i]));
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody(groups));
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(102, kMe)}), kUserListLastPart);
    // Has to come before the checks on the scroll bar: rendering lays the list out, and the scroll
    // range results from that.
    Save(L"family_list_scroll.png");
    EXPECT_EQ(List()->GetCount(), 12);
    // The height does not grow with the rows. Twelve of them need more room than 269, so the bar
    // shows and has a range to scroll.
    EXPECT_EQ(List()->GetFixedHeight(), 269);
    CScrollBarUI* bar = List()->GetVerticalScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_GT(bar->GetScrollRange(), 0);
}

// An area's list may hold thousands of families: rows are made as they come into view, and a row
// made late shows what it would have shown had it been made with the list.
TEST_F(FamilyMainTest, RowsBeyondTheViewAreMadeWhenScrolledTo) {
    Start();
    LoggedIn();
    std::vector<FamilyGroupRecord> groups;
    for (uint32_t i = 0; i < 40; ++i) groups.push_back(Group(200 + i, 900 + i, "Family" + std::to_string(i)));
    Deliver(FAMILY_SUB_GROUP_LIST, ListBody(groups));
    Deliver(FAMILY_SUB_USER_LIST, MembersBody({Member(203, kMe)}), kUserListLastPart);
    // Renders and throws the picture away: rendering lays out the list, and the layout is what
    // makes the rows in view.
    auto layOut = [&] { DeleteObject(UITest::Render(Pm(), 380, 460)); };
    layOut();
    auto* desk = static_cast<DeskListUI*>(List()->GetInterface(L"DeskList"));
    ASSERT_TRUE(desk);
    EXPECT_EQ(List()->GetCount(), 40);
    // The list holds an entry for each family from the start, so the count is 40 while the content
    // of most rows is still missing. This pointer must stay valid when the row is made, which is
    // checked through item->root.
    CControlUI* last = List()->GetItemAt(39);
    EXPECT_TRUE(desk->IsRowMade(List()->GetItemAt(0)));
    EXPECT_FALSE(desk->IsRowMade(last));
    // There is no highlight control to show yet, so the module has to remember the hovered id and
    // apply it when the row is made.
    module->HighlightGroup(239);   // the hover of a row not made yet

    // Scrolling alone is not enough: the last row is made by the layout that follows.
    desk->EndDown();
    layOut();
    ASSERT_TRUE(desk->IsRowMade(last));
    const FamilyGroupItem* item = module->FindItem(239);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->root, last);
    EXPECT_EQ(std::wstring(item->child[FamilyGroupItem::Name]->GetText().GetData()), L"<c #ffedb6>Family39</c>");
    EXPECT_EQ(std::wstring(item->root->GetBkImage()), L"FamilyGroup\\img_familylist_sel1.png");   // position 39
    // State set while the row did not exist must be there now: no marker, since the own family is
    // another one, and the highlight from the hover above.
    EXPECT_FALSE(item->child[FamilyGroupItem::Marker]->IsVisible());
    EXPECT_TRUE(item->child[FamilyGroupItem::Highlight]->IsVisible());
    EXPECT_FALSE(item->child[FamilyGroupItem::Join]->IsVisible());   // in a family: no join
    EXPECT_EQ(List()->GetItemAt(0), module->FindItem(203)->root);
    Save(L"family_list_end.png");
}

// The library's factory makes the module as the manager does for module id 12.
TEST_F(FamilyMainTest, LibraryExportsTheFactory) {
    HMODULE library = LoadLibraryW(L"zqHuxFamilyLogic.dll");
    ASSERT_TRUE(library);
    using Factory = ILogicMode* (*)(ILogicModeMgr*, IMainLogicMode*);
    // Looked up by its plain exported name, so renaming the factory or changing its linkage makes
    // this null. The signature is not checked by the lookup and has to match the Factory type by
    // hand.
    auto create = reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(library, "CreateFamilyMode")));
    ASSERT_TRUE(create);
    // The module lives until the process ends, and so do its main module and manager.
    static FakeMain* libraryMain = new FakeMain;
    static FakeManager* libraryManager = new FakeManager;
    ILogicMode* made = create(libraryManager, libraryMain);
    ASSERT_TRUE(made);
    LogicInfo info = {};
    info.nLogicID = LOGIC_ID_FAMILY;
    made->Initial(nullptr, nullptr, info);
    EXPECT_EQ(libraryManager->registered, (std::vector<int>{int(FAMILY_MAIN_ID), 113, 300}));
    // The window is looked for among the children of the hall and by its class name, which shows
    // that the module made in the library started in child mode under this main module.
    EXPECT_TRUE(FindWindowExW(libraryMain->GetMainHwnd(), nullptr, L"vip_dlg_FamilyMain", nullptr));
    EXPECT_EQ(made->Reserved(), 0);
}

}  // namespace
