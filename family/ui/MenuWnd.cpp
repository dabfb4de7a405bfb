/*
 * Runs a one-level popup menu that lives on the heap and deletes itself once its window is gone.
 * Show stores the owner control and the opening point, then creates the window; WM_CREATE runs
 * inside that call, builds the skin and moves the window into the monitor's work area. A clicked
 * item comes back through Notify, which passes its name on to the owner control. Losing the focus,
 * Escape or a selection closes the menu.
 */
#include "family/ui/MenuWnd.h"

#include "common/WinHandles.h"
#include "family/ui/ChatHelpers.h"
#include "logicbase/XClientCommon.h"

using namespace DuiLib;

namespace FamilyUi {

// With a work area 1080 high, a menu 200 high asked for at y = 1000 would end at 1200, so its top
// becomes 1080 - 200 = 880. One 1200 high starts at the area's top and runs past the bottom, which
// keeps its first items in view. The size itself is never changed.
RECT PlaceMenuRect(POINT pt, SIZE size, const RECT& work) {
    RECT rc = {pt.x, pt.y, pt.x + size.cx, pt.y + size.cy};
    if (rc.bottom > work.bottom) {
        rc.top = size.cy > work.bottom - work.top ? work.top : work.bottom - size.cy;
        rc.bottom = rc.top + size.cy;
    }
    if (rc.right > work.right) {
        rc.left = size.cx > work.right - work.left ? work.left : work.right - size.cx;
        rc.right = rc.left + size.cx;
    }
    return rc;
}

CMenuWnd::CMenuWnd() : m_pOwner(nullptr), m_pOwnerManager(nullptr), m_ptOpen{0, 0} {}

LPCTSTR CMenuWnd::GetWindowClassName() const { return L"MenuWnd"; }

void CMenuWnd::OnFinalMessage(HWND) { delete this; }

// The skin must be set before this call, and the opening point before Create, because WM_CREATE
// reads both while Create is still running.
HWND CMenuWnd::Show(CControlUI* owner, int x, int y) {
    m_pOwner = owner;
    m_ptOpen = POINT{x, y};
    HWND ownerWnd = owner && owner->GetManager() ? owner->GetManager()->GetPaintWindow() : nullptr;
    // Kept only when the manager's window owns the menu: the menu then dies before it.
    m_pOwnerManager = ownerWnd ? owner->GetManager() : nullptr;
    HWND hwnd = Create(ownerWnd, L"", WS_POPUP, WS_EX_TOOLWINDOW);
    if (!hwnd) {
        delete this;
        return nullptr;
    }
    if (!m_pm.GetRoot()) {
        // A skin that does not build gives no menu at all, rather than an empty window.
        char name[260];
        ToAnsi(m_sXml.c_str(), name, sizeof(name));
        XClientCommon::Print_Log("Family_", "menu skin not built: %s", name);
        ::DestroyWindow(hwnd);  // frees this object
        return nullptr;
    }
    ShowWindow(true);
    if (ownerWnd) {
        // The popup has taken the activation; this keeps the title bar of the owner's top window
        // drawn as active.
        if (HWND top = ::GetAncestor(ownerWnd, GA_ROOT)) ::SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    }
    return hwnd;
}

// The manager is asked about the pointer, so a control that has been freed is never dereferenced.
bool CMenuWnd::OwnerAlive() const {
    return m_pOwner && m_pOwnerManager && m_pOwnerManager->IsValidControl(m_pOwner);
}

void CMenuWnd::Notify(TNotifyUI& msg) {
    if (!msg.sType) return;
    if (wcscmp(msg.sType, L"itemselect") == 0) {
        Close();
    } else if (wcscmp(msg.sType, L"itemclick") == 0) {
        // A row rebuilt while its menu was open has freed the owner control.
        if (OwnerAlive() && m_pOwner->GetManager() && msg.pSender) {
            const CDuiString name = msg.pSender->GetName();
            // The item's name becomes the type of the notification: an item named "copy" reaches
            // the owner's listeners as sType "copy" with the owner as sender.
            m_pOwner->GetManager()->SendNotify(m_pOwner, name, 0, 0, true);
        }
    }
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: {
        m_pm.Init(m_hWnd);
        // Before the skin sizes the window, so its first WM_SIZE already shapes it.
        m_pm.SetRoundCorner(3, 3);
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_sXml.c_str(), static_cast<UINT>(0), nullptr, &m_pm);
        // Without a root the window is still created; Show then finds GetRoot null and destroys
        // it.
        if (root) m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        ::GetMonitorInfo(::MonitorFromPoint(m_ptOpen, MONITOR_DEFAULTTONEAREST), &mi);
        RECT wnd;
        ::GetWindowRect(m_hWnd, &wnd);
        const RECT rc = PlaceMenuRect(m_ptOpen, SIZE{wnd.right - wnd.left, wnd.bottom - wnd.top}, mi.rcWork);
        ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const SIZE corner = m_pm.GetRoundCorner();
        if (!::IsIconic(m_hWnd) && (corner.cx != 0 || corner.cy != 0)) {
            RECT rc;
            ::GetWindowRect(m_hWnd, &rc);
            // The region leaves out its right and bottom edges, hence the extra 1: a window of 100
            // x 50 needs 101 x 51.
            zq::UniqueRegion region(::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1,
                                                         corner.cx, corner.cy));
            // The window owns the region once it is set.
            if (region && ::SetWindowRgn(m_hWnd, region.get(), TRUE)) region.release();
        }
        break;
    }
    case WM_KILLFOCUS:
        // wParam is the window that gains the focus, null when it belongs to no window of this
        // thread's queue, which closes the menu too. The close is posted, so the window is not
        // destroyed in the middle of the focus change.
        if (reinterpret_cast<HWND>(wParam) != m_hWnd) PostMessage(WM_CLOSE);
        return 0;
    case WM_MOUSEWHEEL:
        return 0;
    // Keys stop here, so apart from Escape none reaches the list.
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) Close();
        return 0;
    default:
        break;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace FamilyUi
