#include "testing/support/FamilyHarness.h"

#include <gdiplus.h>

#include <clocale>
#include <fstream>
#include <iterator>

#include "family/module/FamilyMain.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XLogicModuleMgr.h"
#include "logicbase/interfaces/ILogicMode.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "mainlogic/parentlink/ParentLink.h"
#include "platform/cliframe/IClientFrame.h"
#include "testing/support/RealInput.h"

using namespace DuiLib;

namespace {

// The first conversion call only measures and the second fills the buffer. With an explicit length
// the result carries no terminating null of its own. Failure gives an empty string.
std::wstring Wide(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), int(ansi.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), int(ansi.size()), &out[0], n);
    return out;
}

// GetModuleHandleW does not load anything: the library must already be in the process, otherwise
// the result is null. F has to match the export's real signature, since the cast checks nothing.
template <typename F>
F Export(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

// The seams are plain function pointers: they reach the one harness of the process.
struct FamilyHarnessSeams {
    // No system timer is started, so the period is dropped and a tick comes only when a test calls
    // Tick.
    static void SetTimer(HWND, UINT id, UINT) { Mark(id, true); }
    static void KillTimer(HWND, UINT id) { Mark(id, false); }
    static void ShowTip(const wchar_t* text, HWND, int, int, int) {
        FamilyHarness::Get().m_tips.push_back(text ? text : L"");
    }
    // Starts are counted apart from the running flag, because a timer started again while it runs
    // leaves the flag unchanged. Two starts and a stop give a count of 2 and a flag of false.
    static void Mark(UINT id, bool running) {
        if (running) ++FamilyHarness::Get().m_timerStarts[id];
        auto& timers = FamilyHarness::Get().m_timers;
        for (auto& t : timers) {
            if (t.first == id) {
                t.second = running;
                return;
            }
        }
        timers.push_back({id, running});
    }
};

FamilyHarness& FamilyHarness::Get() {
    // Never destroyed: the modules it started live until the process ends and may still call
    // its seams while the process goes down.
    static FamilyHarness* harness = new FamilyHarness();
    return *harness;
}

// Returns false so that a failing step can be written as return Fail(...), which keeps the reason
// and ends the step at once.
bool FamilyHarness::Fail(const std::string& why) {
    m_error = why;
    return false;
}

// The loop body runs before the time is checked, so Pump(0) handles what is already queued and
// returns without waiting. The unsigned difference stays right when the tick count wraps around.
void FamilyHarness::Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;   // the loop belongs to the test, not the module
            // True means the frame has consumed the message, and dispatching it as well would
            // handle it twice.
            if (m_frame && m_frame->PreTranslateMessage(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until input arrives, at most 5 ms, so that a longer pump does not keep the
        // processor busy.
        if (ms) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// The condition is tested before the time, so one that already holds succeeds even with a time-out
// of 0. It is asked again about every 10 ms, on this thread, between messages and never during
// one.
bool FamilyHarness::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Pump(10);
    }
    return true;
}

// ------------------------------------------------------------------ start and stop

bool FamilyHarness::Start(const FamilySeed& seed, const Options& options) {
    m_error.clear();
    // The frame's existence tells a first start from a later one.
    if (!m_frame) {
        // The family server's port goes into the init data, so it listens before the link opens.
        if (!StartPeer(seed, options) || !StartModules(options)) return false;
        return WaitLoggedIn(0, 0);
    }
    // Taken before anything is sent, so that the sub 5 message of an earlier login does not count
    // for this one.
    const size_t hallMark = HallMark();
    if (m_peer && m_peerUp) {
        // A new server on the same port: the module sees the old one close and reconnects.
        if (!CloseAndWait([&] { m_peer->Stop(); })) return Fail("the module did not see the family server close");
        m_peerUp = false;
    }
    // Of the user options, a later start passes on only user and vip, and vip only when the user
    // changes; nick, area and agency apply to the first start alone.
    if (options.user != m_user) {
        if (!HallStep("init:user=" + std::to_string(options.user) + ",vip=" + std::to_string(options.vip)))
            return Fail("the hall cannot send the init data");
        // The new id has to be in place before the reconnection below, since the login is awaited
        // under it.
        if (!PumpUntil([&] { return XConfigData::Inst()->GetUserDetailInfo()->dwUserID == int32_t(options.user); }))
            return Fail("the main module did not take the new user");
        m_user = options.user;
    }
    if (!StartPeer(seed, options)) return false;
    // The module's own timer does not run here, so this tick is what makes it reconnect. The peer
    // mark below is 0 because the server object has just been made anew.
    Tick(TIMER_FAMILY_RECONNECT);
    return WaitLoggedIn(0, hallMark);
}

bool FamilyHarness::StartPeer(const FamilySeed& seed, const Options& options) {
    m_peer = std::make_unique<FamilyPeer>(seed);
    std::string key = options.keyText;
    // Without a key from the test, the one in the client's own configuration is used, so that both
    // ends build the same frame keys.
    if (key.empty()) {
        char text[260] = {};
        GetPrivateProfileStringA("Data", "enSeri", "", text, sizeof text,
                                 (std::string(XClientCommon::GetAppPath()) + "\\config\\ProDataInfo.ini").c_str());
        key = text;
    }
    m_peer->SetKeyText(key);
    const int port = m_peer->Start(m_familyPort);
    if (!port) return Fail("the stand-in family server cannot listen on port " + std::to_string(m_familyPort));
    // Kept for the next start: the modules got this port in their init data, so a new server has
    // to come up on it.
    m_familyPort = port;
    m_peerUp = true;
    return true;
}

// The order matters: the hall listens before its port is written to the file, the file is complete
// before the frame starts, and the seams are in place before the init data is sent.
bool FamilyHarness::StartModules(const Options& options) {
    // "chs" is a Windows language name; where it is unknown, the second call asks for code page
    // 936 alone.
    if (!std::setlocale(LC_ALL, "chs")) std::setlocale(LC_ALL, ".936");
    CoInitialize(nullptr);
    OleInitialize(nullptr);
    // Loading this library registers the rich edit window classes; without it, creating such a
    // window fails.
    LoadLibraryW(L"Riched20.dll");
    static ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    const std::string folder = XClientCommon::GetAppPath();
    // The result is ignored because the folder may be there already. FamilyLog reads from it
    // later.
    CreateDirectoryA((folder + "\\Log").c_str(), nullptr);

    m_hall = std::make_unique<HallPeer>();
    if (!m_hall->Listen()) return Fail("the stand-in hall cannot listen");
    HallInitFields& init = m_hall->InitFields();
    init.userId = int32_t(options.user);
    init.vipLevel = options.vip;
    init.nickName = Utf8ToUtf16(options.nick);
    init.familySrvIp = "127.0.0.1";
    init.familySrvPort = m_familyPort;
    init.areaId = options.area;
    init.agencyId = options.agency;
    {
        // The braces end the stream here, which flushes and closes the file before the frame is
        // created.
        std::ofstream cmd(folder + "\\CmdLine.txt", std::ios::binary | std::ios::trunc);
        cmd << "\"" << m_hall->Port() << "|family";
    }

    m_frame = CreateCliPFrm();
    if (!m_frame) return Fail("no client frame");
    const std::wstring resources = Wide(folder) + L"\\ClientRes";
    if (m_frame->Initialize(GetModuleHandleW(nullptr), L"zqHuxLogicBase.dll", resources.c_str(), 0) != 0)
        return Fail("the client frame did not start");
    void* sink = nullptr;
    m_manager = static_cast<XLogicModuleMgr*>(CreateModuleMgr(&sink));
    m_main = m_manager ? m_manager->GetMainLogicMode() : nullptr;
    m_family = m_manager ? m_manager->GetLogic(LOGIC_ID_FAMILY) : nullptr;
    if (!m_main || !m_family) return Fail("the manager holds no main or no family module");

    using SeamsOf = FamilyModuleSeams* (*)();
    using StoreOf = FamilyDataStore* (*)();
    // The exports are looked up only now because starting the frame and the manager is what brings
    // the library in.
    auto seams = Export<SeamsOf>(L"zqHuxFamilyLogic.dll", "FamilyModuleTestSeams");
    auto store = Export<StoreOf>(L"zqHuxFamilyLogic.dll", "FamilyModuleTestStore");
    if (!seams || !store) return Fail("zqHuxFamilyLogic.dll offers no test seams");
    m_seams = seams();
    m_store = store();
    m_seams->setTimer = &FamilyHarnessSeams::SetTimer;
    m_seams->killTimer = &FamilyHarnessSeams::KillTimer;
    m_seams->showTip = &FamilyHarnessSeams::ShowTip;

    // The main module connects to the hall once its start is through.
    bool accepted = false;
    // AcceptLink waits up to 50 ms and then the messages are pumped, up to 100 times, so about 5
    // seconds in all. The main module runs on this same thread and could not connect if the loop
    // only waited.
    for (int i = 0; i < 100 && !(accepted = m_hall->AcceptLink(50)); ++i) Pump(0);
    if (!accepted) return Fail("the main module did not open the parent link");
    if (!HallStep("init")) return Fail("the hall cannot send the init data");
    m_user = options.user;
    if (options.show && !HallStep("show:0,0")) return Fail("the hall cannot show the main window");
    return true;
}

// Login needs two proofs: the server's log shows the request, and the hall's message shows that
// the module has worked through the answer. Each mark limits the search to entries from that index
// on.
bool FamilyHarness::WaitLoggedIn(size_t peerMark, size_t hallMark) {
    if (!WaitPeerLog("LOGIN user=" + std::to_string(m_user), peerMark, 8000))
        return Fail("the family module did not log in");
    if (!WaitHallMessage(kParentMainId, 5, hallMark, nullptr, 8000))
        return Fail("the hall got no parent-link sub 5 after the first member list");
    // A connected module stops its reconnection timer at its next tick.
    if (TimerRunning(TIMER_FAMILY_RECONNECT)) Tick(TIMER_FAMILY_RECONNECT);
    return true;
}

// Only the family server goes down. The hall, the frame and the modules stay up for the next
// Start, and a module that does not notice the close is not reported.
void FamilyHarness::Stop() {
    if (m_peer && m_peerUp) CloseAndWait([&] { m_peer->Stop(); });
    m_peerUp = false;
}

// ------------------------------------------------------------------ the stand-in family server

bool FamilyHarness::PeerCommand(const std::string& line) { return m_peer && m_peer->Command(line); }

std::vector<std::string> FamilyHarness::PeerLog() { return m_peer ? m_peer->LogLines() : std::vector<std::string>(); }

// The current line count serves as a mark: with 12 lines logged, a search from 12 sees only what
// is added afterwards.
size_t FamilyHarness::PeerLogMark() { return PeerLog().size(); }

// Matches any part of a line. The log is fetched anew at each check, since the server adds to it
// while the wait runs.
bool FamilyHarness::WaitPeerLog(const std::string& needle, size_t from, int timeoutMs) {
    return PumpUntil([&] {
        const std::vector<std::string> lines = PeerLog();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(needle) != std::string::npos) return true;
        return false;
    }, DWORD(timeoutMs));
}

bool FamilyHarness::CloseAndWait(const std::function<void()>& close) {
    // A connected module stops a timer left from its last reconnection at this tick; one still
    // disconnected tries again, and the close below ends that attempt too.
    if (TimerRunning(TIMER_FAMILY_RECONNECT)) Tick(TIMER_FAMILY_RECONNECT);
    Pump(50);
    // A growing start count proves that this close was noticed; the running flag could still be
    // set from an earlier reconnection.
    const int starts = m_timerStarts[TIMER_FAMILY_RECONNECT];
    close();
    return PumpUntil([&] { return m_timerStarts[TIMER_FAMILY_RECONNECT] > starts; });
}

// The mark is taken before the close, so only a login from after it counts. With reset, the server
// ends the connection abortively instead of in order.
bool FamilyHarness::Relogin(bool reset) {
    const size_t mark = PeerLogMark();
    if (!CloseAndWait([&] { PeerCommand(reset ? "close reset" : "close"); })) return Fail("no close seen");
    Tick(TIMER_FAMILY_RECONNECT);
    if (!WaitPeerLog("LOGIN user=" + std::to_string(m_user), mark)) return Fail("no new login");
    return true;
}

// ------------------------------------------------------------------ the hall

size_t FamilyHarness::HallMark() { return m_hall ? m_hall->Received().size() : 0; }

// Gives the first match at or after from, and copies it out only if found is not null. On a
// time-out *found stays untouched.
bool FamilyHarness::WaitHallMessage(uint32_t mainId, uint32_t subId, size_t from, HallReceived* found,
                                    int timeoutMs) {
    if (!m_hall) return false;
    return PumpUntil([&] {
        const std::vector<HallReceived> all = m_hall->Received();
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].MainId() == mainId && all[i].SubId() == subId) {
                if (found) *found = all[i];
                return true;
            }
        }
        return false;
    }, DWORD(timeoutMs));
}

// The step's type has the same name as this method, hence the global qualifier below. A step that
// does not parse sets the error text, while one that parses but cannot be sent only gives false
// and leaves the text to the caller.
bool FamilyHarness::HallStep(const std::string& text) {
    ::HallStep step;
    std::string error;
    if (!m_hall || !ParseHallStep(text, &step, &error)) return Fail("hall step " + text + ": " + error);
    // The short pump afterwards lets the modules begin on the message before the caller looks at
    // the result.
    const bool sent = m_hall->RunStep(step);
    Pump(20);
    return sent;
}

// ------------------------------------------------------------------ the modules

HWND FamilyHarness::MainWindow() { return m_main ? m_main->GetMainHwnd() : nullptr; }

// Looks first among the children of the main frame, then among top-level windows, because the
// family window can be either. Null means it does not exist at the moment.
HWND FamilyHarness::FamilyWindow() {
    const HWND parent = m_main ? m_main->GetFrameHwnd() : nullptr;
    HWND window = parent ? FindWindowExW(parent, nullptr, L"vip_dlg_FamilyMain", nullptr) : nullptr;
    return window ? window : FindWindowW(L"vip_dlg_FamilyMain", nullptr);
}

// In popup mode the family module paints its own window; otherwise its controls live in the main
// window, so the main module's manager has to be asked.
CPaintManagerUI* FamilyHarness::ListManager() {
    if (!m_main || !m_family) return nullptr;
    IMainLogicMode* main = m_main;
    const bool popup = main->IsPopupMode();
    return popup ? m_family->GetPaintMgr() : static_cast<ILogicMode*>(main)->GetPaintMgr();
}

CControlUI* FamilyHarness::Control(const wchar_t* name) {
    CPaintManagerUI* pm = ListManager();
    return pm ? pm->FindControl(name) : nullptr;
}

std::vector<FamilyHarness::Row> FamilyHarness::Rows() {
    std::vector<Row> rows;
    CControlUI* control = Control(L"DeskListUI_GroupList");
    auto* list = control ? static_cast<CContainerUI*>(control->GetInterface(L"Container")) : nullptr;
    if (!list) return rows;
    // In the list's virtual mode an item is a shell that gets the row's skin built into it when
    // it comes into view: the row is made now, and read inside the shell.
    auto* desk = static_cast<DeskListUI*>(list->GetInterface(L"DeskList"));
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* root = list->GetItemAt(i);
        // Building the row changes the real list, so after this call rows that were never scrolled
        // into view exist as well.
        if (desk && desk->IsVirtual() && root && !desk->IsRowMade(root)) desk->MakeRow(root);
        auto* item = root ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
        // A made shell holds exactly one child, the row itself, so the search goes one level down.
        // The tag stays on the shell, which is why ReadRow gets both.
        if (item && item->GetCount() == 1 && desk && desk->IsVirtual())
            item = static_cast<CContainerUI*>(item->GetItemAt(0)->GetInterface(L"Container"));
        // ReadRow takes children by fixed index, so an item with fewer than expected is left out
        // instead of being read past its end.
        if (!item || item->GetCount() < FamilyGroupItem::ChildCount) continue;
        ReadRow(rows, root, item);
    }
    return rows;
}

void FamilyHarness::ReadRow(std::vector<Row>& rows, CControlUI* root, CContainerUI* item) {
    Row row;
    row.root = root;
    row.groupId = uint32_t(root->GetTag());
    row.marker = item->GetItemAt(FamilyGroupItem::Marker)->IsVisible();
    row.highlight = item->GetItemAt(FamilyGroupItem::Highlight)->IsVisible();
    row.newMessage = item->GetItemAt(FamilyGroupItem::NewMessage)->IsVisible();
    row.nameText = item->GetItemAt(FamilyGroupItem::Name)->GetText().GetData();
    // The control pointers still belong to the list and hold only until it is rebuilt; the text
    // and the flags are copies.
    row.select = item->GetItemAt(FamilyGroupItem::Select);
    row.joinButton = item->GetItemAt(FamilyGroupItem::Join);
    row.join = row.joinButton->IsVisible();
    rows.push_back(row);
}

// Reads the whole list anew at each call, so the row shows the present state. A null row asks only
// whether the group is there.
bool FamilyHarness::FindRow(uint32_t groupId, Row* row) {
    for (const Row& r : Rows()) {
        if (r.groupId == groupId) {
            if (row) *row = r;
            return true;
        }
    }
    return false;
}

// Joins all matching logs in the order the file search gives them; no file gives an empty string.
// The bytes stay as written, without conversion of line ends or code page.
std::string FamilyHarness::FamilyLog() {
    std::string all;
    const std::string folder = std::string(XClientCommon::GetAppPath()) + "\\Log\\";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "Family_*.txt").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return all;
    do {
        std::ifstream in(folder + data.cFileName, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return all;
}

// ------------------------------------------------------------------ timers, tips, input

bool FamilyHarness::TimerRunning(UINT id) const {
    for (const auto& t : m_timers)
        if (t.first == id) return t.second;
    return false;
}

// Sends the timer message straight to the window, whether or not the timer counts as running.
// SendMessageW returns after the handler is done, and the pump then delivers what it posted.
// Without a family window nothing happens.
void FamilyHarness::Tick(UINT id, int n) {
    const HWND window = FamilyWindow();
    for (int i = 0; i < n && window; ++i) {
        SendMessageW(window, WM_TIMER, id, 0);
        Pump(0);
    }
}

// The whole text has to match. The search covers every tip still in the list, so an equal one from
// before also ends the wait.
bool FamilyHarness::WaitTip(const std::wstring& text, int timeoutMs) {
    return PumpUntil([&] {
        for (const std::wstring& tip : m_tips)
            if (tip == text) return true;
        return false;
    }, DWORD(timeoutMs));
}

// Hands the event directly to the control's own listeners, without mouse input or a visible
// window. The point lies 5 pixels inside its top left corner.
void FamilyHarness::Notify(CControlUI* control, const wchar_t* type) {
    if (!control) return;
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.ptMouse = POINT{control->GetPos().left + 5, control->GetPos().top + 5};
    msg.dwTimestamp = GetTickCount();
    control->OnNotify(&msg);
    Pump(0);
}

// Uses real input, so the window must be visible. The position is in window coordinates: a control
// from 10,20 to 50,40 is clicked at 30,30, converted to the screen. True means the click was sent,
// not that the control reacted.
bool FamilyHarness::ClickControl(CControlUI* control) {
    CPaintManagerUI* pm = control ? control->GetManager() : nullptr;
    const HWND window = pm ? pm->GetPaintWindow() : nullptr;
    if (!window || !IsWindowVisible(window)) return false;
    const RECT rc = control->GetPos();
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(window, &pt);
    zqtest::ClickAt(pt.x, pt.y);
    // Input travels through the system's queue, so the messages need some time to arrive and be
    // handled.
    Pump(150);
    return true;
}
