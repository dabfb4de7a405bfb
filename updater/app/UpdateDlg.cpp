/*
 * Drives one updater window from its creation to its exit code. OnInitDialog builds the skin,
 * publishes the window and progress bar through globals, reads the settings, waits for the
 * caller's window to go and starts StartUpdate on a thread. From then on the worker reports
 * through OnProgress, g_bCancel asks it to stop, and a timer polls its handle until OnTimer passes
 * its exit code to the modal loop. The settings must be stored before the thread starts, and
 * StopWorker must run before the progress bar goes away.
 */
#include "updater/app/UpdateDlg.h"

#include <cstdio>
#include <cstring>

#include "updater/UpdateEngine.h"
#include "updater/app/CmdLine.h"
#include "updater/app/MiniDumper.h"
#include "updater/app/resource.h"

char g_szExtra[260];
HWND g_hCallerWnd;
DWORD g_dwCallerWaitTimeoutMs = 50000;
DWORD g_dwCallerWaitCheckMs = 100;

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr std::size_t kMaxCommandLine = 999;
constexpr std::size_t kMaxPath = 260;

void TraceStep(const char* step) { WriteLogLine(GetLogInstance(), "%s", step); }

// The start of a GBK text that fits `bytes` without cutting a double-byte character.
std::string CutAnsi(const std::string& text, std::size_t bytes) {
    // Walks whole characters and stops before the one that would pass the limit. Three double-byte
    // characters cut to 5 bytes: i goes 0, 2, 4, then 4 + 2 > 5 ends the loop and 4 bytes are
    // returned. A lead byte at the very end of the text has no partner and counts as one byte.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + step > bytes) break;
        i += step;
    }
    return text.substr(0, i);
}

// A setting cut to its field at a character boundary, so a cut name still shows whole.
template <std::size_t N>
void SetAnsiSetting(char (&field)[N], const std::string& value) {
    // N - 1 leaves a byte of the field for the terminating zero.
    SetSetting(field, CutAnsi(value, N - 1).c_str());
}

std::string Format(const char* format, const std::string& value) {
    char text[1024];
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

}  // namespace

CUpDateDlg::CUpDateDlg(HINSTANCE instance, const char* commandLine)
    : CDialogBase(instance, IDD_UPDATE_DIALOG), m_progress(instance) {
    // The line is only kept here; ReadSettings parses it once the window is being initialized.
    m_commandLine = commandLine ? commandLine : GetCommandLineA();
    if (m_commandLine.size() > kMaxCommandLine) m_commandLine.resize(kMaxCommandLine);
    m_hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    g_pUpdateDlg = this;
}

CUpDateDlg::~CUpDateDlg() {
    // After DoModal the handle is already reset and this does nothing; it matters when the object
    // goes away without DoModal having finished.
    StopWorker();
    // The globals are cleared only while they still point at this object, so a newer dialog's
    // registration survives.
    if (g_pUpdateDlg == this) g_pUpdateDlg = nullptr;
    if (g_pProgress == &m_progress) g_pProgress = nullptr;
    DestroyWindow();
    if (g_hDlgWnd && !IsWindow(g_hDlgWnd)) g_hDlgWnd = nullptr;
}

void CUpDateDlg::StopWorker() {
    // The window normally ends only after the worker; if it ends first (a quit message from
    // outside), the worker must not go on using the window and its progress bar.
    if (!m_hThread) return;
    // The zero timeout only asks whether the worker still runs, so a worker that has ended does
    // not raise g_bCancel. A running one gets the flag and up to 30 seconds to react.
    if (WaitForSingleObject(m_hThread.get(), 0) == WAIT_TIMEOUT) {
        g_bCancel = true;
        WaitForSingleObject(m_hThread.get(), 30000);
    }
    m_hThread.reset();
}

int CUpDateDlg::DoModal() {
    int code = RunModalLoop();
    // Comes before g_pProgress is cleared and the window destroyed, because OnProgress reads that
    // pointer on the worker's thread.
    StopWorker();
    g_pProgress = nullptr;
    DestroyWindow();
    g_hDlgWnd = nullptr;
    return code;
}

void CUpDateDlg::OnProgress(int, int percent) {
    // The bar takes a fraction: 25 percent becomes 0.25.
    if (g_pProgress) g_pProgress->SetPos(static_cast<float>(percent / 100.0));
}

BOOL CUpDateDlg::OnInitDialog() {
    // The progress bar is a child dialog of its own template.
    if (!m_progress.Create(m_hWnd)) {
        // RunModalLoop picks up this quit message after the dialog is created, so DoModal returns
        // -1. The other early exits of this method work the same way.
        PostQuitMessage(-1);
        return FALSE;
    }
    MiniDumper::Install();
    m_fileText.SubclassWindow(GetDlgItem(m_hWnd, IDC_FILE_TEXT));
    m_btnCancel.SubclassWindow(GetDlgItem(m_hWnd, IDCANCEL));
    m_label.SubclassWindow(GetDlgItem(m_hWnd, IDC_LABEL));

    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // Set before the worker starts, so its first progress report already finds the window and the
    // bar.
    g_hDlgWnd = m_hWnd;
    g_pProgress = &m_progress;

    m_imgBack.LoadFromResource(Instance(), IDB_BACKGROUND);
    // The same picture is loaded a second time as a plain GDI bitmap, because SetupWindowRegion
    // works from an HBITMAP while Paint draws m_imgBack.
    m_hbmRegion.reset(static_cast<HBITMAP>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDB_BACKGROUND), IMAGE_BITMAP, 0, 0, 0)));
    if (!m_imgBack.IsNull()) {
        const int w = m_imgBack.GetWidth(), h = m_imgBack.GetHeight();
        // The window takes the picture's size first, so the region cut from that picture and the
        // centring below fit it. With a work area 1920 wide and a picture 600 wide, the left edge
        // lands at 660.
        MoveWindow(m_hWnd, 0, 0, w, h, FALSE);
        SetupWindowRegion(kSkinKey);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - w) / 2,
                     work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    m_btnCancel.SetBitmap(Instance(), IDB_CANCEL_STRIP);
    m_btnCancel.MoveTo(552, 10);
    m_label.SetText("游戏更新");
    MoveWindow(m_label.GetSafeHwnd(), 0, 64, 580, 25, TRUE);
    // Paint centres the status text in this rectangle, given in client coordinates.
    g_rcStatus = RECT{0, 65, 581, 80};
    ShowWindow(m_progress.GetSafeHwnd(), SW_SHOW);
    m_progress.LoadBitmaps(Instance(), MAKEINTRESOURCEW(IDB_PROGRESS_BACK), MAKEINTRESOURCEW(IDB_PROGRESS_FILL));
    SetWindowPos(m_progress.GetSafeHwnd(), nullptr, 20, 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    char module[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A return value equal to the buffer size means the path was cut; an empty path is used rather
    // than a wrong one.
    if (n == 0 || n >= MAX_PATH) module[0] = '\0';
    WriteLogLine(&m_log, "CurDir:%s", module);
    // Keeps the last backslash, so a file name can be appended to g_szGameDir directly.
    if (char* slash = std::strrchr(module, '\\')) slash[1] = '\0';
    SetSetting(g_szGameDir, module);

    // ReadSettingsFile tells a missing value by an empty field, so nothing may be left over from
    // earlier.
    g_szVersion[0] = g_szConfigUrl[0] = g_szGameName[0] = g_szExtra[0] = '\0';
    g_hCallerWnd = nullptr;
    WriteLogLine(&m_log, "CommandLine:%s", m_commandLine.c_str());

    std::string error;
    if (!ReadSettings(error)) {
        UpdaterMessageBox(m_hWnd, error.c_str(), "错误", MB_OK | MB_ICONERROR);
        PostQuitMessage(-1);
        return FALSE;
    }
    // Needs m_settingsPath, which ReadSettings sets on both of its paths.
    LoadPackSettings(m_settingsPath.c_str());

    // "%s更新" in a title of at most 99 bytes, "更新" always kept whole.
    std::string title = CutAnsi(g_szGameName, 99 - std::strlen("更新")) + "更新";
    SetWindowTextA(m_hWnd, title.c_str());
    WriteLogLine(GetLogInstance(), "Update Init 9");

    if (g_hCallerWnd && IsWindow(g_hCallerWnd)) {
        const DWORD start = GetTickCount();
        while (IsWindow(g_hCallerWnd)) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // gives 0x20, or 32 ms.
            if (GetTickCount() - start >= g_dwCallerWaitTimeoutMs) {
                PostQuitMessage(-1);
                return TRUE;
            }
            // Waiting on the message queue (not in a plain sleep) lets a caller that waits for
            // this program to be ready for input go on and close its window, and answers what
            // is sent to the window meanwhile; nothing is taken from the queue.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, g_dwCallerWaitCheckMs, QS_ALLINPUT);
            MSG msg;
            // Peeking delivers sent messages and marks queued input as seen; without it the next
            // wait could return at once for the same input and the loop would spin.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }
    }

    // Started last, when the settings, the window handle and the progress bar are in place and the
    // caller's window is gone.
    m_hThread.reset(CreateThread(nullptr, 0, &StartUpdate, nullptr, 0, nullptr));
    if (!m_hThread) {
        PostQuitMessage(-1);
        return TRUE;
    }
    // The window learns of the worker's end by looking every 100 ms, which keeps the message loop
    // free for painting and the cancel button.
    SetTimer(m_hWnd, kPollTimer, 100, nullptr);
    return TRUE;
}

bool CUpDateDlg::ReadSettings(std::string& error) {
    UpdateArgs args;
    char program[MAX_PATH] = "";
    const DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) program[0] = '\0';
    ArgsError result = ParseUpdateArguments(ArgumentsOf(m_commandLine, program), args, &TraceStep);
    // A settings file takes over before `result` is looked at. g_hCallerWnd stays null on this
    // path, so OnInitDialog does not wait for a caller.
    if (args.fromFile) return ReadSettingsFile(args.settingsFile, error);

    m_settingsPath = std::string(g_szGameDir) + kDefaultSettingsFile;
    g_hCallerWnd = reinterpret_cast<HWND>(args.callerWnd);
    // The values are stored before the error is judged, so a failed line still leaves what was
    // parsed: "-v 1 -n g" stores version 1 and then fails with NoConfigUrl.
    SetAnsiSetting(g_szVersion, args.version);
    SetAnsiSetting(g_szConfigUrl, args.configUrl);
    SetAnsiSetting(g_szGameName, args.gameName);
    SetAnsiSetting(g_szExtra, args.extra);
    switch (result) {
    case ArgsError::NoVersion: error = "从参数中获取版本号错误."; return false;
    case ArgsError::NoConfigUrl: error = "从参数中获取更新URL错误"; return false;
    case ArgsError::NoGameName: error = "从参数中获取游戏名字错误."; return false;
    case ArgsError::None: break;
    }
    return true;
}

bool CUpDateDlg::ReadSettingsFile(const std::string& name, std::string& error) {
    std::string path = std::string(g_szGameDir) + name;
    m_settingsPath = path;
    // The limit counts the terminating zero, so the longest path read has 259 bytes.
    if (path.size() < kMaxPath) {
        const char* file = path.c_str();
        char url[260] = "", extra[260] = "";
        GetPrivateProfileStringA("config", "-v", "", g_szVersion, sizeof g_szVersion, file);
        GetPrivateProfileStringA("config", "-uv", "", url, sizeof url, file);
        GetPrivateProfileStringA("config", "-n", "", g_szGameName, sizeof g_szGameName, file);
        GetPrivateProfileStringA("config", "-s", "", extra, sizeof extra, file);
        SetSetting(g_szConfigUrl, url);
        SetSetting(g_szExtra, extra);
    } else {
        // A name that does not fit a path is read as a file without any key.
        path = CutAnsi(path, kMaxPath - 1);
    }
    // The first empty value decides the message. A path that was too long skipped the reading, so
    // its fields are still empty and it reports the version.
    if (!g_szVersion[0]) error = Format("从%s读取版本号错误.", path);
    else if (!g_szConfigUrl[0]) error = Format("从%s读取更新URL错误.", path);
    else if (!g_szGameName[0]) error = Format("从%s读取游戏名字错误.", path);
    return error.empty();
}

void CUpDateDlg::SetupWindowRegion(COLORREF key) {
    // If no region can be made or set, the window keeps its shape and the holder frees whatever
    // region there was.
    zq::UniqueRegion region(BitmapToRegion(m_hbmRegion.get(), key));
    if (region && SetWindowRgn(m_hWnd, region.get(), TRUE)) region.release();  // the system owns it now
}

// Leaving `handled` false lets the dialog manager go on with a message, even after a handler here
// has run. WM_INITDIALOG and owner draw go through the base class in the default branch.
INT_PTR CUpDateDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        handled = true;
        return 0;
    case WM_TIMER:
        OnTimer();
        return FALSE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return FALSE;
    case WM_COMMAND:
        // Esc arrives as IDCANCEL and Enter as IDOK through IsDialogMessageW. Both ask for a
        // cancel, and neither closes the window itself.
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
            OnCancelUpdate();
            handled = true;
            return 0;
        }
        return FALSE;
    case WM_QUERYDRAGICON:
        handled = true;
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DESTROY:
        KillTimer(m_hWnd, kPollTimer);
        return FALSE;
    default:
        return CDialogBase::DialogProc(msg, wp, lp, handled);
    }
}

void CUpDateDlg::OnPaint() {
    PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
}

void CUpDateDlg::Paint(HDC dc) {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    if (IsIconic(m_hWnd)) {
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        // The added 1 rounds an odd gap up: a 32-pixel icon in a client area 37 wide starts at 3.
        DrawIcon(dc, (rc.right - cx + 1) / 2, (rc.bottom - cy + 1) / 2, m_hIcon);
    } else {
        // Everything is composed off screen and copied in one step, which avoids flicker; pixels
        // in kSkinKey are left out, the same colour that shapes the window region.
        MemorySurface surface(dc, rc.right, rc.bottom);
        if (surface.ok()) {
            if (!m_imgBack.IsNull()) m_imgBack.Draw(surface.dc(), 0, 0);
            GdiObject<HFONT> font(CreateFontW(12, 6, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                              FIXED_PITCH | FF_MODERN, L"宋体"));
            // Declared after the font, so it is destroyed first and the font is no longer held by
            // it when deleted.
            SelectedObject selected(surface.dc(), font.get());
            SetTextColor(surface.dc(), RGB(255, 200, 174));
            const wchar_t title[] = L"游戏自动更新";
            TextOutW(surface.dc(), 19, 13, title, static_cast<int>(wcslen(title)));
            char status[sizeof g_szStatus];
            GetStatusText(status, sizeof status);
            RECT statusRect = g_rcStatus;
            DrawTextA(surface.dc(), status, -1, &statusRect, DT_CENTER | DT_VCENTER);
            surface.CopyKeyed(dc, 0, 0, kSkinKey);
        }
    }
}

void CUpDateDlg::OnTimer() {
    if (!m_hThread || WaitForSingleObject(m_hThread.get(), 0) == WAIT_TIMEOUT) return;
    // Stays -1 if the exit code cannot be read. The code must be fetched before the handle is
    // reset below.
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeThread(m_hThread.get(), &code);
    m_hThread.reset();
    KillTimer(m_hWnd, kPollTimer);
    EndModalLoop(static_cast<int>(code));
}

void CUpDateDlg::OnLButtonDown(int x, int y) {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    // The top 40 pixel rows serve as the caption: a press at y = 39 drags the window, one at y =
    // 40 does not.
    if (y >= 0 && y < 40 && x >= 0 && x < rc.right) {
        // Moves the window as if its caption had been pressed.
        POINT screen{x, y};
        // Non-client mouse messages carry screen coordinates, while WM_LBUTTONDOWN gives client
        // ones.
        ClientToScreen(m_hWnd, &screen);
        PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
}

void CUpDateDlg::OnCancelUpdate() {
    // Only a request: the window stays until the worker returns and OnTimer sees it.
    g_bCancel = true;
    EnableWindow(GetDlgItem(m_hWnd, IDCANCEL), FALSE);
}
