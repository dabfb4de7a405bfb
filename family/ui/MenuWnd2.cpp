/*
 * Builds cascading menus in which each open level is a window of its own and a receiver of the
 * shared observer. A top menu is built from a skin; a submenu borrows the child elements of the
 * item it opens from and gives them back in OnFinalMessage. Hovering or pressing an element opens
 * its submenu or broadcasts a message: type 1 closes all menus and may carry the choice, type 2
 * closes those below one window. The top menu hands the choice to its sender control and posts
 * WM_MENU_CHOICE to its owner window. Window objects delete themselves, so nothing may use one
 * after its window is destroyed.
 */
#include "family/ui/MenuWnd2.h"

#include <algorithm>

#include "family/ui/ChatHelpers.h"
#include "logicbase/XClientCommon.h"

namespace DuiLib {

namespace {
// Made when the module loads and emptied when it unloads.
ContextMenuObserver g_contextMenuObserver;
}  // namespace

ContextMenuObserver& GetContextMenuObserver() { return g_contextMenuObserver; }

namespace {

// The element type is tested through GetInterface, which returns the pointer as a CMenuElementUI2,
// so the cast back from void* is exact. Null gives null, and callers use this as their type test.
CMenuElementUI2* AsMenuElement(CControlUI* c) {
    return c ? static_cast<CMenuElementUI2*>(c->GetInterface(L"MenuElement")) : nullptr;
}

RECT WorkAreaAt(POINT pt) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfo(::MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

// The name is only borrowed for the length of the call. Type 1 with a null name dismisses the
// menus without reporting a choice.
void BroadcastClose(int type, const wchar_t* name, HWND hWnd) {
    ContextMenuParam param = {type, name, hWnd};
    GetContextMenuObserver().RBroadcast(param);
}

}  // namespace

// ------------------------------------------------------------------ menu list
LPCTSTR CMenuUI2::GetClass() const { return L"MenuUI"; }

LPVOID CMenuUI2::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Menu") == 0) return this;
    return CListUI::GetInterface(pstrName);
}

bool CMenuUI2::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// Only menu elements are accepted, so the other methods can rely on every row being one; for
// anything else the list is left unchanged.
bool CMenuUI2::AddAt(CControlUI* pControl, int iIndex) {
    CMenuElementUI2* element = AsMenuElement(pControl);
    if (!element) return false;
    // An element's own child elements are its submenu: never shown inside this list.
    for (int i = 0; i < element->GetCount(); ++i) {
        if (CMenuElementUI2* sub = AsMenuElement(element->GetItemAt(i))) sub->SetVisible(false);
    }
    return CListUI::AddAt(pControl, iIndex);
}

bool CMenuUI2::Remove(CControlUI* pControl) { return AsMenuElement(pControl) && CListUI::Remove(pControl); }

bool CMenuUI2::RemoveAt(int iIndex) { return AsMenuElement(GetItemAt(iIndex)) && CListUI::RemoveAt(iIndex); }

int CMenuUI2::GetItemIndex(CControlUI* pControl) const {
    return AsMenuElement(pControl) ? CListUI::GetItemIndex(pControl) : -1;
}

bool CMenuUI2::SetItemIndex(CControlUI* pControl, int iIndex) {
    return AsMenuElement(pControl) && CListUI::SetItemIndex(pControl, iIndex);
}

// Width is that of the widest visible row, height the sum of them, plus the inset. Rows of 80 x 25
// and 120 x 25 with an inset of 2 on each side give 124 x 54.
SIZE CMenuUI2::EstimateSize(SIZE szAvailable) {
    int cx = 0, cy = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c || !c->IsVisible()) continue;
        const SIZE sz = c->EstimateSize(szAvailable);
        cx = std::max<int>(cx, sz.cx);
        cy += sz.cy;
    }
    const RECT inset = GetInset();
    return SIZE{cx + inset.left + inset.right, cy + inset.top + inset.bottom};
}

// ------------------------------------------------------------------ menu element
CMenuElementUI2::CMenuElementUI2() : m_pSubMenu(nullptr), m_bChecked(false) {
    // A row is 25 high unless the skin sets another height, whatever its text measures; see
    // EstimateSize.
    m_cxyFixed.cy = 25;
    // Icons and labels inside the row take no mouse, so hover and press always reach the row
    // itself.
    m_bMouseChildEnabled = false;
}

LPCTSTR CMenuElementUI2::GetClass() const { return L"MenuElementUI"; }

LPVOID CMenuElementUI2::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"MenuElement") == 0) return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

bool CMenuElementUI2::IsMenuElement(CControlUI* c) { return AsMenuElement(c) != nullptr; }

bool CMenuElementUI2::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CMenuElementUI2::AddAt(CControlUI* pControl, int iIndex) {
    if (!CListContainerElementUI::AddAt(pControl, iIndex)) return false;
    // A child element belongs to the submenu and stays hidden while that is closed; otherwise it
    // would count as visible content of this row.
    if (IsMenuElement(pControl) && !m_pSubMenu) pControl->SetVisible(false);
    return true;
}

// Children are a mix of decorations and submenu items; a single menu element among them makes this
// row open a submenu instead of being a choice.
bool CMenuElementUI2::HasSubItems() const {
    for (int i = 0; i < GetCount(); ++i) {
        if (IsMenuElement(GetItemAt(i))) return true;
    }
    return false;
}

void CMenuElementUI2::SetChecked(bool bChecked) {
    m_bChecked = bChecked;
    Invalidate();
}

void CMenuElementUI2::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Only the exact text "true" checks the row; any other value, or null, unchecks it.
    if (pstrName && wcscmp(pstrName, L"checked") == 0) SetChecked(pstrValue && wcscmp(pstrValue, L"true") == 0);
    else if (pstrName && wcscmp(pstrName, L"checkimg") == 0) m_sCheckImage = pstrValue;
    else CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CMenuElementUI2::SetInternVisible(bool bVisible) {
    // Only the element itself and its decorations: the submenu items have their own window.
    CControlUI::SetInternVisible(bVisible);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!IsMenuElement(c)) c->SetInternVisible(bVisible);
    }
}

// The base call stores m_rcItem first, since the children are laid out from it. A decoration that
// does not float gets the whole row; submenu items are passed over because their positions belong
// to the submenu's window.
void CMenuElementUI2::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (IsMenuElement(c) || !c->IsVisible()) continue;
        if (c->IsFloat()) SetFloatPos(i);
        else c->SetPos(m_rcItem);
    }
}

CControlUI* CMenuElementUI2::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // Hit tests end here (the children take no mouse); name searches see the submenu items.
    if (uFlags & UIFIND_HITTEST) return CControlUI::FindControl(Proc, pData, uFlags);
    return CListContainerElementUI::FindControl(Proc, pData, uFlags);
}

void CMenuElementUI2::OpenSubMenu() {
    // m_pSubMenu stays set until the submenu's OnFinalMessage clears it, so hovering the row again
    // while its submenu is open does nothing.
    if (m_pSubMenu || !m_pManager || !m_pManager->GetPaintWindow()) return;
    for (int i = 0; i < GetCount(); ++i) {
        if (IsMenuElement(GetItemAt(i))) GetItemAt(i)->SetVisible(true);
    }
    auto* menu = new CMenuWnd2(m_pManager->GetPaintWindow());
    m_pSubMenu = menu;
    if (!menu->Init(this, L"", L"", nullptr, 0, 0)) {  // freed itself
        m_pSubMenu = nullptr;
        for (int i = 0; i < GetCount(); ++i) {
            if (IsMenuElement(GetItemAt(i))) GetItemAt(i)->SetVisible(false);
        }
    }
}

void CMenuElementUI2::Choose() {
    if (!m_pManager) return;
    // The name is copied before the broadcast: the menus close while it runs.
    const std::wstring name = GetName().Str();
    BroadcastClose(1, name.c_str(), m_pManager->GetPaintWindow());
}

// Shared by mouse press and Return. Returns false, with nothing done, for a hidden or disabled
// row.
bool CMenuElementUI2::Activate() {
    if (!IsVisible() || !IsEnabled()) return false;
    if (HasSubItems()) OpenSubMenu();
    else Choose();
    return true;
}

void CMenuElementUI2::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        CListContainerElementUI::DoEvent(event);  // hot state
        if (!m_pManager) return;
        // Opening a submenu closes its open siblings from within Init. If this row's submenu is
        // open already, OpenSubMenu returns before that broadcast and the submenu stays.
        if (HasSubItems()) {
            if (m_pOwner) m_pOwner->SelectItem(m_iIndex, false);
            OpenSubMenu();
        } else {
            // A plain row has no submenu, so those opened from its neighbours are closed. This
            // window itself stays, as type 2 reaches only the windows it owns, directly or through
            // others.
            BroadcastClose(2, nullptr, m_pManager->GetPaintWindow());
            if (m_pOwner) m_pOwner->SelectItem(m_iIndex, false);
        }
        return;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            // The pushed look lasts while the submenu is open; the submenu's OnFinalMessage takes
            // the flag off again.
            m_uButtonState |= UISTATE_PUSHED;
            Invalidate();
            Activate();
        }
        return;
    case UIEVENT_KEYDOWN:
        if (IsEnabled() && event.chKey == VK_RETURN) {
            Activate();
            return;
        }
        break;
    // The second press of a fast pair is dropped: the first has already activated the row.
    case UIEVENT_DBLCLICK:
        return;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI2::DrawItemText(HDC hDC, const RECT& rcItem) {
    // Font, colours and padding come from the list that holds the row, so a row without an owner
    // draws no text.
    if (m_sText.IsEmpty() || !m_pOwner) return;
    TListInfoUI* info = m_pOwner->GetListInfo();
    DWORD color = info->dwTextColor;
    // Disabled wins over selected, and selected over hot, so a disabled row under the mouse keeps
    // its disabled colour.
    if (!IsEnabled()) color = info->dwDisabledTextColor;
    else if (m_bSelected) color = info->dwSelectedTextColor;
    else if (m_uButtonState & UISTATE_HOT) color = info->dwHotTextColor;
    RECT rc = rcItem;
    rc.left += info->rcTextPadding.left;
    rc.top += info->rcTextPadding.top;
    rc.right -= info->rcTextPadding.right;
    rc.bottom -= info->rcTextPadding.bottom;
    const UINT style = info->uTextStyle | DT_SINGLELINE;
    if (info->bShowHtml) CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, info->nFont, style);
    else CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, info->nFont, style);
}

void CMenuElementUI2::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    DrawItemBk(hDC, m_rcItem);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    DrawItemText(hDC, m_rcItem);
    if (m_bChecked && !m_sCheckImage.IsEmpty() && m_pOwner) {
        const RECT pad = m_pOwner->GetListInfo()->rcTextPadding;
        // The check mark fills the left text padding: for a row from (0, 0) to (150, 25) with
        // padding 24 left and 2 at top and bottom, the box is (0, 2) to (24, 23). A left padding
        // of 0 leaves no room for it.
        RECT rc = {m_rcItem.left, m_rcItem.top + pad.top, m_rcItem.left + pad.left, m_rcItem.bottom - pad.bottom};
        CRenderEngine::DrawImageString(hDC, m_pManager, rc, m_rcPaint, m_sCheckImage);
    }
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        // Submenu items are visible while their submenu is open, but that window paints them.
        if (!IsMenuElement(c) && c->IsVisible()) c->DoPaint(hDC, rcPaint);
    }
    PaintBorder(hDC);
}

SIZE CMenuElementUI2::EstimateSize(SIZE szAvailable) {
    (void)szAvailable;
    SIZE sz = {0, 0};
    RECT pad = {0, 0, 0, 0};
    int font = -1;
    UINT style = DT_SINGLELINE;
    if (m_pOwner) {
        TListInfoUI* info = m_pOwner->GetListInfo();
        pad = info->rcTextPadding;
        font = info->nFont;
        style |= info->uTextStyle;
    }
    if (m_pManager && !m_sText.IsEmpty()) {
        HDC dc = m_pManager->GetPaintDC();
        if (dc) sz = CRenderEngine::GetTextSize(dc, m_pManager, m_sText, font, style);
    }
    // Text of 60 x 16 with side paddings of 24 and 8 gives a width of 60 + 32 + 20 = 112. The
    // height from the text counts only when no fixed height is set, so by default it is replaced
    // by 25.
    sz.cx += pad.left + pad.right + 20;
    sz.cy += pad.top + pad.bottom;
    if (m_cxyFixed.cy > 0) sz.cy = m_cxyFixed.cy;
    if (m_cxyFixed.cx > 0) sz.cx = m_cxyFixed.cx;
    return sz;
}

// ------------------------------------------------------------------ builder callback
CControlUI* CMenuBuilderCallback::CreateControl(LPCTSTR pstrClass) {
    if (!pstrClass) return nullptr;
    if (_wcsicmp(pstrClass, L"Menu") == 0) return new CMenuUI2;
    if (_wcsicmp(pstrClass, L"MenuElement") == 0) return new CMenuElementUI2;
    // Null tells the builder that the class is not one of the two made here.
    return nullptr;
}

// ------------------------------------------------------------------ menu window
CMenuWnd2::CMenuWnd2(HWND hOwner)
    : m_hOwner(hOwner), m_pParentElement(nullptr), m_pSubList(nullptr), m_pSender(nullptr), m_ptOpen{0, 0},
      m_pSenderManager(nullptr), m_hSenderWnd(nullptr) {}

LPCTSTR CMenuWnd2::GetWindowClassName() const { return L"MenuWnd2"; }

HWND CMenuWnd2::Init(CMenuElementUI2* pParent, STRINGorID xml, LPCTSTR pSkinType, CControlUI* pSender, int x, int y) {
    m_ptOpen = POINT{x, y};
    m_pParentElement = pParent;
    // A submenu has no sender, so it never reports a choice; the top menu, which gets the same
    // broadcast, does that.
    m_pSender = pParent ? nullptr : pSender;
    m_pSenderManager = m_pSender ? m_pSender->GetManager() : nullptr;
    // The window handle is kept apart from the manager, so SenderAlive can test it without
    // touching a manager that may be gone.
    m_hSenderWnd = m_pSenderManager ? m_pSenderManager->GetPaintWindow() : nullptr;
    m_sSkinType = pSkinType ? pSkinType : L"";
    // A numeric resource id has no text to copy and leaves the skin empty.
    m_sXml = IS_INTRESOURCE(xml.m_lpstr) ? L"" : xml.m_lpstr;
    if (pParent) {
        // A new submenu first closes every menu already open below the parent's window.
        BroadcastClose(2, nullptr, m_hOwner);
    }
    // Registered after the closing broadcast, so that one does not reach the new menu, and before
    // Create, so IsOpenMenuWindow already knows the window when the focus moves during creation.
    GetContextMenuObserver().AddReceiver(this);
    HWND hwnd = Create(m_hOwner, L"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    if (!hwnd) {
        RemoveObserver();
        delete this;
        return nullptr;
    }
    if (!m_pm.GetRoot()) {
        // A skin that does not build gives no menu at all, rather than an empty window.
        char name[260];
        FamilyUi::ToAnsi(m_sXml.GetData(), name, sizeof(name));
        XClientCommon::Print_Log("Family_", "menu skin not built: %s", name);
        ::DestroyWindow(hwnd);  // frees this object
        return nullptr;
    }
    if (pParent) {
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    } else {
        ShowWindow(true);
        if (HWND top = ::GetAncestor(m_hOwner, GA_ROOT)) ::SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    }
    return hwnd;
}

// Null when no control has the name or when the one found is not a menu element.
CMenuElementUI2* CMenuWnd2::FindItem(LPCTSTR name) { return AsMenuElement(m_pm.FindControl(name)); }

void CMenuWnd2::OnCreateTop() {
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CMenuBuilderCallback callback;
    CControlUI* root = builder.Create(m_sXml.GetData(), m_sSkinType.IsEmpty() ? STRINGorID((UINT)0) : STRINGorID(m_sSkinType.GetData()),
                                      &callback, &m_pm);
    // Init sees the missing root after Create and destroys the window.
    if (!root) return;
    m_pm.AttachDialog(root);
    const RECT work = WorkAreaAt(m_ptOpen);
    // The window takes its size from the rows, so the skin's root must be able to estimate itself.
    const SIZE size = root->EstimateSize(SIZE{work.right - work.left, work.bottom - work.top});
    m_pm.SetInitSize(size.cx, size.cy);
    ::SetForegroundWindow(m_hWnd);
    // Opened where asked: the chat window's button lies well inside the screen.
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_ptOpen.x, m_ptOpen.y, size.cx, size.cy, SWP_SHOWWINDOW);
}

void CMenuWnd2::OnCreateSub() {
    LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
    style &= ~WS_CAPTION;
    ::SetWindowLong(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    m_pm.Init(m_hWnd);
    CPaintManagerUI* parentPm = m_pParentElement->GetManager();
    m_pSubList = new CMenuUI2;
    // Shares the parent's resources, so the borrowed rows find their fonts and images here; done
    // before the list and its rows are attached.
    m_pm.UseParentResource(parentPm);
    // A plain white list unless the skin's "Menu" defaults say otherwise, so a submenu looks
    // like the menu it opens from (its border included).
    m_pSubList->SetBkColor(0xFFFFFFFF);
    m_pSubList->SetBorderColor(0xFF85E4FF);
    m_pSubList->SetBorderSize(0);
    // Applied after the colours above so that the skin's values override them.
    if (LPCTSTR defaults = parentPm->GetDefaultAttributeList(L"Menu")) m_pSubList->ApplyAttributeList(defaults);
    // The rows still belong to the parent element. With auto destroy on, RemoveAll or the end of
    // this list would delete them and leave the parent with dangling children.
    m_pSubList->SetAutoDestroy(false);
    m_pSubList->EnableScrollBar(true, false);
    m_pm.AttachDialog(m_pSubList);
    for (int i = 0; i < m_pParentElement->GetCount(); ++i) {
        CControlUI* c = m_pParentElement->GetItemAt(i);
        if (!AsMenuElement(c)) continue;
        // The row is now in two containers: the parent element keeps it as a child, while this
        // list becomes its owner for drawing and selection.
        m_pSubList->Add(c);
        c->SetVisible(true);
    }
    int cx = 0, cy = 0;
    for (int i = 0; i < m_pSubList->GetCount(); ++i) {
        const SIZE sz = m_pSubList->GetItemAt(i)->EstimateSize(SIZE{0, 0});
        cx = std::max<int>(cx, sz.cx);
        cy += sz.cy;
    }
    // Three rows 25 high, the widest 120, give a window of 124 x 79.
    cx += 4;
    cy += 4;
    // Beside the parent menu, its top level with the element; flipped to the parent's left
    // or raised when it would leave the work area.
    RECT parentWnd;
    ::GetWindowRect(m_hOwner, &parentWnd);
    RECT item = m_pParentElement->GetPos();
    POINT itemTop = {item.left, item.top};
    ::ClientToScreen(m_hOwner, &itemTop);
    const RECT work = WorkAreaAt(itemTop);
    int x = parentWnd.right, y = itemTop.y;
    // With the parent from 1700 to 1850, a submenu 124 wide and a work area ending at 1920, 1850 +
    // 124 = 1974 is too far, so x becomes 1700 - 124 = 1576. The left and top limits are applied
    // last, so a menu too large for the area still shows its first rows.
    if (x + cx > work.right) x = parentWnd.left - cx;
    if (x < work.left) x = work.left;
    if (y + cy > work.bottom) y = work.bottom - cy;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
}

// Searches the observer's receivers, so it covers menus of every level. Null, as when the focus
// leaves for another program, counts as no menu.
bool CMenuWnd2::IsOpenMenuWindow(HWND hWnd) const {
    if (!hWnd) return false;
    for (auto* r : GetContextMenuObserver().Receivers()) {
        auto* menu = dynamic_cast<CMenuWnd2*>(r);
        if (menu && menu->GetHWND() == hWnd) return true;
    }
    return false;
}

// The manager lives as long as its window, so the window is asked first.
bool CMenuWnd2::SenderAlive() const {
    return m_pSender && m_hSenderWnd && ::IsWindow(m_hSenderWnd) && m_pSenderManager->IsValidControl(m_pSender);
}

int CMenuWnd2::Receive(ContextMenuParam param) {
    // A menu whose window is not created yet or is already destroyed ignores the broadcast.
    if (!::IsWindow(m_hWnd)) return 0;
    if (param.type == 1) {
        Close();
        if (param.name && SenderAlive()) {
            // The message is posted and arrives after the broadcast, when param.name is no longer
            // valid, so the name travels in the sender's user data and the message carries only
            // the sender.
            m_pSender->SetUserData(param.name);
            ::PostMessage(m_hOwner, WM_MENU_CHOICE, 0, reinterpret_cast<LPARAM>(m_pSender));
        }
    } else if (param.type == 2) {
        // Walks up the owner chain. If A owns B and B owns C, a broadcast naming B closes C only,
        // and one naming A closes B and C; the named window never finds itself among its own
        // owners.
        for (HWND h = ::GetWindow(m_hWnd, GW_OWNER); h; h = ::GetWindow(h, GW_OWNER)) {
            if (h == param.hWnd) {
                Close();
                break;
            }
        }
    }
    return 0;
}

LRESULT CMenuWnd2::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        if (m_pParentElement) OnCreateSub();
        else OnCreateTop();
        return 0;
    case WM_KILLFOCUS:
        // Focus moving between open menus is no dismissal; moving anywhere else closes all of them
        // without a choice.
        if (!IsOpenMenuWindow(reinterpret_cast<HWND>(wParam))) BroadcastClose(1, nullptr, m_hWnd);
        return 0;
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 0;
    case WM_KEYDOWN:
        // Escape closes only this level. Other keys go on to the paint manager, which is how
        // Return reaches the focused row.
        if (wParam == VK_ESCAPE) {
            Close();
            return 0;
        }
        break;
    case WM_CLOSE:
        if (m_pParentElement) {
            // Setting the same position lays out the parent row's decorations again, and the focus
            // returns to that row before this window goes.
            m_pParentElement->SetPos(m_pParentElement->GetPos());
            m_pParentElement->SetFocus();
        }
        break;
    default:
        break;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMenuWnd2::OnFinalMessage(HWND) {
    // Comes first, so no later broadcast reaches an object about to be deleted; a broadcast now
    // running finds an empty slot instead.
    RemoveObserver();
    if (m_pParentElement && m_pSubList) {
        // The items go home to the parent element, hidden again, with their names back in
        // the parent's manager.
        m_pSubList->SelectItem(-1);
        m_pSubList->RemoveAll();
        CPaintManagerUI* parentPm = m_pParentElement->GetManager();
        for (int i = 0; i < m_pParentElement->GetCount(); ++i) {
            CMenuElementUI2* c = AsMenuElement(m_pParentElement->GetItemAt(i));
            if (!c) continue;
            // The owner pointed at the submenu's list, which does not outlive this object.
            c->SetOwner(nullptr);
            c->SetManager(parentPm, m_pParentElement, false);
            c->SetVisible(false);
        }
        // Lets OpenSubMenu open this submenu again.
        m_pParentElement->m_pSubMenu = nullptr;
        m_pParentElement->m_uButtonState &= ~UISTATE_PUSHED;
        m_pParentElement->Invalidate();
    }
    delete this;
}

}  // namespace DuiLib
