/*
 * Implements a combo box whose items are its own children but are shown in a separate popup
 * window. Activate creates the popup, which sizes itself to the items, places them in a vertical
 * layout under its own paint manager and leaves the combo as their list owner. Closing hands the
 * items back to the combo's manager first, then destroys the window, and the popup deletes itself
 * in OnFinalMessage. The combo's m_pWindow stays set until then and so marks the drop-down as
 * open. The selection is an index, which insertions, removals and moves must keep pointing at the
 * same item.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

// The drop-down of a combo: a popup with its own manager that shows the combo's items
// (lent to it while open and given back when it closes).
class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    void Init(CComboUI* pOwner);
    LPCTSTR GetWindowClassName() const override { return L"ZqUIComboWnd"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    void OnFinalMessage(HWND) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI&) override {}
    void GiveBack();

    CPaintManagerUI m_pm;
    // Cleared by the combo's destructor, so code that runs during the popup's destruction must
    // test it.
    CComboUI* m_pOwner = nullptr;
    // Null before WM_CREATE and again after GiveBack, which uses it to tell whether the items are
    // still on loan.
    CVerticalLayoutUI* m_pLayout = nullptr;
};

void CComboWnd::Init(CComboUI* pOwner) {
    // Must be set before Create, because WM_CREATE is handled inside that call and reads the items
    // through it.
    m_pOwner = pOwner;
    SIZE sz = pOwner->GetDropBoxSize();
    RECT rcOwner = pOwner->GetPos();
    RECT rc = rcOwner;
    // The popup hangs from the combo's lower edge and keeps its width when the drop box width is
    // 0. For a combo at left 10, right 110, bottom 30 and a box of {0, 150}, rc becomes 10, 30,
    // 110, 180. Three visible items without an estimated height need 2 + 3 * 22 = 68, so the
    // bottom shrinks to 98.
    rc.top = rc.bottom;
    rc.bottom = rc.top + sz.cy;
    if (sz.cx > 0) rc.right = rc.left + sz.cx;
    // Height: as much as the items need, at most the drop box.
    int cyNeeded = 2;
    for (int i = 0; i < pOwner->GetCount(); ++i) {
        CControlUI* c = pOwner->GetItemAt(i);
        if (!c->IsVisible()) continue;
        SIZE e = c->EstimateSize(SIZE{rc.right - rc.left, 9999});
        cyNeeded += e.cy > 0 ? e.cy : 22;
    }
    if (cyNeeded < rc.bottom - rc.top) rc.bottom = rc.top + cyNeeded;
    // The combo's position is relative to the paint window's client area, while a WS_POPUP window
    // is placed in screen coordinates, hence the mapping.
    HWND hParent = pOwner->GetManager()->GetPaintWindow();
    ::MapWindowRect(hParent, HWND_DESKTOP, &rc);
    Create(hParent, NULL, WS_POPUP, WS_EX_TOOLWINDOW, rc);
    // Activate detects the failure by the missing handle. On success, the WM_NCACTIVATE below
    // keeps the parent's caption drawn as active although the popup has taken activation.
    if (!m_hWnd) return;
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::SendMessage(hParent, WM_NCACTIVATE, TRUE, 0L);
}

// Returns the items to the combo's manager. Several closing paths call this; after the first,
// m_pLayout is null and further calls do nothing.
void CComboWnd::GiveBack() {
    if (!m_pOwner || !m_pLayout) return;
    CComboUI* owner = m_pOwner;
    // The items go home before this manager dies.
    for (int i = 0; i < owner->GetCount(); ++i) {
        CControlUI* c = owner->GetItemAt(i);
        // The popup's manager has to forget the item before the item is bound to the combo's
        // manager and parent again.
        m_pm.ReapObjects(c);
        c->SetManager(owner->GetManager(), owner, false);
    }
    // The items still belong to the combo, so emptying the layout must not delete them.
    m_pLayout->SetAutoDestroy(false);
    m_pLayout->RemoveAll();
    m_pLayout = nullptr;
}

// The popup's end of life. GiveBack is repeated here for a window destroyed without WM_CLOSE, for
// instance together with its parent. Clearing m_pWindow lets Activate open a new popup, and
// clearing the pushed bit restores the combo's normal face.
void CComboWnd::OnFinalMessage(HWND) {
    GiveBack();
    if (m_pOwner) {
        if (m_pOwner->m_pWindow == this) m_pOwner->m_pWindow = nullptr;
        m_pOwner->m_uButtonState &= ~UISTATE_PUSHED;
        m_pOwner->Invalidate();
    }
    delete this;
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        m_pm.Init(m_hWnd);
        m_pLayout = new CVerticalLayoutUI;
        // The layout only borrows the items; the combo remains their owner.
        m_pLayout->SetAutoDestroy(false);
        m_pLayout->SetInset(RECT{1, 1, 1, 1});
        m_pLayout->SetBkColor(0xFFFFFFFF);
        m_pLayout->SetBorderColor(0xFF85E4FF);
        m_pLayout->SetBorderSize(1);
        m_pLayout->EnableScrollBar(true, false);
        // Lets the popup's manager use the resources of the combo's manager for the items.
        m_pm.UseParentResource(m_pOwner->GetManager());
        for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
        m_pm.AttachDialog(m_pLayout);
        m_pm.AddNotifier(this);
        // Items still report to the combo.
        for (int i = 0; i < m_pOwner->GetCount(); ++i) {
            IListItemUI* li = static_cast<IListItemUI*>(m_pOwner->GetItemAt(i)->GetInterface(L"ListItem"));
            if (li) li->SetOwner(m_pOwner);
        }
        return 0;
    }
    if (uMsg == WM_CLOSE) {
        // The items leave before the window goes. DestroyWindow runs OnFinalMessage, which deletes
        // this object, so no member may be used after it.
        GiveBack();
        ::DestroyWindow(m_hWnd);
        return 0;
    }
    if (uMsg == WM_KILLFOCUS) {
        // wParam is the window receiving the focus. The close is posted, not made directly, so
        // this message can be finished while the object still exists.
        if (m_hWnd != (HWND)wParam) ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    } else if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    } else if (uMsg == WM_LBUTTONUP) {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        CControlUI* c = m_pm.FindControl(pt);
        // Releasing the button over a control closes the list, except on a scroll bar, which must
        // stay usable. Since WM_CLOSE is only posted, the manager below still delivers this click
        // to the item first.
        if (c && wcscmp(c->GetClass(), L"ScrollBarUI") != 0) ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    }
    LRESULT lRes = 0;
    // The paint manager gets first say; what it leaves goes to the window's default handling.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// ------------------------------------------------------------------ CComboUI
CComboUI::CComboUI() : m_pWindow(nullptr), m_iCurSel(-1), m_rcTextPadding{4, 1, 20, 1}, m_szDropBox{0, 150}, m_uButtonState(0) {
    m_ListInfo.uTextStyle = DT_VCENTER | DT_SINGLELINE;
    SetBkColor(0xFFFFFFFF);
    SetBorderColor(0xFFA0A0A0);
    SetBorderSize(1);
}

// The order matters: GiveBack needs m_pOwner, so it runs before that pointer is cleared, and it
// must return the items before the base class cleans up. With m_pOwner null, OnFinalMessage leaves
// the dying combo alone. DestroyWindow deletes the popup, so w is invalid afterwards.
CComboUI::~CComboUI() {
    if (m_pWindow) {
        CComboWnd* w = m_pWindow;
        m_pWindow = nullptr;
        w->GiveBack();
        w->m_pOwner = nullptr;
        if (::IsWindow(w->GetHWND())) ::DestroyWindow(w->GetHWND());
    }
}

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }

// The result is an untyped pointer, so callers must cast it to exactly the interface they asked
// for; the casts here pick the matching base address.
LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Combo") == 0) return static_cast<CComboUI*>(this);
    if (pstrName && wcscmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

void CComboUI::DoInit() {}

CDuiString CComboUI::GetText() const {
    // With nothing selected the index is -1, no item is found and the text is empty.
    CControlUI* c = GetItemAt(m_iCurSel);
    return c ? c->GetText() : CDuiString();
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    // Drops hot, pushed and captured together, so no stale state shows when the combo is enabled
    // again.
    if (!IsEnabled()) m_uButtonState = 0;
}

// Items store their own index, so every item from the first changed position on must be
// renumbered. Controls that are not list items are skipped.
static void Reindex(CComboUI* combo, int from) {
    for (int i = std::max(0, from); i < combo->GetCount(); ++i) {
        IListItemUI* li = static_cast<IListItemUI*>(combo->GetItemAt(i)->GetInterface(L"ListItem"));
        if (li) li->SetIndex(i);
    }
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    IListItemUI* li = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"));
    if (li) li->SetOwner(this);
    // The index is read back after the insertion. An item placed at or before the selection pushes
    // it along: with 2 selected, inserting at 1 makes it 3.
    int idx = GetItemIndex(pControl);
    if (m_iCurSel >= 0 && idx <= m_iCurSel) ++m_iCurSel;
    Reindex(this, idx);
    return true;
}

bool CComboUI::Remove(CControlUI* pControl) {
    int idx = GetItemIndex(pControl);
    return idx >= 0 && RemoveAt(idx);
}

bool CComboUI::RemoveAt(int iIndex) {
    if (!GetItemAt(iIndex)) return false;
    // The items must be back from the popup before one of them is removed.
    CloseDropDown();
    // Keeps the selection on the same item: with 3 selected, removing 1 makes it 2. Removing the
    // selected item leaves -1, and this method sends no "itemselect" for it.
    if (iIndex == m_iCurSel) m_iCurSel = -1;
    else if (iIndex < m_iCurSel) --m_iCurSel;
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    Reindex(this, iIndex);
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    CloseDropDown();
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    // The selected control is remembered by pointer, because the move can change its index; it is
    // looked up again afterwards.
    CControlUI* sel = GetItemAt(m_iCurSel);
    if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
    Reindex(this, 0);
    if (sel) m_iCurSel = GetItemIndex(sel);
    return true;
}

int CComboUI::GetCurSel() const { return m_iCurSel; }

// Moves the selection and notifies. A negative index clears it and returns true; an index past the
// end also clears it but returns false.
bool CComboUI::SelectItem(int iIndex, bool bTakeFocus) {
    // This comes before the equality test, so choosing the current item again still closes the
    // list.
    if (m_pWindow) ::PostMessage(m_pWindow->GetHWND(), WM_CLOSE, 0, 0);
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    if (m_iCurSel >= 0) {
        CControlUI* c = GetItemAt(m_iCurSel);
        // Cleared before Select(false), so an item that asks the combo during the call finds no
        // selection.
        m_iCurSel = -1;
        IListItemUI* li = c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
        if (li) li->Select(false);
    }
    if (iIndex < 0 || iIndex >= GetCount()) {
        Invalidate();
        return iIndex < 0;
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* li = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"));
    if (!li || !c->IsEnabled()) return false;
    // Set before Select(true): if the item calls SelectItem again with its own index, the equality
    // test ends the recursion.
    m_iCurSel = iIndex;
    li->Select(true);
    if (bTakeFocus) SetFocus();
    Invalidate();
    // Sent last, when the state is settled. Going from item 1 to item 3 sends 3 as wParam and 1 as
    // lParam.
    if (m_pManager) m_pManager->SendNotify(this, L"itemselect", (WPARAM)m_iCurSel, (LPARAM)old);
    return true;
}

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    // An open popup, or a combo without a window to attach to, counts as success and opens
    // nothing.
    if (m_pWindow || !m_pManager || !m_pManager->GetPaintWindow()) return true;
    m_pWindow = new CComboWnd;
    m_pWindow->Init(this);
    if (!m_pWindow->GetHWND()) {
        delete m_pWindow;
        m_pWindow = nullptr;
        return false;
    }
    m_pManager->SendNotify(this, L"dropdown");
    Invalidate();
    return true;
}

// Stays true after CloseDropDown until the posted WM_CLOSE has been processed.
bool CComboUI::IsDropped() const { return m_pWindow != nullptr; }

// The items come back at once, but the window goes later through the posted WM_CLOSE. Callers may
// therefore change the item list immediately, while m_pWindow still keeps Activate from opening a
// second popup.
void CComboUI::CloseDropDown() {
    if (!m_pWindow) return;
    CComboWnd* w = m_pWindow;
    w->GiveBack();
    if (::IsWindow(w->GetHWND())) ::PostMessage(w->GetHWND(), WM_CLOSE, 0, 0);
}

SIZE CComboUI::GetDropBoxSize() const { return m_szDropBox; }
// An open popup keeps its size; the new value is read the next time one is created.
void CComboUI::SetDropBoxSize(SIZE sz) { m_szDropBox = sz; }
void CComboUI::SetNormalImage(LPCTSTR s) { m_sNormalImage = s; Invalidate(); }
void CComboUI::SetHotImage(LPCTSTR s) { m_sHotImage = s; Invalidate(); }
void CComboUI::SetPushedImage(LPCTSTR s) { m_sPushedImage = s; Invalidate(); }
void CComboUI::SetDisabledImage(LPCTSTR s) { m_sDisabledImage = s; Invalidate(); }
RECT CComboUI::GetTextPadding() const { return m_rcTextPadding; }
void CComboUI::SetTextPadding(RECT rc) { m_rcTextPadding = rc; Invalidate(); }

void CComboUI::SetPos(RECT rc) {
    // The items live in the drop-down; the face has no children to place.
    CControlUI::SetPos(rc);
}

void CComboUI::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events pass to the parent as if the combo were not there.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        m_bFocused = event.Type == UIEVENT_SETFOCUS;
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            Activate();
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        }
        return;
    case UIEVENT_BUTTONUP:
        // Only the capture bit goes; the pushed look lasts until the popup's OnFinalMessage clears
        // it.
        m_uButtonState &= ~UISTATE_CAPTURED;
        Invalidate();
        return;
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_KEYDOWN:
        switch (event.chKey) {
        case VK_F4: Activate(); return;
        // Both keys stop at the ends. With three items and 2 selected, Down gives min(2, 3) = 2,
        // which changes nothing; with no selection, either key picks the first item. In an empty
        // combo, Down yields -1, which equals the current index.
        case VK_UP: SelectItem(std::max(0, m_iCurSel - 1)); return;
        case VK_DOWN: SelectItem(std::min(GetCount() - 1, m_iCurSel + 1)); return;
        }
        break;
    case UIEVENT_SCROLLWHEEL: {
        bool down = LOWORD(event.wParam) == SB_LINEDOWN;
        int i = m_iCurSel + (down ? 1 : -1);
        // Wheel steps past either end are ignored, so scrolling up with no selection does nothing.
        if (i >= 0 && i < GetCount()) SelectItem(i);
        return;
    }
    case UIEVENT_MOUSEENTER:
        if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    // The item* attributes fill m_ListInfo, which GetListInfo exposes. "dropbox" is accepted
    // without effect and does not reach the base class.
    if (n == L"textpadding") SetTextPadding(ParseRect(v));
    else if (n == L"normalimage") SetNormalImage(v);
    else if (n == L"hotimage") SetHotImage(v);
    else if (n == L"pushedimage") SetPushedImage(v);
    else if (n == L"disabledimage") SetDisabledImage(v);
    else if (n == L"dropbox") {}
    else if (n == L"dropboxsize") SetDropBoxSize(ParseSize(v));
    else if (n == L"itemfont") m_ListInfo.nFont = ParseInt(v);
    else if (n == L"itemtextcolor") m_ListInfo.dwTextColor = ParseColor(v);
    else if (n == L"itemselectedbkcolor") m_ListInfo.dwSelectedBkColor = ParseColor(v);
    else if (n == L"itemhotbkcolor") m_ListInfo.dwHotBkColor = ParseColor(v);
    else if (n == L"itemtextpadding") m_ListInfo.rcTextPadding = ParseRect(v);
    else if (n == L"selectedid") {
        int i = ParseInt(v);
        // Checked against the current count, so this attribute has an effect only once the items
        // have been added.
        if (i >= 0 && i < GetCount()) SelectItem(i);
    } else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Only the face: the items are painted by the drop-down.
    CControlUI::DoPaint(hDC, rcPaint);
}

// Picks one image in the order disabled, pushed, hot. If none applies or drawing fails, the normal
// image is tried, and after that the arrow.
void CComboUI::PaintStatusImage(HDC hDC) {
    bool drawn = false;
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) drawn = DrawImage(hDC, m_sDisabledImage);
    else if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty()) drawn = DrawImage(hDC, m_sPushedImage);
    else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty()) drawn = DrawImage(hDC, m_sHotImage);
    if (!drawn && !m_sNormalImage.IsEmpty()) drawn = DrawImage(hDC, m_sNormalImage);
    if (!drawn) {
        // A plain arrow at the right.
        int cx = m_rcItem.right - 10, cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        // Four one-pixel rows, each two pixels narrower, form the arrow. For cx = 100 and cy = 50
        // the first row covers x 97 to 103 at y 49, and the last is the single pixel at x 100, y
        // 52.
        for (int i = 0; i < 4; ++i) {
            RECT r = {cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i};
            RECT t = {};
            if (::IntersectRect(&t, &r, &m_rcPaint)) CRenderEngine::DrawColor(hDC, t, 0xFF505050);
        }
    }
}

void CComboUI::PaintText(HDC hDC) {
    CControlUI* c = GetItemAt(m_iCurSel);
    if (!c) return;
    // The default right padding of 20 ends the text before the arrow, whose left edge is 13 pixels
    // from the right side.
    RECT rc = {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
               m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    ClipScope clip(hDC, m_rcPaint);
    DWORD color = IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor;
    CRenderEngine::DrawText(hDC, m_pManager, rc, c->GetText(), color, m_ListInfo.nFont, DT_SINGLELINE | DT_VCENTER);
}

} // namespace DuiLib
