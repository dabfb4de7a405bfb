// The family module as a player runs it, inside a test executable: the real client frame (which
// loads the logic base, makes the module manager, the socket service and the inter-process
// module), the real zqHuxMainLogic.dll and zqHuxFamilyLogic.dll from the test's own folder, the
// stand-in hall on the parent link (in-process, its received messages readable) and the stand-in
// family server (in-process, its log readable, its run-time commands at hand). The family
// module's timers and tips go through its seams: a test ticks timer 80 or 108 itself and reads
// the tips instead of waiting for them. Everything runs on the calling thread's message loop:
// every wait pumps it.
//
// The modules live until the process ends, as in the product, so there is one harness per
// process (`Get`). `Start` the first time starts the whole set; every later `Start` puts a new
// stand-in family server with its seed on the same port and has the module log in again, so each
// test begins from a fresh login. `Stop` ends the stand-in family server (the module sees a close).
//
//   FamilyHarness& h = FamilyHarness::Get();
//   FamilyHarness::Options o;                 // user 10001 of the default seed, area 0, agency 1
//   ASSERT_TRUE(h.Start(FamilySeed::Default(), o)) << h.Error();
//   h.PeerCommand("delay 200");               // a run-time command of the stand-in (FamilyPeer.h)
//   FamilyHarness::Row row;
//   ASSERT_TRUE(h.FindRow(2, &row));
//   h.Notify(row.joinButton, L"click");       // or h.ClickControl(row.joinButton): a real click
//   EXPECT_TRUE(h.WaitPeerLog("JOIN user=10001"));
//   EXPECT_TRUE(h.WaitTip(L"您成功发送请求加入消息，请耐心等待族长通过！"));
//   ASSERT_TRUE(h.Relogin());   // the stand-in closes, the module reconnects at a tick of timer 80
//
// The module's other windows (the chat window, the member panel) are reached the same way: through the family
// window, the list's paint manager, the module's logic messages (Family()->OnLogicMsg), or an
// export of the library like FamilyModuleTestStore.
//
// The executable must live in a folder that plays the program folder: the client frame, the logic
// base, the message library and the two module libraries (the frame loads them from its own
// folder), "config", "ClientRes" and "client" copied beside it; zq_family_harness_folder() of
// family/module/tests/harness_tests.cmake makes one. The other libraries come from bin/ through
// the search path. Link zq_family_harness; run the test SERIAL (it shows the main window).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "testing/peers/family/FamilyPeer.h"
#include "testing/peers/hall/HallPeer.h"

struct ILogicMode;
struct ILogicModeMgr;
struct IMainLogicMode;
struct IClientFrame;
struct FamilyModuleSeams;
class FamilyDataStore;

class FamilyHarness {
public:
    struct Options {
        uint32_t user = 10001;
        int32_t vip = 3;
        std::string nick = u8"演示玩家";   // UTF-8
        int32_t area = 0;
        int32_t agency = 1;
        bool show = true;                  // the hall shows the main window at (0, 0)
        std::string keyText;               // packet key of the stand-in; empty: the folder's
    };

    // One row of the family list as the user sees it.
    struct Row {
        uint32_t groupId = 0;
        std::wstring nameText;    // the name label's text, markup included
        bool marker = false, highlight = false, newMessage = false, join = false;
        DuiLib::CControlUI* root = nullptr;
        DuiLib::CControlUI* select = nullptr;   // "ButtonUI_Group_clickSelect"
        DuiLib::CControlUI* joinButton = nullptr;
    };

    static FamilyHarness& Get();

    // Starts everything (first call) or a fresh stand-in family server with `seed` (later calls),
    // then waits until the module logged in and the first member list arrived (the hall got
    // parent-link sub 5). False with a reason in Error() when a step fails. Options other than
    // the user and the key only count on the first call.
    bool Start(const FamilySeed& seed, const Options& options);
    bool Start(const FamilySeed& seed) { return Start(seed, Options()); }
    // Ends the stand-in family server and waits until the module saw the close; the modules stay,
    // waiting on their reconnection timer (the next Start ticks it).
    void Stop();
    const std::string& Error() const { return m_error; }

    // ---- the stand-in family server
    FamilyPeer& Peer() { return *m_peer; }
    bool PeerCommand(const std::string& line);
    std::vector<std::string> PeerLog();
    size_t PeerLogMark();   // the number of lines so far: pass it as `from`
    // Pumps until a line from index `from` on contains `needle`.
    bool WaitPeerLog(const std::string& needle, size_t from = 0, int timeoutMs = 5000);
    // Closes the stand-in's connections (reset or orderly) and has the module reconnect by a tick
    // of its timer 80; true once the stand-in received the new login.
    bool Relogin(bool reset = false);

    // ---- the stand-in hall and the parent link
    HallPeer& Hall() { return *m_hall; }
    size_t HallMark();
    // Pumps until a message from the host, from index `from` on, of that main id and sub id
    // arrives (heartbeats count too when asked for).
    bool WaitHallMessage(uint32_t mainId, uint32_t subId, size_t from, HallReceived* found = nullptr,
                         int timeoutMs = 5000);
    bool HallStep(const std::string& step);   // a step of the hall's script, e.g. "show:0,0"

    // ---- the modules
    ILogicModeMgr* Manager() { return m_manager; }
    IMainLogicMode* Main() { return m_main; }
    ILogicMode* Family() { return m_family; }
    HWND MainWindow();
    HWND FamilyWindow();
    // The module library's own store (its methods work on its own members only, so calling them
    // from here reads what the module sees).
    FamilyDataStore* Store() { return m_store; }
    // The library's seams; the harness fills timers and tips, a test may fill the clock.
    FamilyModuleSeams* Seams() { return m_seams; }
    // Where the family list lives: the main window's paint manager in child mode.
    DuiLib::CPaintManagerUI* ListManager();
    DuiLib::CControlUI* Control(const wchar_t* name);
    std::vector<Row> Rows();
    bool FindRow(uint32_t groupId, Row* row);
    // The family module's log ("Log\Family_<date>.txt" of the program folder), whole.
    std::string FamilyLog();

    // ---- timers, tips, input
    bool TimerRunning(UINT id) const;
    // How often the module started that timer so far.
    int TimerStarts(UINT id) const { auto it = m_timerStarts.find(id); return it == m_timerStarts.end() ? 0 : it->second; }
    // n ticks of a family timer, each delivered as the window would get it.
    void Tick(UINT id, int n = 1);
    std::vector<std::wstring> Tips() const { return m_tips; }
    void ClearTips() { m_tips.clear(); }
    bool WaitTip(const std::wstring& text, int timeoutMs = 5000);
    // A toolkit notification to a control, as its window sends it ("click", "dbclick", ...).
    void Notify(DuiLib::CControlUI* control, const wchar_t* type);
    // A real click at the centre of a control of the list's window (shown on screen).
    bool ClickControl(DuiLib::CControlUI* control);
    // Pumps the thread's messages (offering each to the client frame first, as the host does).
    void Pump(DWORD ms = 0);
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

    FamilyHarness(const FamilyHarness&) = delete;
    FamilyHarness& operator=(const FamilyHarness&) = delete;

private:
    static void ReadRow(std::vector<Row>& rows, DuiLib::CControlUI* root, DuiLib::CContainerUI* item);
    FamilyHarness() = default;
    bool StartModules(const Options& options);
    bool StartPeer(const FamilySeed& seed, const Options& options);
    bool WaitLoggedIn(size_t peerMark, size_t hallMark);
    // Runs `close` (which closes the family connection) and pumps until the module started its
    // reconnection timer for it.
    bool CloseAndWait(const std::function<void()>& close);
    bool Fail(const std::string& why);

    std::string m_error;
    std::unique_ptr<FamilyPeer> m_peer;
    std::unique_ptr<HallPeer> m_hall;
    int m_familyPort = 0;
    bool m_peerUp = false;
    uint32_t m_user = 0;
    IClientFrame* m_frame = nullptr;
    ILogicModeMgr* m_manager = nullptr;
    IMainLogicMode* m_main = nullptr;
    ILogicMode* m_family = nullptr;
    FamilyDataStore* m_store = nullptr;
    FamilyModuleSeams* m_seams = nullptr;
    std::vector<std::wstring> m_tips;
    std::vector<std::pair<UINT, bool>> m_timers;   // id, running
    std::map<UINT, int> m_timerStarts;             // id, times set
    friend struct FamilyHarnessSeams;
};
