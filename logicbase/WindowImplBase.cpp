/*
 * Routes each window message through a fixed chain: the virtual On... handler,
 * HandleCustomMessage, the toolkit's paint manager, then the toolkit's default. WM_CREATE strips
 * the caption, builds the controls from the skin file and registers for skin broadcasts; control
 * events then come back through Notify. Showing, hiding and the close button update one
 * process-wide map of visible windows, from which the main window's transparency is decided.
 * Broadcasts of kind 0 make other windows hide, those of kind 1 make visible ones centre again.
 */
#include "logicbase/WindowImplBase.h"

#include <windowsx.h>

#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "logicbase/XMusic.h"

using namespace DuiLib;

// Shared by all windows. While it is all zero its height is below 581, so CenterWindow_s falls
// back to the owner or the work area.
RECT WindowImplBase::m_RectCenter = {0, 0, 0, 0};
// Both sound names are filled on first use by ButtonSound and then kept for the whole process.
char WindowImplBase::_button_select[32] = {0};
char WindowImplBase::_button_click[32] = {0};
// Holds what was last recorded for a window, not what Windows reports; GetWindowVisibleCnt counts
// the true entries.
std::map<HWND, bool> WindowImplBase::m_mapWinVisbleMgr;

namespace {

IMainLogicMode* MainMode() { return XConfigData::Inst()->GetMainLogicMode(); }

// Null while there is no main mode, so callers have to test the result.
ObserverImpl<int, SkinChangedParam>* MainObserver() {
    IMainLogicMode* main = MainMode();
    return main ? main->GetSkinObserver() : nullptr;
}

// The handle tells receivers who is sending: Receive leaves the window with this handle alone and
// hides the others. Without an observer nothing is sent.
void BroadcastKind0(HWND hWnd, bool bShow) {
    if (ObserverImpl<int, SkinChangedParam>* observer = MainObserver()) {
        SkinChangedParam param = {};
        param.nType = 0;
        param.hWnd = hWnd;
        param.bShow = bShow;
        observer->Broadcast(param);
    }
}

// Reads a button sound name once; an empty value is read again next time.
const char* ButtonSound(char (&name)[32], const char* key) {
    if (name[0] == '\0') {
        const std::string ini = std::string(XClientCommon::GetAppPath()) + "\\client\\Audio\\Audio.ini";
        // The array is passed by reference, so sizeof gives 32 and not a pointer's size: at most
        // 31 characters and the terminator are stored. A missing file or key gives the empty
        // default, which PlayButtonSound skips.
        GetPrivateProfileStringA("button", key, "", name, sizeof(name), ini.c_str());
    }
    return name;
}

void PlayButtonSound(const char* name) {
    if (!name || !*name) return;  // no name, no sound
    XMusic::Inst()->PlayAudio(name, false);
}

// Screen coordinates of the monitor nearest to the window, so a window lying off every screen
// still gets a usable area. cbSize must be set before the call or it fails.
RECT WorkAreaOf(HWND hWnd) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

}  // namespace

WindowImplBase::WindowImplBase()
    : m_bShown(false), m_nOffsetX(0), m_nOffsetY(0), m_pSkinObserver(nullptr) {}

// The observer is only stored here; the window registers with it in Init, once it is being
// created. With a null observer it never registers there.
WindowImplBase::WindowImplBase(ObserverImpl<int, SkinChangedParam>* skinObserver)
    : m_bShown(false), m_nOffsetX(0), m_nOffsetY(0), m_pSkinObserver(skinObserver) {}

// A broadcast to a receiver that no longer exists would go through a dangling pointer, so the
// registration has to end with the object.
WindowImplBase::~WindowImplBase() { RemoveObserver(); }

LPCTSTR WindowImplBase::GetSuperClassName() const { return CWindowWnd::GetSuperClassName(); }
UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

// Undoes the filter and notifier registrations made in OnCreate.
void WindowImplBase::OnFinalMessage(HWND) {
    m_paintManager.RemovePreMessageFilter(this);
    m_paintManager.RemoveNotifier(this);
    m_paintManager.ReapObjects(m_paintManager.GetRoot());
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as TRUE, so a handler that leaves it alone ends the message with its own result. An
    // override must set it to FALSE to let the message travel on.
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_TIMER:
        // Only the low 16 bits of the timer id are passed: id 0x10005 arrives as 5, so ids should
        // stay below 65536.
        lRes = OnTimer(LOWORD(wParam), bHandled);
        bHandled = FALSE;  // the paint manager's own timers must still reach it
        break;
    default: bHandled = FALSE; break;
    }
    if (bHandled) return lRes;

    // Reached only with bHandled FALSE. The result of the first handler is dropped here, and an
    // override has to set bHandled to TRUE to stop the message.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;

    if (m_paintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Generates the handlers that do nothing but pass the message on, so a derived class overrides
// just those it needs.
#define ZQ_NOT_HANDLED(name)                                                          \
    LRESULT WindowImplBase::name(UINT, WPARAM, LPARAM, BOOL& bHandled) {              \
        bHandled = FALSE;                                                             \
        return 0;                                                                     \
    }
ZQ_NOT_HANDLED(OnClose)
ZQ_NOT_HANDLED(OnDestroy)
ZQ_NOT_HANDLED(OnMouseWheel)
ZQ_NOT_HANDLED(OnKeyDown)
ZQ_NOT_HANDLED(OnKillFocus)
ZQ_NOT_HANDLED(OnSetFocus)
ZQ_NOT_HANDLED(OnLButtonDown)
ZQ_NOT_HANDLED(OnLButtonUp)
ZQ_NOT_HANDLED(OnMouseMove)
ZQ_NOT_HANDLED(HandleCustomMessage)
#undef ZQ_NOT_HANDLED

LRESULT WindowImplBase::OnTimer(UINT, BOOL& bHandled) {
    // HandleMessage clears the flag after each timer call anyway, so an override cannot hold a
    // timer message back.
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // A minimised window gets the default handling. Otherwise the message ends here, which keeps
    // Windows from drawing a standard caption over the skin; TRUE on deactivation allows the
    // change to go ahead.
    if (IsIconic(m_hWnd)) {
        bHandled = FALSE;
        return 0;
    }
    return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the proposed rectangle untouched makes the client area cover the whole window,
// so no system frame remains.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // These macros keep the sign. On a monitor left of the primary one x can be -10, which LOWORD
    // would turn into 65526.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);

    // A maximised window offers no resize edges. Corners are tested before plain edges: with a
    // size box of 4 on each side, the point (2, 2) gives HTTOPLEFT and (200, 2) gives HTTOP.
    if (!IsZoomed(m_hWnd)) {
        const RECT& box = m_paintManager.GetSizeBox();
        if (pt.y < rcClient.top + box.top) {
            if (pt.x < rcClient.left + box.left) return HTTOPLEFT;
            if (pt.x > rcClient.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > rcClient.bottom - box.bottom) {
            if (pt.x < rcClient.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > rcClient.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < rcClient.left + box.left) return HTLEFT;
        if (pt.x > rcClient.right - box.right) return HTRIGHT;
    }

    // Left and right are insets from the client edges, while top and bottom are plain y positions.
    // With right 100, bottom 30 and the rest 0 in a client 800 wide, the caption spans x 0 to 699
    // and y 0 to 29.
    const RECT& caption = m_paintManager.GetCaptionRect();
    if (pt.x >= rcClient.left + caption.left && pt.x < rcClient.right - caption.right &&
        pt.y >= caption.top && pt.y < caption.bottom) {
        CControlUI* control = m_paintManager.FindControl(pt);
        if (control) {
            // Controls that need the mouse themselves. The class name must match in full apart
            // from case, so a control reporting another name counts as caption, and pressing on it
            // drags the window.
            static const wchar_t* const kClientClasses[] = {L"ButtonUI", L"OptionUI", L"EditUI",
                                                            L"ScrollBarUI", L"RichEditUI"};
            bool client = false;
            for (const wchar_t* cls : kClientClasses) {
                if (_wcsicmp(control->GetClass(), cls) == 0) client = true;
            }
            if (!client) return HTCAPTION;
        }
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    // Maximised over the primary monitor's work area: its origin relative to the monitor and
    // its width and height (the right and bottom edges would overshoot a taskbar at the top
    // or left).
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);  // the primary monitor's
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    const POINT origin = {0, 0};
    GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi);
    // For a 1920 by 1080 monitor with a 40 pixel taskbar at the top, the position becomes (0, 40)
    // and the size 1920 by 1040.
    OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMaxPosition.x = work.left;
    info->ptMaxPosition.y = work.top;
    info->ptMaxSize.x = work.right - work.left;
    info->ptMaxSize.y = work.bottom - work.top;
    // The message goes on to the paint manager with these values already filled in.
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    const SIZE corner = m_paintManager.GetRoundCorner();
    if (!IsIconic(m_hWnd) && (corner.cx != 0 || corner.cy != 0)) {
        RECT rcWnd;
        GetWindowRect(m_hWnd, &rcWnd);
        // A window region is given relative to the window's own corner, not to the screen.
        OffsetRect(&rcWnd, -rcWnd.left, -rcWnd.top);
        // The region leaves out its right and bottom edge, hence the extra pixel.
        HRGN region = CreateRoundRectRgn(0, 0, rcWnd.right + 1, rcWnd.bottom + 1, corner.cx, corner.cy);
        // After success the system owns the region and it must not be deleted; only a refused one
        // is still ours to free.
        if (region && !SetWindowRgn(m_hWnd, region, TRUE)) DeleteObject(region);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) return 0;  // Alt+F4 never closes a skinned window
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
    style &= ~WS_CAPTION;
    SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    // SWP_FRAMECHANGED makes Windows apply the new style and ask OnNcCalcSize again. The client
    // origin is (0, 0), so the window also moves there; any placing has to follow creation.
    SetWindowPos(m_hWnd, nullptr, rcClient.left, rcClient.top, rcClient.right - rcClient.left,
                 rcClient.bottom - rcClient.top, SWP_FRAMECHANGED);

    m_paintManager.Init(m_hWnd);
    m_paintManager.AddPreMessageFilter(this);
    // The resource path is shared by the whole process, so it is set right before this window's
    // skin is read.
    CPaintManagerUI::SetResourcePath(GetSkinFolder().c_str());

    CDialogBuilder builder;
    const std::wstring skin = std::wstring(CPaintManagerUI::GetResourcePath().GetData()) + GetSkinFile();
    // Passing this makes CreateControl the callback for classes the builder does not know. Without
    // a skin file, or when building fails, the root is null and the window comes up without
    // controls, yet Init still runs.
    CControlUI* root = GetSkinFile().empty()
                           ? nullptr
                           : builder.Create(skin.c_str(), static_cast<UINT>(0), this, &m_paintManager);
    if (root) m_paintManager.AttachDialog(root);
    m_paintManager.AddNotifier(this);
    Init();
    return 0;
}

void WindowImplBase::ShowWindows(bool bShow, bool) {
    if (!IsWindow(m_hWnd)) return;
    // Means that the window has passed through here at least once, even to be hidden; closing
    // broadcasts only then.
    m_bShown = true;
    ShowWindow(bShow, true);
    // Recorded before the count below, so that this window's new state is part of it.
    m_mapWinVisbleMgr[m_hWnd] = bShow;
    if (IMainLogicMode* main = MainMode()) main->SetTransparent(GetWindowVisibleCnt() > 0);
    BroadcastKind0(m_hWnd, true);
}

void WindowImplBase::SetOffsetWidth(int) {}
void WindowImplBase::SetOffsetHight(int) {}

std::wstring WindowImplBase::GetSkinFolder() {
    return std::wstring(CPaintManagerUI::GetInstancePath().GetData()) + L"ClientRes\\";
}

// Called from OnCreate. An override that leaves out this version receives no skin broadcasts
// through m_pSkinObserver.
void WindowImplBase::Init() {
    if (!m_pSkinObserver) return;
    // A window made again for the same object (its owner died meanwhile) is registered once.
    for (const auto& entry : m_observers) {
        if (entry.second == m_pSkinObserver) return;
    }
    m_pSkinObserver->AddReceiver(this);
}

void WindowImplBase::OnUIEventMsg(TNotifyUI& msg) {
    if (!msg.sType) return;
    if (wcscmp(msg.sType, L"mouseenter") == 0) {
        PlayButtonSound(ButtonSound(_button_select, "select"));
    } else if (wcscmp(msg.sType, L"click") == 0) {
        PlayButtonSound(ButtonSound(_button_click, "down"));
    }
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_RETURN) return 0;
    if (wParam == VK_ESCAPE) {
        // Goes through ShowWindows and not plain ShowWindow, so the visibility map and the
        // transparency follow.
        ShowWindows(false, true);
        return 1;
    }
    return 0;
}

// The argument selects the way out: null only hides the window, which can be shown again, and
// anything else closes it. The broadcast precedes Close, while the handle is still valid.
bool WindowImplBase::OnBnClose(void* pParam) {
    if (!pParam) {
        ShowWindow(false, true);
        return true;
    }
    if (m_bShown) BroadcastKind0(m_hWnd, false);
    Close(0);
    return true;
}

bool WindowImplBase::OnBnMin(void* pNotify) {
    auto* msg = static_cast<TNotifyUI*>(pNotify);
    // Checks the sender and the event itself, so it can be given any notification, or null, and
    // then does nothing.
    if (msg && msg->pSender && msg->sType && msg->pSender->GetName() == L"btn_min" &&
        wcscmp(msg->sType, L"click") == 0) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    return true;
}

void WindowImplBase::CenterOn(const RECT& rcCenter) {
    RECT rcDlg;
    GetWindowRect(m_hWnd, &rcDlg);
    const int width = rcDlg.right - rcDlg.left;
    const int height = rcDlg.bottom - rcDlg.top;
    const RECT area = WorkAreaOf(m_hWnd);

    // A reference from 1800 to 2000, no offset and a width of 400 give x = 1900 - 200 = 1700. On a
    // work area ending at 1920 the right edge would be 2100, so x becomes 1520.
    int x = (rcCenter.left + rcCenter.right) / 2 + m_nOffsetX - width / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 + m_nOffsetY - height / 2;
    if (x < area.left) x = area.left;
    else if (x + width > area.right) x = area.right - width;
    if (y < area.top) y = area.top;
    else if (y + height > area.bottom) y = area.bottom - height;
    // The place is worked out on the screen; a child window is moved in its parent's coordinates.
    POINT pos = {x, y};
    if (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) {
        if (HWND parent = GetParent(m_hWnd)) ScreenToClient(parent, &pos);
    }
    // The -1 sizes are ignored because of SWP_NOSIZE; the window also keeps its stacking order and
    // does not take the focus.
    SetWindowPos(m_hWnd, nullptr, pos.x, pos.y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowImplBase::CenterWindow_s() {
    if (!IsWindow(m_hWnd)) return;
    // A popup is centred on its owner and a child on its parent. The offsets of the last
    // three-argument call still apply.
    HWND center = GetWindow(m_hWnd, GW_OWNER);
    if (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) center = GetParent(m_hWnd);
    RECT rcCenter;
    if (center) GetWindowRect(center, &rcCenter);
    else rcCenter = WorkAreaOf(m_hWnd);
    CenterOn(rcCenter);
}

void WindowImplBase::CenterWindow_s(int, int nOffsetX, int nOffsetY) {
    // Stored before the window check, so offsets given before creation are used by later centring.
    m_nOffsetX = nOffsetX;
    m_nOffsetY = nOffsetY;
    if (!IsWindow(m_hWnd)) return;
    // A height of 580 still falls back to the owner; from 581 on the shared rectangle is used.
    if (m_RectCenter.bottom - m_RectCenter.top < 581) {
        CenterWindow_s();
        return;
    }
    CenterOn(m_RectCenter);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (!msg.sType) return;
    if (wcscmp(msg.sType, L"windowinit") == 0) {
        OnWindowInit();
        return;
    }
    const bool click = wcscmp(msg.sType, L"click") == 0;
    const CDuiString sender = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (click && sender == L"zq.btn.dlg.close") {
        // The hide in OnBnClose bypasses ShowWindows, so the bookkeeping is done here, and before
        // the count, which must no longer include this window.
        m_mapWinVisbleMgr[m_hWnd] = false;
        IMainLogicMode* main = MainMode();
        if (main && GetWindowVisibleCnt() <= 0) main->SetTransparent(false);
        if (m_bShown) XConfigData::Inst()->Broadcast(m_hWnd, false);
        // Null hides the window and keeps it for the next showing. This path returns before
        // OnUIEventMsg, so the close button plays no click sound.
        OnBnClose(nullptr);
        return;
    }
    if (click && sender == L"btn_min") {
        OnBnMin(&msg);
        OnUIEventMsg(msg);
        return;
    }
    OnUIEventMsg(msg);
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    // The handled flag is left as the caller passed it, so the result of ResponseDefaultKeyEvent
    // does not by itself stop the key.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
        return ResponseDefaultKeyEvent(wParam);
    return 0;
}

// Null tells the builder that there is no custom control for this class; windows with their own
// controls override it.
CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

int WindowImplBase::Receive(SkinChangedParam param) {
    if (!IsWindow(m_hWnd)) return 0;
    if (param.nType == 0 && param.hWnd != m_hWnd) {
        // Plain ShowWindow, because ShowWindows would send another broadcast from inside this one.
        ShowWindow(false, true);
        return 1;
    }
    // Hidden windows keep their place. Visible ones are centred again with their own stored
    // offsets.
    if (param.nType == 1 && IsWindowVisible(m_hWnd)) CenterWindow_s(0, m_nOffsetX, m_nOffsetY);
    return 1;
}

// Moves nothing by itself; windows use the new rectangle the next time they are centred.
void WindowImplBase::SetCenterRect(RECT rc) { m_RectCenter = rc; }

int WindowImplBase::GetWindowVisibleCnt() {
    int count = 0;
    for (const auto& entry : m_mapWinVisbleMgr) {
        if (entry.second) ++count;
    }
    return count;
}
