// The module manager against the fixture module libraries that sit beside this executable
// under the names of the module table.
#include <windows.h>

#include <gtest/gtest.h>

#include "ProgramFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FixtureRecorder.h"
#include "StubMainMode.h"
#include "UIlib.h"
#include "XClientCommon.h"
#include "XLogicModBase.h"
#include "XLogicModuleMgr.h"
#include "ipc/IpcHead.h"

namespace {

// The name follows the local date, zero-padded as in \Log\2024-03-07.txt, and is worked out anew
// on each call. A test that runs across midnight would clear one file and read another.
std::string TodayLogFile() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char name[64];
    std::snprintf(name, sizeof(name), "\\Log\\%04d-%02d-%02d.txt", st.wYear, st.wMonth, st.wDay);
    return ProgramFolder() + name;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a count of 0
// rather than as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();  // written in text mode: compare without the carriage returns
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The search resumes one character after the last hit, so overlapping matches count: "aa" is found
// twice in "aaa". The text to look for must not be empty, since that matches at every position.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// An empty log gives an empty vector, and the newline that ends the last entry adds no blank line,
// so results compare directly with a list of expected lines.
std::vector<std::string> Lines(const char* log) {
    std::vector<std::string> lines;
    std::stringstream ss(log);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

// Lines of the recorder that begin with one of the given prefixes, in order.
std::vector<std::string> Only(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(FxLog())) {
        for (const std::string& p : prefixes) {
            // The colon in a prefix matters: "1:" does not match a line that starts with "12:". A
            // line shorter than the prefix simply compares unequal.
            if (line.compare(0, p.size(), p) == 0) {
                out.push_back(line);
                // Stops at the first match, so a line that fits two prefixes is still listed once.
                break;
            }
        }
    }
    return out;
}

// A handler made by the test, counting what reaches it.
struct CountingMode : ILogicMode {
    int messages = 0;
    int Reserved() override { return 0; }
    int OnSocketConnect(int, bool) override { return 0; }
    int OnSocketMessage(int, NetMessageHead*, void*) override { ++messages; return 0; }
    int OnSocketClose(int) override { return 0; }
    int OnIPCConnect(int) override { return 0; }
    int OnIPCClose(int) override { return 0; }
    int OnIPCMessage(int, IPC_Head_t*, void*) override { return 0; }
    // The value 7 lets a test see that SendLogicMsg passes the handler's own return value back to
    // its caller.
    int OnLogicMsg(LogicMsgHead*, void*, int, void*) override { return 7; }
    int Initial(void*, void*, LogicInfo&) override { return 0; }
    void ModeVisible(bool) override {}
    void ClearAllData() override {}
    void CurStateChange(int) override {}
    DuiLib::CPaintManagerUI* GetPaintMgr() override { return nullptr; }
};

// The default size of 24 is the smallest one the socket test sees delivered; a head that states 23
// is dropped.
NetMessageHead Head(uint32_t mainId, uint32_t sub = 0, uint32_t size = 24) {
    NetMessageHead head = {size, mainId, sub, 0, 0, 0};
    return head;
}

// Made-up addresses with no object behind them. They let the fixtures report sock=set and ipc=set,
// and must not be dereferenced.
int* const kSocketService = reinterpret_cast<int*>(0x100);
int* const kIpcModule = reinterpret_cast<int*>(0x200);

class ModuleManager : public ::testing::Test {
protected:
    // Deletes the day's log and empties the recorder so that counts start from zero. Init() is
    // left to the test, which may first have to change the environment or register handlers of its
    // own.
    void SetUp() override {
        CreateDirectoryA((ProgramFolder() + "\\Log").c_str(), nullptr);
        DeleteFileA(TodayLogFile().c_str());
        SetEnvironmentVariableA("ZQ_FX_MAIN_FAIL", nullptr);
        FxClear();
        // One call hands out two views of the same manager: the return value is its network
        // interface, and sink receives its inter-process interface as an untyped pointer.
        net = CreateModuleMgr(&sink);
        ASSERT_NE(net, nullptr);
        mgr = static_cast<XLogicModuleMgr*>(net);
    }
    // The process holds a single manager, so without this the next test would get this one back
    // with its modules and handlers. The variable is cleared because it would otherwise outlast
    // the test that set it.
    void TearDown() override {
        DestroyModuleMgr(&sink);
        SetEnvironmentVariableA("ZQ_FX_MAIN_FAIL", nullptr);
    }
    int Init() {
        return net->Init(reinterpret_cast<ISocketService*>(kSocketService),
                         reinterpret_cast<IIpcModule*>(kIpcModule));
    }
    ILogicModeMgr* Modes() { return static_cast<ILogicModeMgr*>(mgr); }

    // Holds the address of the IIpcSink part of the manager. Cast it back to IIpcSink* and to
    // nothing else: a cast straight to XLogicModuleMgr* would skip the pointer adjustment between
    // base classes.
    void* sink = nullptr;
    INetMsgCallBack* net = nullptr;
    XLogicModuleMgr* mgr = nullptr;
};

TEST_F(ModuleManager, LoadsTheTableRowsThatResolveAndLogsEveryOtherRow) {
    ASSERT_EQ(Init(), 0);
    for (int id : {1, 3, 12}) EXPECT_NE(Modes()->GetLogic(id), nullptr) << id;
    for (int id : {2, 4, 5, 6, 7, 8, 11}) EXPECT_EQ(Modes()->GetLogic(id), nullptr) << id;

    const std::string log = ReadFile(TodayLogFile());
    // Seven entries for the seven ids that gave null above. The main module's failure message
    // reads "create main logic mode", so this search does not pick it up.
    EXPECT_EQ(CountOf(log, "create logic mode "), 7) << log;
    // The leading "]--" and the closing newline pin the whole message. The comparison is by bytes,
    // so the module names here must have the same encoding as the log.
    EXPECT_EQ(CountOf(log, "]--create logic mode 2 failed 登录模块\n"), 1);
    EXPECT_EQ(CountOf(log, "]--create logic mode 4 failed 房间模块\n"), 1);
    EXPECT_EQ(CountOf(log, "]--create logic mode 7 failed VIP模块\n"), 1);
    EXPECT_EQ(CountOf(log, "]--create logic mode 11 failed 活动管理面板\n"), 1);
    EXPECT_EQ(CountOf(log, "create main logic mode failed"), 0);
    EXPECT_EQ(net->GetMainHwnd(), reinterpret_cast<HWND>(0x1234));
    EXPECT_NE(Modes()->GetMainLogicMode(), nullptr);
}

TEST_F(ModuleManager, MainModuleStartsFirstAndOpensTheLinkAfterEveryModule) {
    ASSERT_EQ(Init(), 0);
    // The factories run before the first Initial, and the main module already exists when the
    // others are made (main=set). It alone receives the socket and inter-process services; modules
    // 3 and 12 get null and name 1 as their parent.
    const std::vector<std::string> expected = {
        "factory main",
        "factory hall main=set",
        "factory family main=set",
        "1:Initial sock=set ipc=set id=1 parent=0 ipcflag=1 container=",
        "3:Initial sock=null ipc=null id=3 parent=1 ipcflag=1 container=HallContainer",
        "12:Initial sock=null ipc=null id=12 parent=1 ipcflag=0 container=",
        "1:InitialOver",
    };
    EXPECT_EQ(Lines(FxLog()), expected);

    // InitialAllMode never starts the main or the hall module again.
    FxClear();
    // InitialOver is repeated as well, so the main module has to cope with hearing it more than
    // once.
    Modes()->InitialAllMode();
    EXPECT_EQ(Lines(FxLog()), (std::vector<std::string>{
        "12:Initial sock=null ipc=null id=12 parent=1 ipcflag=0 container=", "1:InitialOver"}));
}

TEST_F(ModuleManager, SocketMessagesGoToTheAllHandlersFirstThenToTheirMainId) {
    ASSERT_EQ(Init(), 0);
    struct Case {
        uint32_t mainId;
        uint32_t size;
        std::vector<std::string> expected;
    };
    // Module 1 hears each main id tried here, module 3 adds itself for 1 and 102, and module 12
    // for 0x1000030 (16777264 in the log) and 300. Nobody else wants 100. The size of 30 leaves a
    // 6-byte body behind the 24-byte head.
    const Case cases[] = {
        {1, 24, {"1:msg 5 main=1 sub=9 body=ok", "3:msg 5 main=1 sub=9 body=ok"}},
        {102, 30, {"1:msg 5 main=102 sub=9 body=ok", "3:msg 5 main=102 sub=9 body=ok"}},
        {0x1000030, 24, {"1:msg 5 main=16777264 sub=9 body=ok", "12:msg 5 main=16777264 sub=9 body=ok"}},
        {300, 24, {"1:msg 5 main=300 sub=9 body=ok", "12:msg 5 main=300 sub=9 body=ok"}},
        {100, 24, {"1:msg 5 main=100 sub=9 body=ok"}},
        // The "all" key reads as main id 0xFFFFFFFF: such a message is delivered once.
        {0xFFFFFFFFu, 24, {"1:msg 5 main=4294967295 sub=9 body=ok"}},
        // Shorter than its own head: dropped.
        {1, 23, {}},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        FxClear();
        // Larger than the biggest stated size, so the body that follows the head lies in valid,
        // zeroed memory.
        unsigned char buffer[64] = {0};
        NetMessageHead head = Head(c.mainId, 9, c.size);
        std::memcpy(buffer, &head, sizeof(head));
        // The return value is 0 for dropped messages too; only the recorder tells delivery from a
        // drop.
        EXPECT_EQ(net->OnSocketMessage(5, reinterpret_cast<NetMessageHead*>(buffer), 0), 0);
        EXPECT_EQ(Only({"1:", "3:", "12:"}), c.expected) << "main id " << c.mainId << " size " << c.size;
    }
    EXPECT_EQ(net->OnSocketMessage(5, nullptr, 0), 0);
    // The sizes 23 and 0 must both be logged. The lower bound leaves open whether the null message
    // adds an entry.
    EXPECT_GE(CountOf(ReadFile(TodayLogFile()), "under the head"), 2);
}

TEST_F(ModuleManager, HandlerRegistrationOrderDecidesDoubleDelivery) {
    CountingMode first, second;
    // No Init() here, so these two handlers are the only ones. The first registers for id 100 and
    // then for all messages (-1), and stays in both lists: 2 deliveries. The second is already in
    // the list for all, so its later requests for 100 add nothing: 1 delivery.
    Modes()->RegNetMsg(0, 100, &first);
    Modes()->RegNetMsg(0, -1, &first);
    Modes()->RegNetMsg(0, -1, &second);
    Modes()->RegNetMsg(0, 100, &second);
    Modes()->RegNetMsg(0, 100, &second);
    NetMessageHead head = Head(100);
    net->OnSocketMessage(1, &head, 0);
    EXPECT_EQ(first.messages, 2);
    EXPECT_EQ(second.messages, 1);
}

TEST_F(ModuleManager, ConnectAndCloseReachEveryModuleAndIpcEventsOnlyTheIpcModules) {
    ASSERT_EQ(Init(), 0);
    FxClear();
    net->OnSocketConnect(4, true);
    net->OnSocketClose(4);
    EXPECT_EQ(Only({"1:", "3:", "12:"}), (std::vector<std::string>{
        "1:connect 4 1", "3:connect 4 1", "12:connect 4 1", "1:close 4", "3:close 4", "12:close 4"}));

    FxClear();
    // Goes back through the exact type the void pointer was made from.
    auto* ipc = static_cast<IIpcSink*>(sink);
    unsigned char buffer[32] = {0};
    // The five fields take 20 bytes, which is both the size stated in the head and the length
    // passed below. The 7 is the main id the modules record.
    IPC_Head_t ipcHead = {20, 7, 1, 0, 1};
    std::memcpy(buffer, &ipcHead, sizeof(ipcHead));
    ipc->OnIPCConnect(2);
    ipc->OnIPCMessage(2, reinterpret_cast<IPC_Head_t*>(buffer), 20);
    ipc->OnIPCClose(2);
    // Closing from the manager's side reaches the modules as the same event as a close reported by
    // the link.
    Modes()->CloseIPC(3);
    // Server-socket events arrive as inter-process events through the adapter.
    IServerSocketService* server = net->GetServerSocketSink();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->OnSocketAccept(9));
    EXPECT_TRUE(server->OnSocketCloseEvent(9));
    // Module 12 is absent from these lines: it was started with ipcflag=0. An accepted socket 9
    // shows up as ipcconnect 9 and its close as ipcclose 9.
    EXPECT_EQ(Only({"1:", "3:", "12:"}), (std::vector<std::string>{
        "1:ipcconnect 2", "3:ipcconnect 2", "1:ipcmsg 2 main=7 body=ok", "3:ipcmsg 2 main=7 body=ok",
        "1:ipcclose 2", "3:ipcclose 2", "1:ipcclose 3", "3:ipcclose 3", "1:ipcconnect 9",
        "3:ipcconnect 9", "1:ipcclose 9", "3:ipcclose 9"}));

    FxClear();
    Modes()->ClearAllModeData();
    Modes()->AllModeStateChange(6);
    EXPECT_EQ(Only({"1:", "3:", "12:"}), (std::vector<std::string>{
        "1:clear", "3:clear", "12:clear", "1:state 6", "3:state 6", "12:state 6"}));
}

TEST_F(ModuleManager, LogicMessagesAndModulesFromOutside) {
    ASSERT_EQ(Init(), 0);
    LogicMsgHead head = {70};
    int out = 0;
    // Id 4 did not load, and an id without a module gives 1. For a loaded one the result is the
    // module's own, here 52 from module 12, which also writes 112 through the last argument.
    EXPECT_EQ(Modes()->SendLogicMsg(4, &head, nullptr, 0, &out), 1);
    EXPECT_EQ(Modes()->SendLogicMsg(12, &head, &out, 8, &out), 52);
    EXPECT_EQ(out, 112);

    CountingMode outside;
    LogicInfo info = {};
    info.nLogicID = 3;
    // An id already in use gives 2 and the module that holds it stays in place.
    EXPECT_EQ(Modes()->AddOutsideLogic(&info, &outside), 2);
    EXPECT_NE(Modes()->GetLogic(3), static_cast<ILogicMode*>(&outside));
    EXPECT_NE(Modes()->GetLogic(3), nullptr);
    // Id 3 is still taken, yet the answer is 3 and not 2: the null handler is checked before the
    // id. That is also why the repeat message is logged just once.
    EXPECT_EQ(Modes()->AddOutsideLogic(&info, nullptr), 3);
    info.nLogicID = 20;
    EXPECT_EQ(Modes()->AddOutsideLogic(&info, &outside), 0);
    EXPECT_EQ(Modes()->GetLogic(20), static_cast<ILogicMode*>(&outside));
    EXPECT_EQ(Modes()->SendLogicMsg(20, &head, nullptr, 0, nullptr), 7);
    EXPECT_EQ(CountOf(ReadFile(TodayLogFile()), "1 have repeat logic id 3"), 1);

    FxClear();
    // The broadcast returns 0 and does not pass on what the modules answer. The outside handler
    // writes nothing to the recorder, so these lines say nothing about it.
    EXPECT_EQ(Modes()->BroadcastLogicMsg(&head, nullptr, 3, nullptr), 0);
    EXPECT_EQ(Only({"1:", "3:", "12:"}), (std::vector<std::string>{
        "1:logic 70 len=3", "3:logic 70 len=3", "12:logic 70 len=3"}));
    EXPECT_EQ(Modes()->OnMainWindowMessage(WM_USER + 350, 0, 0), 0);  // no frame in this process
}

TEST_F(ModuleManager, WithoutTheMainModuleNothingLoadsAndInitFails) {
    // Must be set before Init(), during which the main fixture's factory runs and refuses.
    SetEnvironmentVariableA("ZQ_FX_MAIN_FAIL", "1");
    EXPECT_NE(Init(), 0);
    for (int id : {1, 2, 3, 12}) EXPECT_EQ(Modes()->GetLogic(id), nullptr) << id;
    EXPECT_EQ(net->GetMainHwnd(), nullptr);
    const std::string log = ReadFile(TodayLogFile());
    EXPECT_EQ(CountOf(log, "]--create main logic mode failed\n"), 1);
    // No row is even tried without the main module, so the rows that would fail in a normal run
    // leave no entries either.
    EXPECT_EQ(CountOf(log, "create logic mode "), 0);
    EXPECT_EQ(Only({"factory"}), (std::vector<std::string>{"factory main refused"}));
}

TEST_F(ModuleManager, OneManagerPerProcess) {
    void* sink2 = nullptr;
    EXPECT_EQ(CreateModuleMgr(&sink2), net);
    EXPECT_EQ(sink2, sink);
    // Compares addresses as void pointers, which pins down that sink is the IIpcSink part and not
    // the start of the object.
    EXPECT_EQ(sink, static_cast<void*>(static_cast<IIpcSink*>(mgr)));
    void* none = nullptr;
    DestroyModuleMgr(&none);  // a null variable destroys nothing
    EXPECT_EQ(CreateModuleMgr(&sink2), net);
}

TEST_F(ModuleManager, ReloadingDestroysEveryModuleThroughItsOwnLibrary) {
    ASSERT_EQ(Init(), 0);
    FxClear();
    ASSERT_EQ(Init(), 0);
    // Modules go in the reverse of their starting order, 12, 3, 1, so the main module is still
    // there while its children are destroyed.
    const std::vector<std::string> destroyed = Only({"destroy"});
    EXPECT_EQ(destroyed, (std::vector<std::string>{"destroy 12", "destroy 3", "destroy 1"}));
    for (int id : {1, 3, 12}) EXPECT_NE(Modes()->GetLogic(id), nullptr) << id;
}

TEST_F(ModuleManager, LibrariesLoadOnlyFromTheProgramFolder) {
    // A library named like a table row, planted in the current folder and on PATH, never runs.
    const std::string planted = ProgramFolder() + "\\planted";
    char oldDir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    char oldPath[8192] = {0};
    GetEnvironmentVariableA("PATH", oldPath, sizeof(oldPath));
    ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));
    SetEnvironmentVariableA("PATH", (planted + ";" + oldPath).c_str());
    // Proves that the planted library exists; without it the test would pass with nothing to find.
    ASSERT_NE(GetFileAttributesA((planted + "\\zqHuxVipLogic.dll").c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(Init(), 0);
    // Both settings belong to the whole process, so they are put back before the results are
    // checked.
    SetCurrentDirectoryA(oldDir);
    SetEnvironmentVariableA("PATH", oldPath);
    EXPECT_EQ(Modes()->GetLogic(7), nullptr);
    // Module 7 being null does not prove that no planted code ran; the recorder is checked for
    // traces of it too.
    EXPECT_EQ(CountOf(FxLog(), "planted"), 0);
}

}  // namespace

// ------------------------------------------------------------------ the module base
namespace {

using namespace DuiLib;

// A docked module made by the test: records its own virtual operations.
class TestMod : public XLogicModBase {
public:
    TestMod(ILogicModeMgr* mgr, IMainLogicMode* main, std::wstring skin)
        : XLogicModBase(mgr, main), m_skin(std::move(skin)) {}
    void OnWindowInit() override { events.push_back("windowinit"); }
    std::wstring GetSkinFile() override { return m_skin; }
    void OnUIEventMsg(TNotifyUI& msg) override { events.push_back(std::string("event ") + (msg.sType ? "set" : "")); }
    void Init() override { events.push_back("Init"); }
    // Sets handled so that the caller of MessageHandler can see the flag come through from here.
    long OnTimer(UINT id, bool& handled) override {
        events.push_back("timer " + std::to_string(id));
        handled = true;
        return 0;
    }
    CControlUI* Root() const { return m_pRoot; }
    std::vector<std::string> events;

private:
    std::wstring m_skin;
};

LogicInfo Info(int id, int parent, const wchar_t* container) {
    LogicInfo info = {};
    info.nLogicID = id;
    info.nParentID = parent;
    // wcsncpy adds no terminator when it copies the full 63 characters; the zeroed structure
    // supplies it.
    wcsncpy(info.szContainer, container, 63);
    return info;
}

class ModuleBase : public ModuleManager {
protected:
    void SetUp() override {
        ModuleManager::SetUp();
        ASSERT_EQ(Init(), 0);
        main = Modes()->GetMainLogicMode();
        ASSERT_NE(main, nullptr);
        paint = static_cast<ILogicMode*>(main)->GetPaintMgr();
        ASSERT_NE(paint, nullptr);
    }
    // Both pointers are borrowed. The main module dies with TearDown, or with another Init(), and
    // they must not be used after that.
    IMainLogicMode* main = nullptr;
    CPaintManagerUI* paint = nullptr;
};

TEST_F(ModuleBase, TheHallSkinLandsInTheNamedContainer) {
    CControlUI* container = paint->FindControl(L"HallContainer");
    CControlUI* hall = paint->FindControl(L"fx_hall_root");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->GetParent(), container);
    EXPECT_TRUE(container->IsVisible());
    EXPECT_NE(paint->FindControl(L"fx_hall_label"), nullptr);

    // ModeVisible shows and hides the docked root.
    Modes()->GetLogic(3)->ModeVisible(false);
    EXPECT_FALSE(hall->IsVisible());
    Modes()->GetLogic(3)->ModeVisible(true);
    EXPECT_TRUE(hall->IsVisible());
}

TEST_F(ModuleBase, InitialChecksTheParentBeforeItRegisters) {
    struct Case {
        const char* what;
        LogicInfo info;
        const wchar_t* skin;
        int result;
        const char* logged;
        bool initRuns;
    };
    // A bad parent stops Initial with 1 before Init runs. A missing or unsuitable container is
    // logged but still gives 0, leaving a working module whose root is docked nowhere. An empty
    // skin gives 0 with no root and no log entry.
    const Case cases[] = {
        {"unknown parent", Info(40, 99, L"HallContainer"), L"fx_hall.xml", 1, "40 not find parent mode 99", false},
        {"parent without paint manager", Info(41, 12, L"HallContainer"), L"fx_hall.xml", 1,
         "41 12 not find paintmgrui", false},
        {"container missing", Info(42, 1, L"NoSuchContainer"), L"fx_hall.xml", 0, "42 1 not find parent container",
         true},
        {"named control is no container", Info(43, 1, L"NotAContainer"), L"fx_hall.xml", 0,
         "43 1 not find parent container", true},
        {"no skin", Info(44, 1, L"HallContainer"), L"", 0, nullptr, true},
    };
    for (const Case& c : cases) {
        TestMod mod(Modes(), main, c.skin);
        // Initial takes the structure by non-const reference, so the constant table row is copied
        // first.
        LogicInfo info = c.info;
        EXPECT_EQ(mod.Initial(nullptr, nullptr, info), c.result) << c.what;
        // Init has to be the last operation recorded, after whatever else Initial triggered.
        EXPECT_EQ(!mod.events.empty() && mod.events.back() == "Init", c.initRuns) << c.what;
        if (c.logged) {
            EXPECT_EQ(CountOf(ReadFile(TodayLogFile()), c.logged), 1) << c.what;
        }

        // Only a module that passed the checks hears the main window's notifications.
        mod.events.clear();
        ASSERT_TRUE(UITest::Notify(paint, L"fx_main_root", L"click"));
        EXPECT_EQ(mod.events.size(), c.result == 0 ? 1u : 0u) << c.what;
        // Going out of scope, the module leaves the paint manager: the next case's
        // notification would reach a dead object otherwise.
        if (!c.skin[0]) {
            EXPECT_EQ(mod.Root(), nullptr);
            mod.ModeVisible(false);  // nothing to hide
        } else if (c.result == 0) {
            delete mod.Root();  // built but docked nowhere: it is still the module's
        }
    }
}

TEST_F(ModuleBase, TheHallOnASmallScreenBuildsTheSmallSkin) {
    auto* stub = dynamic_cast<MainModeSlots<IMainLogicMode>*>(main);
    ASSERT_NE(stub, nullptr);
    // Set before Initial, which picks the skin while it builds the root.
    stub->m_bSmallScreen = true;
    TestMod hall(Modes(), main, L"fx_hall.xml");
    // The id makes the difference: 3 gets the small skin although GetSkinFile names fx_hall.xml,
    // while 5 with the same file name gets the normal one. The unknown container keeps both roots
    // undocked, so the test has to delete them itself.
    LogicInfo info = Info(3, 1, L"NoContainer");
    EXPECT_EQ(hall.Initial(nullptr, nullptr, info), 0);
    ASSERT_NE(hall.Root(), nullptr);
    EXPECT_EQ(hall.Root()->GetName(), L"fx_hall_small_root");

    // Only the hall gets the small skin.
    TestMod other(Modes(), main, L"fx_hall.xml");
    info = Info(5, 1, L"NoContainer");
    EXPECT_EQ(other.Initial(nullptr, nullptr, info), 0);
    ASSERT_NE(other.Root(), nullptr);
    EXPECT_EQ(other.Root()->GetName(), L"fx_hall_root");
    stub->m_bSmallScreen = false;
    delete hall.Root();
    delete other.Root();
}

TEST_F(ModuleBase, TimerMessagesAndNotificationsBecomeVirtualOperations) {
    TestMod mod(Modes(), main, L"");
    bool handled = false;
    // The timer id is the low word of wParam: 0x10005 arrives in OnTimer as 5.
    EXPECT_EQ(mod.MessageHandler(WM_TIMER, 0x10005, 0, handled), 0);
    EXPECT_TRUE(handled);
    // Starts as true so that the check below proves MessageHandler resets it for a message it does
    // not deal with.
    handled = true;
    EXPECT_EQ(mod.MessageHandler(WM_PAINT, 0, 0, handled), 0);
    EXPECT_FALSE(handled);
    TNotifyUI init;
    init.sType = L"windowinit";
    // The type "windowinit" goes to OnWindowInit; the click further down goes to OnUIEventMsg.
    mod.Notify(init);
    TNotifyUI click;
    click.sType = L"click";
    mod.Notify(click);
    EXPECT_EQ(mod.events, (std::vector<std::string>{"timer 5", "windowinit", "event set"}));
    // The module base's own defaults.
    EXPECT_EQ(mod.OnLogicMsg(nullptr, nullptr, 0, nullptr), 0);
    // Initial was not called on this module, so the paint manager comes from the main module given
    // to the constructor.
    EXPECT_EQ(mod.GetPaintMgr(), paint);
}

}  // namespace
