// The progress window run in this process: settings errors, the caller-window wait, the
// ways to cancel, and the window's shape and drag strip.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "updater/UpdateEngine.h"
#include "updater/app/UpdateApp.h"
#include "updater/app/UpdateDlg.h"
#include "updater/app/resource.h"
#include "updater/app/tests/AppTestSupport.h"

namespace {

// Runs the progress window inside the test process, so the tests can read the globals it shares
// with the engine and look at the boxes it shows. Its modal loop occupies the test thread, so
// UpdateWindowTest::Run starts a helper thread that waits for g_hDlgWnd to become visible and then
// acts as the user. The cancel flag, the status text and the caller timeout outlive a window, so
// the fixture resets them before a test. Runs that need a live worker use an address where
// downloads fail, and then cancel it.
HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// Nothing listens on port 1: every download of the engine fails at once, and its retries
// (500 ms apart) keep the worker running for a while.
const char kUnreachable[] = "http://127.0.0.1:1/config.ini";

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bCancel = false;
        // Cleared so that the helper in Run does not start from the handle of an earlier test's
        // window.
        g_hDlgWnd = nullptr;
        SetStatus("等待更新");
        g_dwCallerWaitTimeoutMs = 50000;
    }
    void TearDown() override {
        g_bCancel = false;
        g_dwCallerWaitTimeoutMs = 50000;
    }

    // Runs the window on this thread until it ends; `during` runs on another thread once the
    // window is visible (it is not run when the window never shows).
    int Run(const std::string& line, const std::function<void(HWND)>& during = nullptr) {
        // Lets the helper give up when the window ends without having been seen. Otherwise the
        // join below could last the full 20 seconds.
        std::atomic<bool> done{false};
        std::thread helper([&] {
            if (!during) return;
            const DWORD start = GetTickCount();
            while (!done && GetTickCount() - start < 20000) {
                // The window's thread writes this global, so it is read through a volatile pointer
                // to load it afresh on each poll. A handle left by an earlier Run fails
                // IsWindowVisible, because that window is destroyed.
                HWND dlg = *static_cast<HWND volatile*>(&g_hDlgWnd);
                if (dlg && IsWindowVisible(dlg)) {
                    during(dlg);
                    return;
                }
                Sleep(10);
            }
        });
        int code;
        {
            // The inner block destroys the dialog before the helper is joined. `during` may still
            // be running then, so it gets the window handle and not this object.
            CUpDateDlg dlg(Self(), line.c_str());
            code = dlg.DoModal();
        }
        done = true;
        // The helper uses this function's locals by reference, so it must end before they do.
        // Callers can then read what `during` stored without a lock.
        helper.join();
        return code;
    }
};

std::string Status() {
    char text[sizeof g_szStatus];
    GetStatusText(text, sizeof text);
    return text;
}

void WriteIni(const std::string& path, const char* body) {
    std::ofstream out(path, std::ios::trunc);
    out << body;
}

}  // namespace

TEST_F(UpdateWindowTest, IncompleteSettingsShowOneBoxAndEndWithMinusOne) {
    const std::string dir = ExeFolder();
    WriteIni(dir + "upd_app_v.ini", "[config]\n-v=1.0\n");
    WriteIni(dir + "upd_app_vu.ini", "[config]\n-v=1.0\n-uv=http://127.0.0.1/c.ini\n");
    DeleteFileA((dir + "upd_app_none.ini").c_str());
    // The "-n g" case falls back to this default file, so a copy left by another run would change
    // the expected message.
    DeleteFileA((dir + "updateconfig.ini").c_str());
    // The first three files hold none, one and two of the settings, and the box names the first
    // one missing: version, URL, then game name. A line with neither -v nor -uv reads a file,
    // while one with either is judged by its parameters. In "-v  -uv u" the version is present but
    // empty, which counts as missing.
    const struct {
        std::string line, text;
    } cases[] = {
        {"Update.exe -file upd_app_none.ini", "从" + dir + "upd_app_none.ini读取版本号错误."},
        {"Update.exe -file upd_app_v.ini", "从" + dir + "upd_app_v.ini读取更新URL错误."},
        {"Update.exe -file upd_app_vu.ini", "从" + dir + "upd_app_vu.ini读取游戏名字错误."},
        {"Update.exe -n g", "从" + dir + "updateconfig.ini读取版本号错误."},
        {"Update.exe -v  -uv u -n g", "从参数中获取版本号错误."},
        {"Update.exe -v 1 -n g", "从参数中获取更新URL错误"},
        {"Update.exe -v 1 -uv u", "从参数中获取游戏名字错误."},
        {"Update.exe -file " + std::string(300, 'x') + ".ini", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BoxRecorder boxes;
        EXPECT_EQ(Run(c.line), -1);
        std::vector<RecordedBox> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        // The case with the 300-character file name leaves its text empty, so just the opening of
        // the message is checked for it.
        if (!c.text.empty()) {
            EXPECT_EQ(shown[0].text, c.text);
        }
        // rfind with position 0 can match at the very start only, so this is a "starts with" test.
        EXPECT_EQ(shown[0].text.rfind("从", 0), 0u);
        EXPECT_EQ(shown[0].caption, "错误");
        EXPECT_EQ(shown[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_NE(shown[0].owner, nullptr);
        EXPECT_EQ(Status(), "等待更新");  // no worker ran
    }
    DeleteFileA((dir + "upd_app_v.ini").c_str());
    DeleteFileA((dir + "upd_app_vu.ini").c_str());
}

TEST_F(UpdateWindowTest, LongValuesAreCutToTheirFields) {
    BoxRecorder boxes;
    // The whole line stays within the 999 characters that are read of it.
    std::string version(40, '9'), url = kUnreachable + std::string(500, 'u'), name;
    // 60 copies of two double-byte characters make 240 bytes, more than the name field keeps.
    for (int i = 0; i < 60; ++i) name += "游戏";
    std::string title;
    // The line adds up to 14 + 40 + 5 + 529 + 4 + 240 = 832 characters, so the cuts checked below
    // come from the fields and not from the reading of the line.
    const int code = Run("Update.exe -v " + version + " -uv " + url + " -n " + name, [&](HWND dlg) {
        char text[256] = "";
        GetWindowTextA(dlg, text, sizeof text);
        title = text;
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(std::string(g_szVersion), version.substr(0, 19));
    EXPECT_EQ(std::string(g_szConfigUrl), url);
    // 198 bytes are 99 whole double-byte characters.
    EXPECT_EQ(std::strlen(g_szGameName), 198u);  // 199 would cut a character in half
    ASSERT_GE(title.size(), 4u);
    EXPECT_LE(title.size(), 99u);
    // The suffix survives in full, so it is the game name that gives way when the title is too
    // long.
    EXPECT_EQ(title.substr(title.size() - 4), "更新");
    EXPECT_EQ(title.substr(0, 4), "游戏");
}

namespace {
// A window of another thread that closes itself after `closeAfterMs` (never when 0).
class CallerWindow {
public:
    // Returns once the window exists, so hwnd() is valid from the start. The thread captures the
    // two local atomics by reference and does not touch them after it has stored `made`, which is
    // why the constructor may then return.
    explicit CallerWindow(DWORD closeAfterMs) {
        std::atomic<HWND> made{nullptr};
        std::atomic<DWORD> id{0};
        thread_ = std::thread([closeAfterMs, &made, &id] {
            // Stored before `made`, so the id is ready when the constructor's wait ends.
            id = GetCurrentThreadId();
            HWND hwnd = CreateWindowExW(0, L"STATIC", L"caller", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
            made = hwnd;
            if (closeAfterMs) SetTimer(hwnd, 1, closeAfterMs, nullptr);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                // The window is destroyed here because that must happen on its own thread. The
                // loop goes on afterwards, so the thread is still there to receive the
                // destructor's message.
                if (msg.message == WM_TIMER && msg.hwnd == hwnd) DestroyWindow(hwnd);
                // A thread message has no window, so DispatchMessageW would deliver it nowhere. It
                // has to be caught in the loop.
                if (msg.message == WM_APP) break;
                DispatchMessageW(&msg);
            }
            if (IsWindow(hwnd)) DestroyWindow(hwnd);
        });
        while (!made) Sleep(5);
        hwnd_ = made;
        threadId_ = id;
    }
    ~CallerWindow() {
        // Posted to the thread and not to the window, which may have closed itself already. The
        // thread has a message queue by now, since it created a window before the constructor
        // returned.
        PostThreadMessageW(threadId_, WM_APP, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
};

// Gives the form that the -h switch takes: upper-case hex digits without a prefix.
std::string Hex(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}
}  // namespace

TEST_F(UpdateWindowTest, WaitsForTheCallersWindowToClose) {
    BoxRecorder boxes;
    // The window closes after 600 ms: the update starts then, not before.
    {
        CallerWindow caller(600);
        const DWORD start = GetTickCount();
        std::string status;
        // 0 fails the check below if the window never shows, because the callback does not run
        // then. The second part starts from 100000 for the same reason, as its check is an upper
        // bound.
        DWORD shownAfter = 0;
        Run("Update.exe -h " + Hex(caller.hwnd()) + " -v 1 -uv " + kUnreachable + " -n G", [&](HWND dlg) {
            shownAfter = GetTickCount() - start;
            Sleep(200);
            status = Status();
            PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        // The timer was started slightly before `start` was read and tick counts are coarse, so
        // the bound is a little under 600.
        EXPECT_GE(shownAfter, 550u);
        EXPECT_NE(status, "等待更新");  // the worker is running
        EXPECT_FALSE(IsWindow(caller.hwnd()));
    }
    // A window that does not exist: the update starts at once.
    {
        // This is a second run within one test, so what SetUp does has to be repeated: the first
        // run left the flag and the status changed.
        SetStatus("等待更新");
        g_bCancel = false;
        const DWORD start = GetTickCount();
        DWORD shownAfter = 100000;
        Run(std::string("Update.exe -h 7FFFFFF0 -v 1 -uv ") + kUnreachable + " -n G", [&](HWND dlg) {
            shownAfter = GetTickCount() - start;
            PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_LT(shownAfter, 3000u);
    }
}

TEST_F(UpdateWindowTest, CallerWindowThatStaysOpenEndsWithMinusOneAndNoUpdate) {
    BoxRecorder boxes;
    // Shortens the 50 second wait so that the test can sit it out. TearDown restores it.
    g_dwCallerWaitTimeoutMs = 800;
    CallerWindow caller(0);
    const DWORD start = GetTickCount();
    // Without a callback the helper thread returns at once, and Run ends when the window gives up
    // by itself.
    const int code = Run("Update.exe -h " + Hex(caller.hwnd()) + " -v 1 -uv " + kUnreachable + " -n G");
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(code, -1);
    EXPECT_GE(elapsed, 800u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Status(), "等待更新");
    EXPECT_TRUE(IsWindow(caller.hwnd()));
}

TEST_F(UpdateWindowTest, EnterEscTheCancelButtonAndClosingAllCancel) {
    const struct {
        const char* name;
        void (*press)(HWND dlg);
    } ways[] = {
        {"Enter", [](HWND dlg) { PostMessageW(dlg, WM_KEYDOWN, VK_RETURN, 0); }},
        {"Esc", [](HWND dlg) { PostMessageW(dlg, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"cancel button", [](HWND dlg) { PostMessageW(GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0); }},
        {"close", [](HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        BoxRecorder boxes;
        // Four windows run in one test, and the cancel of the previous one would otherwise stop
        // this worker at once.
        g_bCancel = false;
        bool cancelled = false, buttonDisabled = false, stillOpen = false;
        const DWORD start = GetTickCount();
        const int code = Run(std::string("Update.exe -v 1 -uv ") + kUnreachable + " -n G", [&](HWND dlg) {
            Sleep(300);
            way.press(dlg);
            // The flag is set first, then the button is disabled: wait for both.
            HWND button = GetDlgItem(dlg, IDCANCEL);
            // Polls for at most a second (100 * 10 ms). If either change fails to come, the loop
            // just ends and the checks after Run report it.
            for (int i = 0; i < 100 && (!g_bCancel || IsWindowEnabled(button)); ++i) Sleep(10);
            cancelled = g_bCancel;
            buttonDisabled = !IsWindowEnabled(button);
            stillOpen = IsWindow(dlg) != FALSE;  // open until the worker has ended
        });
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(buttonDisabled);
        EXPECT_TRUE(stillOpen);
        // The retries of the first download would take 10 s; the cancel ends them.
        EXPECT_LT(GetTickCount() - start, 8000u);
    }
}

TEST_F(UpdateWindowTest, WorkerEndingWhileTheWindowIsDraggedStillEndsTheProgram) {
    BoxRecorder boxes;
    // Taken here because the callback runs on the helper thread, while a quit message has to go to
    // the thread that runs the window.
    const DWORD mainThread = GetCurrentThreadId();
    bool stuck = false;
    const int code = Run(std::string("Update.exe -v 1 -uv ") + kUnreachable + " -n G", [&](HWND dlg) {
        Sleep(300);
        // 20 pixels down lies within the 40 pixel drag strip, and x = 300 is well clear of the
        // cancel button at 552.
        POINT press{300, 20};
        ClientToScreen(dlg, &press);
        // Real mouse input is used because the system's move loop follows the actual button state.
        // While the button is down that loop fetches the messages, not the dialog's own, and the
        // worker ends in just that period.
        SetCursorPos(press.x, press.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        SendInput(1, &input, sizeof input);
        Sleep(300);
        // The worker ends while the window is being moved: the button held down on the strip.
        g_bCancel = true;
        Sleep(1500);
        SetCursorPos(press.x + 30, press.y + 20);
        Sleep(300);
        input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(1, &input, sizeof input);
        const DWORD start = GetTickCount();
        while (IsWindow(dlg) && GetTickCount() - start < 5000) Sleep(20);
        if (IsWindow(dlg)) {
            // Still open: the window's loop never learnt of the end. Unstick it.
            stuck = true;
            // Without this DoModal would never return and the test run would hang. 12345 also
            // differs from the -1 of a proper end.
            PostThreadMessageW(mainThread, WM_QUIT, 12345, 0);
        }
    });
    EXPECT_FALSE(stuck);
    EXPECT_EQ(code, -1);
}

TEST_F(UpdateWindowTest, ShapeLayoutAndDragStrip) {
    BoxRecorder boxes;
    CUpDateDlg dlg(Self(), (std::string("Update.exe -v 1 -uv ") + kUnreachable + " -n 测试").c_str());
    // Create returns at once, unlike DoModal, so this thread can inspect the window and decide
    // itself which messages are fetched.
    HWND hwnd = dlg.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);

    RECT window{};
    GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.right - window.left, 581);
    EXPECT_EQ(window.bottom - window.top, 90);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred across the work area: with a width of 1920 the left edge is (1920 - 581) / 2 = 669
    // from its start. The 1 allows for rounding.
    EXPECT_NEAR(window.left, work.left + (work.right - work.left - 581) / 2, 1);

    // GetWindowRgn copies into a region that must already exist, hence the empty one. ERROR would
    // mean that the window has no region set.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd, region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 0, 0));     // a rounded corner
    EXPECT_FALSE(PtInRegion(region, 580, 89));
    EXPECT_TRUE(PtInRegion(region, 290, 45));
    EXPECT_TRUE(PtInRegion(region, 0, 45));
    DeleteObject(region);

    char title[64] = "";
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "测试更新");
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);

    auto childRect = [hwnd](HWND child) {
        RECT rc{};
        GetWindowRect(child, &rc);
        // Treats the RECT as two points, its opposite corners, and moves both from screen to
        // client coordinates of the dialog.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    RECT cancel = childRect(GetDlgItem(hwnd, IDCANCEL));
    EXPECT_EQ(cancel.left, 552);
    EXPECT_EQ(cancel.top, 10);
    EXPECT_EQ(cancel.right - cancel.left, 16);
    EXPECT_EQ(cancel.bottom - cancel.top, 18);
    HWND bar = dlg.Progress().GetSafeHwnd();
    RECT progress = childRect(bar);
    EXPECT_EQ(progress.left, 20);
    EXPECT_EQ(progress.top, 36);
    EXPECT_EQ(progress.right - progress.left, 542);
    EXPECT_EQ(progress.bottom - progress.top, 19);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, IDC_LABEL)));
    // The cast gives the address of the interface part of the object, which is what the engine's
    // pointer holds.
    EXPECT_EQ(static_cast<IProgressBar*>(&dlg.Progress()), g_pProgress);
    EXPECT_EQ(hwnd, g_hDlgWnd);

    // A press in the top 40 pixels moves the window as its caption would; lower it does not.
    MSG msg;
    // Empties the queue of earlier caption presses, so that the checks below see just the result
    // of their own click.
    while (PeekMessageW(&msg, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE)) {}
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 39));
    // SendMessageW has returned, so the caption press is already queued. It is removed and not
    // dispatched, since dispatching would start the system's move loop and block this thread.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(HTCAPTION));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 39));
    // 39 was the last row of the strip, and 40 is the first one below it.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 40));
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 40));

    // The worker ends after the cancel and its end reaches the window as a quit message.
    SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    bool quit = false;
    const DWORD start = GetTickCount();
    // Stands in for the loop of DoModal. The exit code arrives in wParam of WM_QUIT, and taking
    // that message here keeps it from ending the message loop of a later test.
    while (!quit && GetTickCount() - start < 10000) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                EXPECT_EQ(static_cast<int>(msg.wParam), -1);
                break;
            }
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    EXPECT_TRUE(quit);
}

TEST(UpdateProgram, SecondCopyShowsTheBoxAndEnds) {
    // The first copy may also hold a mutex that this one is not allowed to open (a copy that
    // runs with other rights): that is a running copy all the same.
    ACL noAccess{};
    ASSERT_TRUE(InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION));
    SECURITY_DESCRIPTOR closed{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&closed, SECURITY_DESCRIPTOR_REVISION));
    // A list without entries grants access to nobody, while a null list would grant it to
    // everybody. The descriptor holds a pointer to the list, so both must stay alive until the
    // mutex is made.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&closed, TRUE, &noAccess, FALSE));
    SECURITY_ATTRIBUTES closedAttributes{sizeof closedAttributes, &closed, FALSE};
    for (SECURITY_ATTRIBUTES* first : {static_cast<SECURITY_ATTRIBUTES*>(nullptr), &closedAttributes}) {
        SCOPED_TRACE(first ? "mutex closed to others" : "default mutex");
        BoxRecorder boxes;
        // The mutex is created without being owned: that it exists under this name is enough to
        // count as a running copy.
        HANDLE held = CreateMutexW(first, FALSE, CUpDateApp::kMutexName);
        ASSERT_NE(held, nullptr);
        CUpDateApp app(Self());
        EXPECT_EQ(app.InitInstance("Update.exe -v 1 -uv u -n g"), 0);
        std::vector<RecordedBox> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "程序正在更新，请耐心等候！");
        EXPECT_EQ(shown[0].caption, "提示");
        EXPECT_EQ(shown[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(shown[0].owner, nullptr);
        // Closing the last handle removes the name. If it stayed, the next round would just open
        // the old mutex and its own attributes would be ignored.
        CloseHandle(held);
    }
}
