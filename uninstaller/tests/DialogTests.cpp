// The uninstaller's window driven through its buttons: the three states, the close rule in
// each, the configuration error and finishing, with a screenshot of every state.
#include "uninstaller/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <memory>

#include "common/WinHandles.h"
#include "uninstaller/Dialog.h"
#include "uninstaller/Resource.h"
#include "uninstaller/UninstallPaths.h"
#include "uninstaller/WebNotice.h"

using namespace uninst_test;

namespace {

// Drives a real zqWin32Dialog against a fake installed game in a scratch folder and checks what it
// shows, reports and deletes. Hooks() turns the effects that would block or end the test process,
// or remove the folder, into entries of a Recorder, while files, windows and the web notice stay
// real. A test builds the FakeGame, then the Recorder, then calls Open(), clicks through sent
// messages and pumps with PumpUntil while the worker runs. Locals are destroyed in reverse order,
// so the dialog goes before the Recorder its hooks refer to.
const char kTitle[] = "Corvane游戏卸载";

struct Recorder {
    std::vector<std::string> boxes;  // "caption|text"
    std::vector<int> quits;
    std::vector<std::string> notices;
    std::vector<std::string> commands;  // "self|params"
    std::vector<UINT> exits;
    HANDLE hold = nullptr;               // the worker waits on it at its first pause
    // Set just before the wait, so that only one pause blocks and the later ones return at once,
    // even while the event is still unsignalled.
    bool held = false;
};

// The lambdas keep a reference to the Recorder, so it must outlive the dialog that receives these
// hooks. The quit and exit hooks return to their caller, which is why a dialog can still be
// examined after it has finished.
uninst::DialogHooks Hooks(Recorder& r) {
    uninst::DialogHooks h;
    h.gameCloseWaitMs = 500;
    h.messageBox = [&r](HWND, const char* text, const char* caption, UINT) {
        r.boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    };
    h.postQuit = [&r](int code) { r.quits.push_back(code); };
    // Recorded and then really sent, so a test can compare the address asked for with the request
    // line that its HttpListener received.
    h.webNotice = [&r](const std::string& address) {
        r.notices.push_back(address);
        uninst::SendWebNotice(address);
    };
    h.removeSetupFolder = [&r](const std::string& self, const std::string& params) {
        r.commands.push_back(self + "|" + params);
    };
    h.exitProcess = [&r](UINT code) { r.exits.push_back(code); };
    h.workerPause = [&r](DWORD) {
        if (r.hold && !r.held) {
            r.held = true;
            // The limit lets the worker go on after 20 seconds if a failed assertion leaves the
            // test before it signals the event.
            WaitForSingleObject(r.hold, 20000);
        }
    };
    return h;
}

// A fake installed game: the uninstaller's file, some game files and "uninstall.ini".
struct FakeGame {
    // With withSetupDir false the "setupdir" key is not written here, so a test can supply its own
    // value through extra without the key standing twice in the file.
    explicit FakeGame(const std::string& name, std::vector<std::pair<std::string, std::string>> extra = {},
                      bool withSetupDir = true)
        : dir(name) {
        WriteFile(dir / "Uninstall.exe");
        MakeFolder(dir / "data");
        WriteFile(dir / "data\\level.pak");
        WriteFile(dir / "game.exe");
        std::vector<std::pair<std::string, std::string>> keys;
        if (withSetupDir) keys.push_back({"setupdir", dir.Path()});
        for (auto& kv : extra) keys.push_back(kv);
        WriteIni(dir / "uninstall.ini", keys);
    }
    // Needs both files, so EXPECT_FALSE on it already holds when one of them is gone; it does not
    // prove that the whole folder was emptied.
    bool Untouched() const { return Exists(dir / "game.exe") && Exists(dir / "data\\level.pak"); }
    ScratchFolder dir;
};

std::unique_ptr<zqWin32Dialog> Open(const FakeGame& game, Recorder& r) {
    auto dialog = std::make_unique<zqWin32Dialog>(GetModuleHandleA(nullptr), game.dir / "Uninstall.exe", Hooks(r));
    RECT rc{0, 0, 455, 325};
    EXPECT_TRUE(dialog->Create(kTitle, kTitle, WS_POPUP, rc, nullptr, 0));
    // The condition is never true, so this simply handles messages for 150 ms and gives the new
    // window time to settle and paint. The other calls with such a lambda are timed pumps too.
    PumpUntil([] { return false; }, 150);
    return dialog;
}

// IsWindowVisible also looks at the parents, so a control counts as visible only while the dialog
// itself is shown.
bool Visible(const zqWin32Dialog& d, int id) { return IsWindowVisible(d.Control(id)) != FALSE; }
bool Enabled(const zqWin32Dialog& d, int id) { return IsWindowEnabled(d.Control(id)) != FALSE; }
// BM_CLICK is sent, not posted: the dialog has handled the resulting WM_COMMAND when this returns,
// and callers may check the state on the next line.
void Click(const zqWin32Dialog& d, int id) { SendMessageA(d.Control(id), BM_CLICK, 0, 0); }
int ProgressPos(const zqWin32Dialog& d) {
    return static_cast<int>(SendMessageA(d.Control(IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

// The game's main window, closed by title before the removal starts.
struct GameWindow {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_CLOSE) {
            ++closes;
            DestroyWindow(h);
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    }
    explicit GameWindow(const char* title) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZqFakeGameWindow";
        // Registering the same class name again fails, and the result is ignored on purpose of
        // reuse: a later GameWindow is created from the first registration, which has the same
        // procedure.
        RegisterClassA(&wc);
        // Without WS_VISIBLE the window never appears on the screen; it is there to be found by
        // its title.
        hwnd = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                               wc.hInstance, nullptr);
    }
    HWND hwnd;
    // Static because Proc receives no object pointer. The count adds up over the whole process and
    // is not set back between tests.
    static int closes;
};
int GameWindow::closes = 0;

}  // namespace

TEST(UninstallWindow, GoesThroughItsThreeStatesAndFinishes) {
    HttpListener server;
    FakeGame game("window-states", {{"gamename", "ZqWindowGame"}, {"shortcutname", "ZqWindowGame"},
                                    {"ProductTitle", "ZqFakeGame 主窗口"}, {"WebRoot", server.Root()}});
    GameWindow gameWindow("ZqFakeGame 主窗口");
    Recorder r;
    // Manual-reset and unsignalled at first: the worker stops at its first pause until SetEvent
    // below, which keeps state 1 in place long enough to be checked.
    r.hold = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto d = Open(game, r);
    HWND w = d->Window();

    // State 0: confirm.
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.right - rc.left, 525);
    EXPECT_EQ(rc.bottom - rc.top, 380);
    EXPECT_EQ(d->State(), 0);
    EXPECT_TRUE(Visible(*d, IDC_BTN_START));
    EXPECT_TRUE(Visible(*d, IDC_BTN_CANCEL));
    EXPECT_FALSE(Visible(*d, IDC_BTN_FINISH));
    EXPECT_FALSE(Visible(*d, IDC_PROGRESS));
    EXPECT_TRUE(Enabled(*d, IDC_BTN_CLOSE));
    SaveScreenshot(w, "uninstall-state0-confirm");

    // State 1: uninstalling, held at the worker's first pause.
    Click(*d, IDC_BTN_START);
    EXPECT_EQ(d->State(), 1);
    // No pumping comes before this check, so the game's window must have been closed within the
    // click itself, before the dialog returned from it.
    EXPECT_EQ(GameWindow::closes, 1);
    EXPECT_TRUE(Visible(*d, IDC_PROGRESS));
    EXPECT_FALSE(Visible(*d, IDC_BTN_START));
    EXPECT_FALSE(Visible(*d, IDC_BTN_CANCEL));
    EXPECT_FALSE(Enabled(*d, IDC_BTN_CLOSE));
    ASSERT_TRUE(PumpUntil([&] { return ProgressPos(*d) > 10; }));
    // These three go straight to the dialog, because its close button is disabled and its start
    // button hidden by now. The handlers themselves have to refuse them: state 1 must stay and no
    // quit may be recorded.
    SendMessageA(w, WM_CLOSE, 0, 0);                                        // Alt+F4
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), 0);  // the close button
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_BTN_START, BN_CLICKED), 0);  // no second worker
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(d->State(), 1);
    EXPECT_TRUE(r.quits.empty());
    SaveScreenshot(w, "uninstall-state1-uninstalling");
    SetEvent(r.hold);

    // State 2: done.
    ASSERT_TRUE(PumpUntil([&] { return d->State() == 2; }));
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(ProgressPos(*d), 100);
    EXPECT_TRUE(Visible(*d, IDC_BTN_FINISH));
    EXPECT_FALSE(Visible(*d, IDC_PROGRESS));
    EXPECT_TRUE(Enabled(*d, IDC_BTN_CLOSE));
    EXPECT_FALSE(game.Untouched());
    EXPECT_TRUE(Exists(game.dir / "Uninstall.exe"));
    SaveScreenshot(w, "uninstall-state2-done");

    // Close in state 2 finishes like the finish button: notice, folder removal, exit 0.
    SendMessageA(w, WM_CLOSE, 0, 0);
    ASSERT_EQ(r.notices.size(), 1u);
    // The ini file has no "OnlineType" here, and the address then carries params=0; the end-to-end
    // test writes 7 and expects params=7.
    EXPECT_EQ(r.notices[0], server.Root() + "/Game/GameUninstall.aspx?params=0&action=2");
    ASSERT_EQ(server.RequestLines().size(), 1u);
    EXPECT_EQ(server.RequestLines()[0], "GET /Game/GameUninstall.aspx?params=0&action=2 HTTP/1.1");
    // Path() ends in a backslash, which is cut off because the expected command quotes the folder
    // without it.
    std::string folder = game.dir.Path().substr(0, game.dir.Path().size() - 1);
    ASSERT_EQ(r.commands.size(), 1u);
    // The command first leaves the folder, since a current directory cannot be removed, then lets
    // ping pass about two seconds so that the program can end, and only then deletes the tree.
    EXPECT_EQ(r.commands[0], game.dir / "Uninstall.exe" + "|/c cd \\ & ping -n 3 127.0.0.1 >nul & rd /s /q \"" + folder + "\"");
    EXPECT_EQ(r.exits, std::vector<UINT>{0});
    Click(*d, IDC_BTN_FINISH);  // finishing happens once
    EXPECT_EQ(r.exits.size(), 1u);
    // The dialog is destroyed before the event handle is closed, as its worker hook uses that
    // handle.
    d.reset();
    CloseHandle(r.hold);
}

TEST(UninstallWindow, HungGameWindowDoesNotStopTheRemoval) {
    const zq::UniqueHandle readyEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const zq::UniqueHandle releaseEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const HANDLE ready = readyEvent.get(), release = releaseEvent.get();
    // A window's messages are handled by the thread that created it, so the window has to be born
    // on this blocked thread to look hung to the dialog.
    std::thread hung([&] {
        GameWindow window("ZqHungGame");
        SetEvent(ready);
        WaitForSingleObject(release, 30000);  // takes no messages: hung
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // Draining the queue may already have delivered a WM_CLOSE that destroyed the window,
        // hence the check. DestroyWindow works only on the owning thread, so it is called here.
        if (IsWindow(window.hwnd)) DestroyWindow(window.hwnd);
    });
    WaitForSingleObject(ready, 5000);
    FakeGame game("window-hung", {{"ProductTitle", "ZqHungGame"}});
    Recorder r;
    auto d = Open(game, r);
    // The wait is the hook's; the program waits kGameCloseWaitMs.
    const DWORD start = GetTickCount();
    Click(*d, IDC_BTN_START);
    // The hook allows 500 ms for the game to close, so 3000 leaves room for a slow machine. The
    // unsigned subtraction stays right when the tick counter wraps.
    EXPECT_LT(GetTickCount() - start, 3000u);
    // EXPECT and not ASSERT: leaving the test early would skip the join below, and destroying a
    // joinable std::thread terminates the process.
    EXPECT_TRUE(PumpUntil([&] { return d->State() == 2; }));
    EXPECT_FALSE(game.Untouched());
    SetEvent(release);
    hung.join();
}

TEST(UninstallWindow, ConfirmStateEndsWithoutAnyChange) {
    struct Way {
        const char* name;
        std::function<void(zqWin32Dialog&)> act;
    };
    const Way ways[] = {
        {"cancel", [](zqWin32Dialog& d) { Click(d, IDC_BTN_CANCEL); }},
        {"close button", [](zqWin32Dialog& d) { Click(d, IDC_BTN_CLOSE); }},
        {"Alt+F4", [](zqWin32Dialog& d) { SendMessageA(d.Window(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        FakeGame game("window-cancel", {{"WebRoot", "http://127.0.0.1:1"}});
        Recorder r;
        auto d = Open(game, r);
        way.act(*d);
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(r.quits, std::vector<int>{0});
        // The quit hook only records the code, so the window is still there; in the program it is
        // WinMain that deletes the dialog after its loop.
        EXPECT_TRUE(IsWindow(d->Window()));
        EXPECT_TRUE(r.notices.empty());
        EXPECT_TRUE(r.commands.empty());
        EXPECT_TRUE(game.Untouched());
    }
}

TEST(UninstallWindow, MovesByItsTopStripAndMinimises) {
    FakeGame game("window-move");
    Recorder r;
    auto d = Open(game, r);
    POINT top{100, 10}, body{100, 100};
    // WM_NCHITTEST carries screen coordinates, so both client points are converted first.
    // HTCAPTION for the upper one makes Windows drag the window as if by a title bar.
    ClientToScreen(d->Window(), &top);
    ClientToScreen(d->Window(), &body);
    EXPECT_EQ(SendMessageA(d->Window(), WM_NCHITTEST, 0, MAKELPARAM(top.x, top.y)), HTCAPTION);
    EXPECT_EQ(SendMessageA(d->Window(), WM_NCHITTEST, 0, MAKELPARAM(body.x, body.y)), HTNOWHERE);
    Click(*d, IDC_BTN_MINIMISE);
    EXPECT_TRUE(IsIconic(d->Window()));
    EXPECT_EQ(d->State(), 0);
}

TEST(UninstallWindow, RefusedSetupFolderIsAConfigurationError) {
    ScratchFolder elsewhere("window-elsewhere");
    WriteFile(elsewhere / "keep.txt");
    const struct {
        const char* name;
        std::string setupdir;
    } cases[] = {
        {"missing", ""}, {"another folder", elsewhere.Path()}, {"drive root", "C:\\"},
        {"percent", "C:\\zq-uninst\\%TEMP%\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGame game("window-config", {{"setupdir", c.setupdir}}, false);
        Recorder r;
        auto d = Open(game, r);
        Click(*d, IDC_BTN_START);
        ASSERT_TRUE(PumpUntil([&] { return !r.boxes.empty(); }, 3000));
        EXPECT_EQ(r.boxes, std::vector<std::string>{"|获取安装配置错误，请重新安装后卸载"});
        EXPECT_EQ(r.quits, std::vector<int>{0});
        EXPECT_TRUE(game.Untouched());
        EXPECT_TRUE(Exists(elsewhere / "keep.txt"));
        EXPECT_EQ(d->Args().hThread, nullptr);
    }
}

TEST(UninstallWindow, NoWebRootSendsNoNotice) {
    FakeGame game("window-no-notice", {{"OnlineType", "4"}});
    Recorder r;
    auto d = Open(game, r);
    Click(*d, IDC_BTN_START);
    ASSERT_TRUE(PumpUntil([&] { return d->State() == 2; }));
    Click(*d, IDC_BTN_FINISH);
    EXPECT_TRUE(r.notices.empty());
    // The missing "WebRoot" drops the notice alone: the folder removal and the exit still take
    // place.
    EXPECT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.exits, std::vector<UINT>{0});
}

// The interpreter's removal of the whole folder may follow a link (Wine's does): a setup
// folder that still holds a link the removal could not take away is not handed to it.
TEST(UninstallWindow, FolderStillHoldingALinkIsNotHandedToTheInterpreter) {
    for (const bool folderLink : {true, false}) {
        SCOPED_TRACE(folderLink ? "folder link" : "file link");
        ScratchFolder saves("window-saves");
        WriteFile(saves / "slot1.sav");
        FakeGame game("window-link");
        const std::string link = game.dir / (folderLink ? "data\\saves" : "data\\slot1.sav");
        if (!(folderLink ? MakeFolderLink(link, saves.Path()) : MakeFileLink(link, saves / "slot1.sav")))
            GTEST_SKIP() << "this system makes no links";
        Recorder r;
        auto d = Open(game, r);
        Click(*d, IDC_BTN_START);
        ASSERT_TRUE(PumpUntil([&] { return d->State() == 2; }));
        // Taken before the finish click, because the expectation depends on it: a link still in
        // place means no command, a link already removed means one. The exit code is 0 and the
        // link's target survives in both cases.
        const bool linkLeft = Exists(link);
        Click(*d, IDC_BTN_FINISH);
        EXPECT_EQ(r.commands.size(), linkLeft ? 0u : 1u);
        EXPECT_EQ(r.exits, std::vector<UINT>{0});
        EXPECT_TRUE(Exists(saves / "slot1.sav"));
        // Takes away a link that is left before the scratch folders are destroyed, so that their
        // clean-up does not meet it.
        RemoveFolderLink(link);
    }
}
