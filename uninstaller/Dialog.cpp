/*
 * Runs the uninstaller's window from confirmation through removal to exit. Creating the dialog
 * registers its window in a shared handle map, through which the window procedure finds the
 * object, then builds the controls and enters the confirm state. The start button switches the
 * state and reads uninstall.ini into the worker's arguments; a second thread then does the
 * removal. Progress and result come back as window messages, and a successful result enters the
 * done state. Finishing sends the web notice, launches the removal of the setup folder and ends
 * the process; these last effects go through replaceable hooks.
 */
#include "uninstaller/Dialog.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>

#include "common/WinHandles.h"
#include "uninstaller/Resource.h"
#include "uninstaller/UninstallPaths.h"
#include "uninstaller/WebNotice.h"

namespace uninst {

const char kBrandName[] = "Corvane";

namespace {

const COLORREF kTitleColour = RGB(255, 246, 150);
// Pixels of exactly this colour in the composed picture are not copied to the window by OnPaint.
const COLORREF kTransparentKey = RGB(255, 0, 255);

struct ControlSpec {
    int id;
    int x, y, w, h;
    UINT picture;
    bool hand;
};
// Each id listed here needs a case in zqWin32Dialog::Button, because OnInitWindow uses the
// returned pointer without a null check.
const ControlSpec kButtons[] = {
    {IDC_BTN_CLOSE, 490, 5, 47, 32, IDR_PNG_CLOSE, false},
    {IDC_BTN_MINIMISE, 464, 5, 47, 32, IDR_PNG_MINIMISE, false},
    {IDC_BTN_START, 110, 285, 37, 31, IDR_PNG_START, true},
    {IDC_BTN_CANCEL, 290, 285, 37, 31, IDR_PNG_CANCEL, true},
    {IDC_BTN_FINISH, 200, 285, 37, 31, IDR_PNG_FINISH, true},
};

// The format must hold exactly one %s; output beyond 1023 bytes is cut.
void DebugLine(const char* format, const char* text) {
    char line[1024];
    std::snprintf(line, sizeof(line), format, text);
    OutputDebugStringA(line);
}

// One line of title text, centred horizontally in the window at the given height.
void DrawTitle(HDC dc, int width, int top, int height, bool bold, const char* text) {
    // A negative height asks for the size of the characters themselves rather than of the line
    // cell. The rectangle below is 8 pixels taller to leave room: top 196 and height 26 give rows
    // 196 to 230.
    const zq::UniqueFont font(CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                          GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "宋体"));
    const zq::SelectedObject selected(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTitleColour);
    RECT rc{0, top, width, top + height + 8};
    DrawTextA(dc, text, -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace

// A missing file or key yields `def`. The buffer holds MAX_PATH bytes with the terminator, so a
// longer value comes back cut to 259 bytes.
std::string ReadConfigValue(const std::string& iniPath, const char* key, const char* def) {
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA("config", key, def, value, sizeof(value), iniPath.c_str());
    return value;
}

DialogHooks DialogHooks::Real() {
    DialogHooks h;
    h.messageBox = [](HWND owner, const char* text, const char* caption, UINT type) {
        return MessageBoxA(owner, text, caption, type);
    };
    h.postQuit = [](int code) { PostQuitMessage(code); };
    h.webNotice = [](const std::string& address) { SendWebNotice(address); };
    h.removeSetupFolder = [](const std::string& selfPath, const std::string& params) {
        // Our process must be gone before the interpreter reaches the folder.
        SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, selfPath.c_str(), nullptr);
        // The interpreter is named by its full path, so no other "cmd.exe" is picked up, and
        // starts outside the folder: on some systems a process's first working folder stays in
        // use for its whole life, whatever it changes to later.
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, MAX_PATH);
        SetCurrentDirectoryA(system);
        const std::string interpreter = std::string(system) + "\\cmd.exe";
        // ShellExecuteA does not wait for the interpreter to end, so Finish can go on to end this
        // process while the command runs.
        ShellExecuteA(nullptr, "open", interpreter.c_str(), params.c_str(), system, SW_HIDE);
    };
    h.exitProcess = [](UINT code) { ExitProcess(code); };
    h.workerPause = [](DWORD ms) { Sleep(ms); };
    return h;
}

}  // namespace uninst

using uninst::DebugLine;
using uninst::DrawTitle;

// ---------------------------------------------------------------- DialogRegistry
std::map<HWND, zqWin32Dialog*>* DialogRegistry::s_map = nullptr;

// The map is made on the first Add, and adding a handle again replaces its dialog. There is no
// lock, so calls belong on the thread that owns the windows.
void DialogRegistry::Add(HWND hwnd, zqWin32Dialog* dialog) {
    if (!s_map) s_map = new std::map<HWND, zqWin32Dialog*>();
    (*s_map)[hwnd] = dialog;
}
void DialogRegistry::Remove(HWND hwnd) {
    if (s_map) s_map->erase(hwnd);
}
zqWin32Dialog* DialogRegistry::Find(HWND hwnd) {
    if (!s_map) return nullptr;
    auto it = s_map->find(hwnd);
    return it == s_map->end() ? nullptr : it->second;
}
// Deletes the map but not the dialogs it points to. Afterwards Find returns null and a later Add
// starts a new map.
void DialogRegistry::Free() {
    delete s_map;
    s_map = nullptr;
}

// Create adds the dialog after CreateWindowExA has returned, so messages sent during creation,
// WM_CREATE among them, take the fallback below. So do messages for a handle already removed from
// the registry.
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (zqWin32Dialog* dialog = DialogRegistry::Find(hwnd)) return dialog->HandleMessage(msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        // BeginPaint validates the update region; without it the system would keep sending
        // WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------- zqWin32Dialog
zqWin32Dialog::zqWin32Dialog(HINSTANCE inst, std::string selfPath, uninst::DialogHooks hooks)
    : m_hInst(inst), m_selfPath(std::move(selfPath)), m_hooks(std::move(hooks)) {}

// The worker uses this object's arguments, path and hooks, so its end is awaited, without a limit,
// before anything is torn down. The window is destroyed while still registered, which lets
// WM_DESTROY reach HandleMessage and its postQuit hook.
zqWin32Dialog::~zqWin32Dialog() {
    if (m_args.hThread) {
        WaitForSingleObject(m_args.hThread, INFINITE);
        CloseHandle(m_args.hThread);
        m_args.hThread = nullptr;
    }
    if (m_hWnd) {
        if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
        DialogRegistry::Remove(m_hWnd);
        m_hWnd = nullptr;
    }
}

std::string zqWin32Dialog::IniPath() const {
    return uninst::FolderOf(m_selfPath) + "\\uninstall.ini";
}

HWND zqWin32Dialog::Control(int id) const { return m_hWnd ? GetDlgItem(m_hWnd, id) : nullptr; }

CWINButton* zqWin32Dialog::Button(int id) {
    switch (id) {
    case IDC_BTN_CLOSE: return &m_btnClose;
    case IDC_BTN_MINIMISE: return &m_btnMinimise;
    case IDC_BTN_CANCEL: return &m_btnCancel;
    case IDC_BTN_START: return &m_btnStart;
    case IDC_BTN_FINISH: return &m_btnFinish;
    default: return nullptr;
    }
}

bool zqWin32Dialog::Create(const char* className, const char* title, DWORD style, const RECT& rc,
                           HWND owner, int /*unused*/) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DialogWindowProc;
    wc.hInstance = m_hInst;
    wc.hIcon = LoadIconA(m_hInst, MAKEINTRESOURCEA(IDI_UNINSTALL));
    wc.hIconSm = LoadIconA(m_hInst, MAKEINTRESOURCEA(IDI_SMALL));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    // A class that is already registered is accepted, so a second dialog may use the same class
    // name.
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    m_hWnd = CreateWindowExA(0, className, title, style, rc.left, rc.top, rc.right - rc.left,
                             rc.bottom - rc.top, owner, nullptr, m_hInst, nullptr);
    if (!m_hWnd) return false;
    // Must come before OnInitWindow, whose calls already send messages to this window that
    // HandleMessage should get.
    DialogRegistry::Add(m_hWnd, this);
    m_hOwner = owner;
    OnInitWindow();
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    UpdateWindow(m_hWnd);
    return true;
}

bool zqWin32Dialog::OnInitWindow() {
    m_background.LoadFromResource(m_hInst, IDR_PNG_BACKGROUND, "PNG");
    m_overlay.LoadFromResource(m_hInst, IDR_PNG_OVERLAY, "PNG");

    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int w, h;
    // The background picture sets the window's size; if it failed to load, the size given to
    // Create stays and the client area is used for centring.
    if (!m_background.IsNull()) {
        w = m_background.Width();
        h = m_background.Height();
        SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        RECT client;
        GetClientRect(m_hWnd, &client);
        w = client.right;
        h = client.bottom;
    }
    // Centres on the primary screen but never starts left of or above it: a width of 600 on a 1024
    // screen gives x = 212, while on a 500 screen -50 becomes 0.
    const int x = (sw - w) / 2 > 0 ? (sw - w) / 2 : 0;
    const int y = (sh - h) / 2 > 0 ? (sh - h) / 2 : 0;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    for (const auto& layout : uninst::kButtons) {
        // For a child window the menu argument carries the control id, which WM_COMMAND later
        // brings back in the low word of wp.
        HWND button = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE, layout.x, layout.y, layout.w,
                                      layout.h, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
                                      m_hInst, nullptr);
        CWINButton* wrapped = Button(layout.id);
        if (button && wrapped->Attach(button)) {
            wrapped->LoadPicture(m_hInst, layout.picture);
            wrapped->m_bHandCursor = layout.hand;
        }
    }
    m_hProgress = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 35, 300,
                                  455, 19, m_hWnd, reinterpret_cast<HMENU>(IDC_PROGRESS), m_hInst, nullptr);
    if (m_hProgress) {
        // The range of 0 to 100 fixes the scale of the position that WM_UNINSTALL_PROGRESS carries
        // in lp.
        SendMessageA(m_hProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageA(m_hProgress, PBM_SETPOS, 0, 0);
    }
    ApplyState(kConfirm);
    return true;
}

// Hides every state-dependent control first, then shows those the new state needs, so the result
// does not depend on the previous state. The close button stays visible and is disabled instead.
// The final invalidation is needed because OnPaint picks its texts by m_state.
void zqWin32Dialog::ApplyState(int state) {
    m_state = state;
    if (m_hProgress) ShowWindow(m_hProgress, SW_HIDE);
    ShowWindow(Control(IDC_BTN_CANCEL), SW_HIDE);
    ShowWindow(Control(IDC_BTN_START), SW_HIDE);
    ShowWindow(Control(IDC_BTN_FINISH), SW_HIDE);
    m_btnClose.Enable(false);
    switch (state) {
    case kConfirm:
        ShowWindow(Control(IDC_BTN_CANCEL), SW_SHOW);
        ShowWindow(Control(IDC_BTN_START), SW_SHOW);
        m_btnClose.Enable(true);
        break;
    case kUninstalling:
        if (m_hProgress) ShowWindow(m_hProgress, SW_SHOW);
        break;
    case kDone:
        ShowWindow(Control(IDC_BTN_FINISH), SW_SHOW);
        m_btnClose.Enable(true);
        break;
    default:
        break;
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Commands are checked against m_state as well as through hidden or disabled buttons, since
// WM_CLOSE also arrives here as a close-button command.
LRESULT zqWin32Dialog::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        m_hooks.postQuit(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        if (dc) OnPaint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_NCHITTEST: {
        // Screen coordinates are signed: on a monitor left of the primary one, a low word of
        // 0xFFF6 means -10, not 65526.
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ScreenToClient(m_hWnd, &pt);
        // The top 20 rows act as a title bar by which the window can be dragged.
        return pt.y >= 0 && pt.y < 20 ? HTCAPTION : HTNOWHERE;
    }
    case WM_CLOSE:
        // Alt+F4 and the system's close follow the close button: nothing while removing.
        return HandleMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), 0);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_BTN_CANCEL:
            if (m_state == kConfirm) m_hooks.postQuit(0);
            return 0;
        case IDC_BTN_CLOSE:
            if (m_state == kConfirm) m_hooks.postQuit(0);
            else if (m_state == kDone) Finish();
            return 0;
        case IDC_BTN_MINIMISE:
            ShowWindow(m_hWnd, SW_MINIMIZE);
            return 0;
        case IDC_BTN_START:
            if (m_state == kConfirm) {  // a second worker never starts
                // The state changes before the work starts, so a further start command finds
                // kConfirm gone.
                ApplyState(kUninstalling);
                StartUninstall();
            }
            return 0;
        case IDC_BTN_FINISH:
            if (m_state == kDone) Finish();
            return 0;
        default:
            return DefWindowProcA(m_hWnd, msg, wp, lp);
        }
    case WM_TIMER:
        return OnTimer(wp);
    case WM_UNINSTALL_PROGRESS:
        if (m_hProgress) PostMessageA(m_hProgress, PBM_SETPOS, static_cast<WPARAM>(lp), 0);
        return 0;
    // lp of 0 means failure, also posted by StartUninstall when the folder is refused or no thread
    // could be made; it ends the message loop after the message box. Any other value means success
    // and counts just while uninstalling, so a repeated result changes nothing.
    case WM_UNINSTALL_RESULT:
        if (lp == 0) {
            m_hooks.messageBox(m_hOwner, "获取安装配置错误，请重新安装后卸载", "", MB_OK);
            m_hooks.postQuit(0);
        } else if (m_state == kUninstalling) {
            ApplyState(kDone);
        }
        return 0;
    default:
        return DefWindowProcA(m_hWnd, msg, wp, lp);
    }
}

LRESULT zqWin32Dialog::OnTimer(UINT_PTR) { return 0; }

// Composes the whole picture in a memory bitmap and copies it in one step, so half-drawn stages
// are not seen.
void zqWin32Dialog::OnPaint(HDC dc) {
    if (IsIconic(m_hWnd)) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    const zq::MemoryDC memory(CreateCompatibleDC(dc));
    const zq::UniqueBitmap bmp(memory ? CreateCompatibleBitmap(dc, w, h) : nullptr);
    if (!memory || !bmp) return;
    const HDC mem = memory.get();
    // Declared after the bitmap and the memory DC, so it is destroyed before them; GDI does not
    // delete a bitmap that is still selected into a DC.
    const zq::SelectedObject selected(mem, bmp.get());
    // Without pictures the window still gets a plain field under its texts.
    const zq::UniqueBrush field(CreateSolidBrush(RGB(20, 44, 82)));
    if (field) FillRect(mem, &client, field.get());
    m_background.AlphaDraw(mem, 0, 0);
    m_overlay.AlphaDraw(mem, 0, 0);

    char text[256];
    switch (m_state) {
    case kConfirm:
        std::snprintf(text, sizeof(text), "%s游戏卸载程序", uninst::kBrandName);
        DrawTitle(mem, w, 196, 26, true, text);
        break;
    case kUninstalling:
        std::snprintf(text, sizeof(text), "正在卸载%s游戏", uninst::kBrandName);
        DrawTitle(mem, w, 196, 26, true, text);
        std::snprintf(text, sizeof(text), "%s游戏卸载中", uninst::kBrandName);
        DrawTitle(mem, w, 271, 18, false, text);
        break;
    default:
        std::snprintf(text, sizeof(text), "%s游戏卸载完成，感谢您对我们的支持", uninst::kBrandName);
        DrawTitle(mem, w, 200, 18, false, text);
        break;
    }
    // Areas in the key colour leave what is already in the window untouched.
    TransparentBlt(dc, 0, 0, w, h, mem, 0, 0, w, h, uninst::kTransparentKey);
}

// Matches a top-level window by its exact title, and skips this dialog in case it bears the same
// one. The caller keeps empty titles out.
void zqWin32Dialog::CloseGameWindow(const char* title) {
    HWND game = FindWindowA(nullptr, title);
    if (!game || game == m_hWnd) return;
    DWORD_PTR ignored = 0;
    // A hung game must not stop the removal: the wait is bounded and gives up on it.
    SendMessageTimeoutA(game, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, m_hooks.gameCloseWaitMs,
                        &ignored);
}

// Runs on the window's thread and fills m_args completely before the worker starts, as the worker
// reads it without a lock. Failures are posted as a result of 0, so the message box appears after
// this method has returned.
void zqWin32Dialog::StartUninstall() {
    const std::string ini = IniPath();
    const std::string setup = uninst::ReadConfigValue(ini, "setupdir");
    const std::string game = uninst::ReadConfigValue(ini, "gamename");
    const std::string shortcut = uninst::ReadConfigValue(ini, "shortcutname");
    const std::string title = uninst::ReadConfigValue(ini, "ProductTitle");
    // A missing or non-numeric value becomes 0.
    m_onlineType = std::atoi(uninst::ReadConfigValue(ini, "OnlineType", "0").c_str());
    m_webRoot = uninst::ReadConfigValue(ini, "WebRoot");

    // This also clears hThread, so no worker may be running here; the kConfirm check in
    // HandleMessage ensures that.
    m_args = UninstallArgs{};
    m_args.hWnd = m_hWnd;
    m_args.bStop = 0;
    lstrcpynA(m_args.szProductTitle, title.c_str(), MAX_PATH);
    // A name that is not a plain component is logged and its field stays empty, while the
    // uninstall goes on.
    if (uninst::IsPlainComponent(game)) lstrcpynA(m_args.szGameName, game.c_str(), MAX_PATH);
    else if (!game.empty()) DebugLine("uninstall: game name not used: %s", game.c_str());
    if (uninst::IsPlainComponent(shortcut)) lstrcpynA(m_args.szShortcutName, shortcut.c_str(), MAX_PATH);
    else if (!shortcut.empty()) DebugLine("uninstall: shortcut name not used: %s", shortcut.c_str());

    if (!title.empty()) CloseGameWindow(title.c_str());

    std::string resolved;
    if (!uninst::ResolveSetupDir(setup, uninst::FolderOf(m_selfPath), &resolved)) {
        if (!setup.empty()) DebugLine("uninstall: setup folder refused: %s", setup.c_str());
        PostMessageA(m_hWnd, WM_UNINSTALL_RESULT, 0, 0);
        return;
    }
    lstrcpynA(m_args.szSetupDir, resolved.c_str(), MAX_PATH);
    // The worker can be running before its handle is stored, so it must not rely on
    // m_args.hThread.
    m_args.hThread = CreateThread(nullptr, 0, &zqWin32Dialog::WorkerMain, this, 0, nullptr);
    if (!m_args.hThread) PostMessageA(m_hWnd, WM_UNINSTALL_RESULT, 0, 0);
}

namespace {
class DialogSink : public WindowSink {
public:
    DialogSink(HWND hwnd, std::function<void(DWORD)> pause) : WindowSink(hwnd), pause_(std::move(pause)) {}
    // An empty pause hook falls back to Sleep.
    void Pause(DWORD ms) override { pause_ ? pause_(ms) : Sleep(ms); }
private:
    std::function<void(DWORD)> pause_;
};
}  // namespace

// `param` is the dialog itself, which stays alive for the whole run because its destructor waits
// for this thread.
DWORD WINAPI zqWin32Dialog::WorkerMain(LPVOID param) {
    auto* self = static_cast<zqWin32Dialog*>(param);
    DialogSink sink(self->m_args.hWnd, self->m_hooks.workerPause);
    uninst::RunUninstall(self->m_args, self->m_selfPath, sink);
    return 0;
}

// m_finishing makes a second call do nothing, which matters when the exitProcess hook returns
// instead of ending the process. The web root and online type were read from the ini file in
// StartUninstall, before the removal began.
void zqWin32Dialog::Finish() {
    if (m_finishing) return;
    m_finishing = true;
    const std::string address = uninst::NoticeAddress(m_webRoot, m_onlineType);
    // An empty address skips the notice, but the folder removal and the exit still follow.
    if (!address.empty()) {
        DebugLine("online_log open  %s", address.c_str());
        m_hooks.webNotice(address);
    }
    std::string params;
    // The interpreter's removal of the whole folder may follow a link into what it points at
    // (some systems' does): a link the removal could not take away keeps the folder.
    if (uninst::HoldsLink(m_args.szSetupDir))
        DebugLine("uninstall: setup folder still holds a link and is left: %s", m_args.szSetupDir);
    else if (uninst::BuildRemovalCommand(m_args.szSetupDir, &params))
        m_hooks.removeSetupFolder(m_selfPath, params);
    // Reached whether or not the folder is removed. It must stay last: the real hook does not
    // return, and the removal command relies on this process being gone.
    m_hooks.exitProcess(0);
}
