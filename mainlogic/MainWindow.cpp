// The main window: hidden while the user works in the hall, owner and parent of the other
// module windows, host of the docked hall. It hands every message it does not use itself to the
// client frame, and a low-level mouse hook tells it about clicks outside it.
#include "mainlogic/XMainMode.h"

#include <cstdio>
#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XMusic.h"

using namespace DuiLib;

namespace {

HWND g_mainHwnd = nullptr;
HHOOK g_mouseHook = nullptr;

LRESULT CALLBACK MainMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == WM_LBUTTONDOWN && g_mainHwnd) {
        const POINT pt = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt;
        RECT rc = {};
        GetWindowRect(g_mainHwnd, &rc);
        if (!PtInRect(&rc, pt)) ::PostMessageW(g_mainHwnd, WM_MAIN_CLICK_OUTSIDE, 0, 0);
    }
    return CallNextHookEx(g_mouseHook, code, wParam, lParam);
}

constexpr int kHallBackgroundWidth = 1920;
constexpr size_t kPositionTextLimit = 259;

}  // namespace

// ------------------------------------------------------------------ creation and size
std::wstring XMainMode::GetSkinFolder() {
    return std::wstring(CPaintManagerUI::GetInstancePath().GetData()) + L"ClientRes\\";
}

RECT XMainMode::WorkArea() const {
    if (GetMainModeSeams().workArea) return GetMainModeSeams().workArea();
    RECT rc = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

void XMainMode::CreateMainWindow() {
    Create(nullptr, XClientCommon::GetProudectTitle(), 0x10CF0000, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    g_mainHwnd = m_hWnd;
    SizeMainWindow();
    CenterWindow();
    ::ShowWindow(m_hWnd, SW_HIDE);
}

void XMainMode::SizeMainWindow() {
    if (m_szCurrent.cy == m_szDefault.cy) {
        const RECT work = WorkArea();
        const LONG workWidth = work.right - work.left;
        const LONG workHeight = work.bottom - work.top;
        m_szDefault.cy = workHeight < 900 ? workHeight : 900;
        if (workWidth < m_szDefault.cx) m_szDefault.cx = workWidth;
        m_szCurrent = m_szDefault;
        m_paintManager.SetInitSize_s(m_szDefault.cx, m_szDefault.cy);
    } else {
        m_paintManager.SetInitSize_s(m_szDefault.cx, m_szDefault.cy);
        m_szCurrent = m_szDefault;
    }
    XClientCommon::log(L"zqmain Initial main windows size is(%d×%d)", int(m_szCurrent.cx), int(m_szCurrent.cy));
}

void XMainMode::InstallMouseHook() {
    if (g_mouseHook) return;
    g_mouseHook = SetWindowsHookExW(WH_MOUSE_LL, MainMouseHook, nullptr, 0);
    if (!g_mouseHook) XClientCommon::DebugPrintf("SetWindowsHookEx失败");
}

void XMainMode::RemoveMouseHook() {
    if (g_mainHwnd == m_hWnd) g_mainHwnd = nullptr;
    if (g_mouseHook) {
        UnhookWindowsHookEx(g_mouseHook);
        g_mouseHook = nullptr;
    }
}

LRESULT XMainMode::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
    style &= ~WS_CAPTION;
    SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    SetWindowPos(m_hWnd, nullptr, rcClient.left, rcClient.top, rcClient.right - rcClient.left,
                 rcClient.bottom - rcClient.top, SWP_FRAMECHANGED);

    m_paintManager.Init(m_hWnd);
    m_paintManager.AddPreMessageFilter(this);
    CPaintManagerUI::SetResourcePath(GetSkinFolder().c_str());

    // The builder is a member: when the window is made again, the parsed skin is reused.
    CControlUI* root = nullptr;
    if (m_builder.GetMarkup()->IsValid()) {
        root = m_builder.Create(this, &m_paintManager);
    } else {
        const std::wstring skin = std::wstring(CPaintManagerUI::GetResourcePath().GetData()) + GetSkinFile();
        root = m_builder.Create(skin.c_str(), static_cast<UINT>(0), this, &m_paintManager);
    }
    if (root) m_paintManager.AttachDialog(root);
    else XClientCommon::DebugPrintf("XMainMode: skin zqFram.xml could not be built");
    m_paintManager.AddNotifier(this);
    Init();
    return 0;
}

void XMainMode::Init() {
    if (!IsWindow(m_dlgWebPage.GetHWND())) {
        // Owned by the main window, so it never outlives it and stays above it.
        if (m_dlgWebPage.Create(m_hWnd, L"", 0x96C80000, 0, 0, 0, 0, 0)) {
            m_dlgWebPage.CenterWindow();
            m_dlgWebPage.ShowWindows(false, true);
        }
    }
}

// ------------------------------------------------------------------ messages
void XMainMode::SendFamilyHideDetail() { SendLogicTo(LOGIC_ID_FAMILY, LMS_FAMILY_HIDE_DETAIL, nullptr, 0, nullptr); }

void XMainMode::HideMainWindow() {
    ::ShowWindow(m_hWnd, SW_HIDE);
    SendFamilyHideDetail();
}

void XMainMode::SendHallWindowState(UINT message, WPARAM wParam, LPARAM lParam) {
    LogicMainWindowState state = {message, wParam, lParam};
    SendLogicTo(LOGIC_ID_HALL, LMS_MAIN_WINDOW_STATE, &state, sizeof state, nullptr);
}

void XMainMode::BroadcastRecentre(const RECT& rc) {
    SkinChangedParam param = {};
    param.nType = 1;
    param.hWnd = nullptr;
    param.bShow = true;
    param.rcCenter = rc;
    m_skinObserver.Broadcast(param);
}

LRESULT XMainMode::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_TIMER: {
        BOOL handled = FALSE;
        const LRESULT result = OnTimer(LOWORD(wParam), handled);
        if (handled) return result;
        // Not ours: the frame, then the paint manager (its control timers, the docked modules'
        // filters). The base would run OnTimer a second time, so it is passed by.
        if (m_pLogicMgr) m_pLogicMgr->OnMainWindowMessage(uMsg, wParam, lParam);
        LRESULT lRes = 0;
        if (m_paintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    case WM_MAIN_CONNECT_CENTER:
        ConnectCenterServer();
        return 0;
    case WM_MAIN_CLICK_OUTSIDE:
        HideMainWindow();
        return 0;
    case WM_CLOSE:
        // Alt+F4 or a close from outside hides the window as the hall's close button does; the
        // window lives as long as the module.
        HideMainWindow();
        return 0;
    default:
        if (m_pLogicMgr) m_pLogicMgr->OnMainWindowMessage(uMsg, wParam, lParam);
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
}

LRESULT XMainMode::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_WINDOWPOSCHANGED) {
        if (IsWindow(m_hWnd) && m_paintManager.GetRoot()) {
            if (CControlUI* tab = m_paintManager.FindControl(L"hall.tab.main")) {
                RECT rc = tab->GetPos();
                RECT window = {};
                GetWindowRect(m_hWnd, &window);
                OffsetRect(&rc, window.left, window.top);
                WindowImplBase::SetCenterRect(rc);
            }
        }
        BroadcastRecentre(RECT{0, 0, 0, 0});
        XClientCommon::log("setpos Broadcast");
    }
    if (uMsg == WM_WINDOWPOSCHANGED || uMsg == WM_ACTIVATE || uMsg == WM_SETFOCUS) {
        SendHallWindowState(uMsg, wParam, lParam);
    }
    bHandled = FALSE;
    return 0;
}

// The focus moving into one of the window's own children (the native edit of a clicked field) or
// the activation passing to a window it owns (a tip) is not the player leaving the main window.
static bool StaysWithin(HWND self, HWND other) {
    if (!self || !other) return false;
    if (other == self || ::IsChild(self, other)) return true;
    for (HWND owner = ::GetWindow(other, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER)) {
        if (owner == self) return true;
    }
    return false;
}

LRESULT XMainMode::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool&) {
    const HWND other = uMsg == WM_KILLFOCUS ? HWND(wParam) : HWND(lParam);
    if ((uMsg == WM_KILLFOCUS || (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)) &&
        !StaysWithin(m_hWnd, other)) {
        HideMainWindow();
        XClientCommon::DebugPrintf("XMainMode::MessageHandler WM_KILLFOCUS");
    }
    return 0;
}

void XMainMode::OnUIEventMsg(TNotifyUI& msg) {
    if (!msg.sType || !msg.pSender || wcscmp(msg.sType, L"tabsetpos") != 0) return;
    if (msg.pSender->GetName() != L"hall.tab.main") return;
    RECT rc = msg.pSender->GetPos();
    POINT topLeft = {rc.left, rc.top};
    POINT bottomRight = {rc.right, rc.bottom};
    ClientToScreen(m_hWnd, &topLeft);
    ClientToScreen(m_hWnd, &bottomRight);
    rc = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    WindowImplBase::SetCenterRect(rc);
    PostMessage(WM_MAIN_TAB_MOVED, 0, 0);
    BroadcastRecentre(rc);
}

LRESULT XMainMode::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        HideMainWindow();
        return 0;
    }
    const BOOL zoomed = IsZoomed(m_hWnd);
    const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (zoomed != IsZoomed(m_hWnd)) PostMessage(WM_SIZE, wParam, lParam);
    return result;
}

// ------------------------------------------------------------------ showing
void XMainMode::ShowMainWnd(bool show, bool sendUser) {
    if (show) {
        ShowWindow(true, true);
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        if (sendUser) {
            // Only over an open "z" connection: without one there is nobody to tell.
            const int socket = m_nSocket[kSrvZ];
            if (socket >= 0) {
                int32_t userId = XConfigData::Inst()->GetUserDetailInfo()->dwUserID;
                SendData(socket, &userId, sizeof userId, 113, 1, 0, 0);
            }
        } else {
            SetMainTimer(kTimerShowUser, 1000);
        }
        ::BringWindowToTop(m_hWnd);
        XMusic::Inst()->PlayBKAudio(true);
    } else {
        ShowWindow(false, false);
        XMusic::Inst()->PlayBKAudio(false);
    }
}

// ------------------------------------------------------------------ sizes
bool XMainMode::ResetWndSize() {
    m_szCurrent = m_szDefault;
    return true;
}

bool XMainMode::SetWorkAreaSize() {
    const RECT work = WorkArea();
    m_szCurrent.cx = work.right - work.left;
    m_szCurrent.cy = work.bottom - work.top;
    return true;
}

SIZE* XMainMode::GetCurWndSize(SIZE* out) {
    if (!out) return out;
    if (IsSmallScreen()) {
        const RECT work = WorkArea();
        *out = SIZE{work.right - work.left, work.bottom - work.top};
    } else {
        *out = m_szCurrent;
    }
    return out;
}

SIZE* XMainMode::GetDefaultWndSize(SIZE* out) {
    if (out) *out = m_szDefault;
    return out;
}

// ------------------------------------------------------------------ label and background
int XMainMode::SetPositionLabel(const wchar_t* text, int mode) {
    CControlUI* label = m_paintManager.FindControl(L"hall_postion_label");
    if (!label) return -1;
    const std::wstring part = text ? text : L"";
    switch (mode) {
    case 0:
        m_strPosition = part;
        break;
    case 1: {
        // The match and the separator before it go; a match at the very start has none.
        const size_t at = m_strPosition.find(part);
        if (at == std::wstring::npos || at == 0) return 0;
        m_strPosition.resize(at - 1);
        break;
    }
    case 2: {
        if (m_strPosition.find(part) != std::wstring::npos) return 0;
        std::wstring joined = m_strPosition + L">" + part;
        if (joined.size() > kPositionTextLimit) {
            // Cut between characters: the first half of a pair the limit splits goes too.
            size_t cut = kPositionTextLimit;
            if (IS_HIGH_SURROGATE(joined[cut - 1])) --cut;
            joined.resize(cut);
        }
        m_strPosition = joined;
        break;
    }
    default:
        return 0;
    }
    label->SetText(m_strPosition.c_str());
    return 0;
}

void XMainMode::SetHallBackground() {
    CControlUI* main = m_paintManager.FindControl(L"zqMain");
    if (!main) return;
    int x = (kHallBackgroundWidth - int(m_szCurrent.cx)) / 2;
    // A window wider than the strip shows all of it.
    if (x < 0) x = 0;
    wchar_t image[160];
    swprintf(image, sizeof image / sizeof image[0], L"file='hall\\hall.bkg.plaza1.png' source='%d,0,%d,%d'", x,
             kHallBackgroundWidth - x, int(m_szCurrent.cy) - 33);
    main->SetAttribute(L"bkimage", image);
}
