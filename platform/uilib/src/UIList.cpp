/*
 * Provides a single-selection list, its label and container elements, and a multi-column list that
 * can delay filling rows until they come into view. In the first, the list holds the selected
 * index and shared styling, while each element keeps its index, a selected flag and a pointer to
 * the list. A click sends itemclick, then the element selects itself through the list, which
 * clears the previous element, scrolls and sends itemselect. Elements paint with colours, images
 * and font read from their owner. The multi-column list lays out row tables that scrolling,
 * painting and hit tests rely on.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

static IListItemUI* AsListItem(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

// With a manager the message goes through SendNotify, which calls the sender's OnNotify and then
// the registered notifiers. Without one, only the control's own OnNotify runs, so a control
// outside a managed window still reports clicks and selection.
static void NotifyOrDelegates(CControlUI* c, CPaintManagerUI* pm, LPCTSTR type, WPARAM w = 0, LPARAM l = 0) {
    if (pm) {
        pm->SendNotify(c, type, w, l);
        return;
    }
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = c;
    msg.wParam = w;
    msg.lParam = l;
    c->OnNotify(&msg);
}

// ------------------------------------------------------------------ list
CListUI::CListUI() : m_iCurSel(-1) {}

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }
UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

// Each branch casts to the exact type its name stands for before the pointer becomes void, because
// a class with several bases can have a different address for each of them. The receiver must cast
// back to that same type, as AsListItem and OwnerOf do.
LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"List") == 0) return static_cast<CListUI*>(this);
    if (pstrName && wcscmp(pstrName, L"IList") == 0) return static_cast<IListOwnerUI*>(this);
    if (pstrName && wcscmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}

// Rewrites the stored index of the elements from iIndex to the end so that it matches their
// position; selection and the alternate background depend on it. Children that are not list items
// are skipped but still use up a position: for item, other, item the stored indexes are 0 and 2.
void CListUI::ReindexFrom(int iIndex) {
    for (int i = std::max(0, iIndex); i < GetCount(); ++i) {
        IListItemUI* li = AsListItem(GetItemAt(i));
        if (li) li->SetIndex(i);
    }
}

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// The position is asked for after the insertion, so renumbering starts where the control really
// landed. The selection follows its element: with index 2 selected, an insertion at 1 moves it to
// 3, while one at 3 leaves it at 2.
bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
    int idx = GetItemIndex(pControl);
    IListItemUI* li = AsListItem(pControl);
    if (li) li->SetOwner(this);
    ReindexFrom(idx);
    if (m_iCurSel >= 0 && idx <= m_iCurSel) ++m_iCurSel;
    return true;
}

bool CListUI::Remove(CControlUI* pControl) {
    int idx = GetItemIndex(pControl);
    if (idx < 0) return false;
    return RemoveAt(idx);
}

// The selection is corrected while the indexes still describe the old order. Removing the selected
// element drops the selection without sending itemselect. Removing an earlier one shifts it down:
// with 4 selected, removing 1 gives 3. The elements behind the gap are then renumbered.
bool CListUI::RemoveAt(int iIndex) {
    if (!GetItemAt(iIndex)) return false;
    if (iIndex == m_iCurSel) m_iCurSel = -1;
    else if (iIndex < m_iCurSel) --m_iCurSel;
    if (!CVerticalLayoutUI::RemoveAt(iIndex)) return false;
    ReindexFrom(iIndex);
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

int CListUI::GetItemIndex(CControlUI* pControl) const { return CVerticalLayoutUI::GetItemIndex(pControl); }

// Moves a child while keeping the same element selected. The selected control is remembered by
// pointer, because the move can shift its index either way, and its new index is looked up after
// the move.
bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = GetItemIndex(pControl);
    if (old < 0) return false;
    CControlUI* sel = GetItemAt(m_iCurSel);
    if (!CVerticalLayoutUI::SetItemIndex(pControl, iIndex)) return false;
    ReindexFrom(0);
    if (sel) m_iCurSel = GetItemIndex(sel);
    return true;
}

int CListUI::GetCurSel() const { return m_iCurSel; }

// Clears the old selection, checks the target, then stores the index and tells the element. An
// index that is already current returns true at once. A target that is negative, no list item,
// hidden or disabled gives false, and the old selection has been cleared by then.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    if (m_iCurSel >= 0) {
        IListItemUI* li = AsListItem(GetItemAt(m_iCurSel));
        m_iCurSel = -1;
        if (li) li->Select(false);
    }
    if (iIndex < 0) return false;
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* li = AsListItem(c);
    if (!c || !li || !c->IsVisible() || !c->IsEnabled()) return false;
    // Stored before Select(true), because the element sets its flag and then calls SelectItem with
    // the same index. That inner call finds the index equal and returns, so the recursion ends and
    // itemselect goes out once.
    m_iCurSel = iIndex;
    li->Select(true);
    EnsureVisible(iIndex);
    if (bTakeFocus) c->SetFocus();
    // wParam is the new index and lParam the previous one, -1 if nothing was selected. It is sent
    // last, when flag, scroll position and focus are already in place for the handler.
    NotifyOrDelegates(this, m_pManager, L"itemselect", (WPARAM)m_iCurSel, (LPARAM)old);
    return true;
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }

// Scrolls by the smallest distance that brings the element in. An element with its bottom at 330
// in an area ending at 300 adds 30 to the scroll position; one that sticks out 12 above the top
// subtracts 12. An element already inside, or a list without a visible scroll bar, changes
// nothing.
void CListUI::EnsureVisible(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c || !m_pVerticalScrollBar || !m_pVerticalScrollBar->IsVisible()) return;
    RECT rcItem = c->GetPos();
    RECT rcList = ContentRect(m_rcItem, m_rcInset);
    SIZE sz = GetScrollPos();
    if (rcItem.top < rcList.top) sz.cy -= rcList.top - rcItem.top;
    else if (rcItem.bottom > rcList.bottom) sz.cy += rcItem.bottom - rcList.bottom;
    else return;
    SetScrollPos(sz);
}

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KEYDOWN && IsKeyboardEnabled()) {
        switch (event.chKey) {
        // With nothing selected the index is -1, so Up and Down both lead to 0. At either end the
        // clamped index equals the current one and SelectItem returns at once. In an empty list
        // Down gives min(-1, 0) = -1, which also changes nothing.
        case VK_UP: SelectItem(std::max(0, m_iCurSel - 1), true); return;
        case VK_DOWN: SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true); return;
        case VK_HOME: SelectItem(0, true); return;
        case VK_END: SelectItem(GetCount() - 1, true); return;
        case VK_RETURN:
            if (m_iCurSel >= 0 && GetItemAt(m_iCurSel)) GetItemAt(m_iCurSel)->Activate();
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"itemfont") m_ListInfo.nFont = ParseInt(v);
    else if (n == L"itemalign") {
        // DT_LEFT is 0 in GDI, so left alignment has no bit of its own and means that neither
        // DT_CENTER nor DT_RIGHT is set. That is why the last branch only clears bits, and why any
        // other value counts as left.
        if (wcscmp(v, L"center") == 0) m_ListInfo.uTextStyle = (m_ListInfo.uTextStyle & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
        else if (wcscmp(v, L"right") == 0) m_ListInfo.uTextStyle = (m_ListInfo.uTextStyle & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
        else m_ListInfo.uTextStyle &= ~(DT_CENTER | DT_RIGHT);
    } else if (n == L"itemtextpadding") m_ListInfo.rcTextPadding = ParseRect(v);
    else if (n == L"itemtextcolor") m_ListInfo.dwTextColor = ParseColor(v);
    else if (n == L"itembkcolor") m_ListInfo.dwBkColor = ParseColor(v);
    else if (n == L"itembkimage") m_ListInfo.sBkImage = v;
    else if (n == L"itemaltbk") m_ListInfo.bAlternateBk = ParseBool(v);
    else if (n == L"itemselectedtextcolor") m_ListInfo.dwSelectedTextColor = ParseColor(v);
    else if (n == L"itemselectedbkcolor") m_ListInfo.dwSelectedBkColor = ParseColor(v);
    else if (n == L"itemselectedimage") m_ListInfo.sSelectedImage = v;
    else if (n == L"itemhottextcolor") m_ListInfo.dwHotTextColor = ParseColor(v);
    else if (n == L"itemhotbkcolor") m_ListInfo.dwHotBkColor = ParseColor(v);
    else if (n == L"itemhotimage") m_ListInfo.sHotImage = v;
    else if (n == L"itemdisabledtextcolor") m_ListInfo.dwDisabledTextColor = ParseColor(v);
    else if (n == L"itemdisabledbkcolor") m_ListInfo.dwDisabledBkColor = ParseColor(v);
    else if (n == L"itemlinecolor") m_ListInfo.dwLineColor = ParseColor(v);
    else if (n == L"itemshowhtml") m_ListInfo.bShowHtml = ParseBool(v);
    else if (n == L"header") { /* lists here have no header */ }
    else CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListUI::EstimateSize(SIZE szAvailable) { return CVerticalLayoutUI::EstimateSize(szAvailable); }

// Invalidating the list is enough to show the new value, since the elements hold no copy of the
// style and read it from the owner when they paint. The setters below work the same way.
void CListUI::SetItemFont(int index) { m_ListInfo.nFont = index; Invalidate(); }
void CListUI::SetItemTextStyle(UINT u) { m_ListInfo.uTextStyle = u; Invalidate(); }
void CListUI::SetItemTextPadding(RECT rc) { m_ListInfo.rcTextPadding = rc; Invalidate(); }
void CListUI::SetItemTextColor(DWORD c) { m_ListInfo.dwTextColor = c; Invalidate(); }
void CListUI::SetItemBkColor(DWORD c) { m_ListInfo.dwBkColor = c; Invalidate(); }
void CListUI::SetSelectedItemTextColor(DWORD c) { m_ListInfo.dwSelectedTextColor = c; Invalidate(); }
void CListUI::SetSelectedItemBkColor(DWORD c) { m_ListInfo.dwSelectedBkColor = c; Invalidate(); }
void CListUI::SetHotItemTextColor(DWORD c) { m_ListInfo.dwHotTextColor = c; Invalidate(); }
void CListUI::SetHotItemBkColor(DWORD c) { m_ListInfo.dwHotBkColor = c; Invalidate(); }
void CListUI::SetDisabledItemTextColor(DWORD c) { m_ListInfo.dwDisabledTextColor = c; Invalidate(); }
void CListUI::SetItemShowHtml(bool b) { m_ListInfo.bShowHtml = b; Invalidate(); }
bool CListUI::IsItemShowHtml() { return m_ListInfo.bShowHtml; }

// ------------------------------------------------------------------ shared element behaviour
static void PaintElementBk(HDC hDC, CPaintManagerUI* pm, IListOwnerUI* owner, const RECT& rcItem, const RECT& rcPaint,
                           UINT state, bool selected, bool enabled, int index) {
    if (!owner) return;
    TListInfoUI* info = owner->GetListInfo();
    DWORD bk = 0;
    CDuiString img;
    // The first match wins, in the order disabled, selected, hot, normal, so a selected element
    // under the mouse keeps its selected look. PaintElementText uses the same order, which keeps
    // text and background in step. Colour 0 or an empty image means that this part is not drawn.
    if (!enabled) { bk = info->dwDisabledBkColor; img = info->sDisabledImage; }
    else if (selected) { bk = info->dwSelectedBkColor; img = info->sSelectedImage; }
    else if (state & UISTATE_HOT) { bk = info->dwHotBkColor; img = info->sHotImage; }
    else {
        // With alternate backgrounds on, odd indexes get no fill: 0, 2 and 4 are coloured, 1 and 3
        // are not. The image is used for both.
        bk = (info->bAlternateBk && index % 2 == 1) ? 0 : info->dwBkColor;
        img = info->sBkImage;
    }
    RECT r = {};
    if (!::IntersectRect(&r, &rcItem, &rcPaint)) return;
    if (bk) CRenderEngine::DrawColor(hDC, r, bk);
    if (!img.IsEmpty()) CRenderEngine::DrawImageString(hDC, pm, rcItem, rcPaint, img);
    if (info->dwLineColor) {
        // The separator is the last pixel row of the element: with a bottom of 30 it covers y 29
        // to 30. It comes after colour and image so that neither hides it.
        RECT line = {rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom};
        RECT l2 = {};
        if (::IntersectRect(&l2, &line, &rcPaint)) CRenderEngine::DrawColor(hDC, l2, info->dwLineColor);
    }
}

static void PaintElementText(HDC hDC, CPaintManagerUI* pm, IListOwnerUI* owner, const RECT& rcItem, LPCTSTR text,
                             UINT state, bool selected, bool enabled) {
    if (!owner || !text || !*text) return;
    TListInfoUI* info = owner->GetListInfo();
    DWORD color = info->dwTextColor;
    if (!enabled) color = info->dwDisabledTextColor;
    else if (selected) color = info->dwSelectedTextColor;
    else if (state & UISTATE_HOT) color = info->dwHotTextColor;
    RECT rc = {rcItem.left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
               rcItem.right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    if (info->bShowHtml) CRenderEngine::DrawHtmlText(hDC, pm, rc, text, color, info->nFont, DT_SINGLELINE | info->uTextStyle);
    else CRenderEngine::DrawText(hDC, pm, rc, text, color, info->nFont, DT_SINGLELINE | info->uTextStyle);
}

// Shared by the two element kinds (they have different bases).
static IListOwnerUI* OwnerOf(CControlUI* pOwner) {
    return pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

// Sets the element's flag and, when selecting, asks the owner to make it the list's selection. The
// flag changes before the owner is called, because the owner calls Select again; that call finds
// the flag equal and returns. A disabled element returns false with nothing changed.
static bool SelectElement(CControlUI* self, bool& selected, IListOwnerUI* owner, int index, bool bSelect) {
    if (!self->IsEnabled()) return false;
    if (bSelect == selected) return true;
    selected = bSelect;
    if (bSelect && owner) owner->SelectItem(index);
    self->Invalidate();
    return true;
}

// Runs after a visibility change. The flag is cleared first, so when SelectItem(-1) makes the list
// call Select(false) on this element, the call finds nothing left to do.
static void DeselectHidden(CControlUI* self, bool& selected, IListOwnerUI* owner) {
    if (self->IsVisible() || !selected) return;
    selected = false;
    if (owner) owner->SelectItem(-1);
}

// ------------------------------------------------------------------ list element
CListElementUI::CListElementUI() : m_iIndex(-1), m_bSelected(false), m_uButtonState(0), m_pOwner(nullptr) {}

LPCTSTR CListElementUI::GetClass() const { return L"ListElementUI"; }
UINT CListElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
    if (pstrName && wcscmp(pstrName, L"ListElement") == 0) return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

// The outcome is read back through IsEnabled() instead of relying on the argument. A disabled
// element drops its mouse state, which would otherwise show again as soon as it is enabled.
void CListElementUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

int CListElementUI::GetIndex() const { return m_iIndex; }
void CListElementUI::SetIndex(int i) { m_iIndex = i; }
IListOwnerUI* CListElementUI::GetOwner() { return m_pOwner; }

void CListElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }

void CListElementUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    DeselectHidden(this, m_bSelected, m_pOwner);
}

bool CListElementUI::IsSelected() const { return m_bSelected; }

bool CListElementUI::Select(bool bSelect) { return SelectElement(this, m_bSelected, m_pOwner, m_iIndex, bSelect); }

bool CListElementUI::IsExpanded() const { return false; }
bool CListElementUI::Expand(bool) { return false; }
void CListElementUI::Invalidate() { CControlUI::Invalidate(); }

bool CListElementUI::Activate() {
    if (!CControlUI::Activate()) return false;
    NotifyOrDelegates(this, m_pManager, L"itemactivate");
    return true;
}

// Uses double-click and Return itself and hands the rest to the list, which is how arrow keys
// pressed on an element reach the list's selection code. The base class is used when no owner is
// set.
void CListElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK) {
        if (IsEnabled()) Activate();
        return;
    }
    if (event.Type == UIEVENT_KEYDOWN && IsEnabled() && event.chKey == VK_RETURN) {
        Activate();
        return;
    }
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
}

void CListElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && wcscmp(pstrName, L"selected") == 0) Select(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CListElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
    PaintElementBk(hDC, m_pManager, m_pOwner, rcItem, m_rcPaint, m_uButtonState, m_bSelected, IsEnabled(), m_iIndex);
}

// ------------------------------------------------------------------ label element
CListLabelElementUI::CListLabelElementUI() {}
LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"ListLabelElement") == 0) return static_cast<CListLabelElementUI*>(this);
    return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    // With its mouse input off, the element lets the list have everything strictly between the two
    // mouse markers, so the list can still react to it.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner) m_pOwner->DoEvent(event);
        else CListElementUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled()) {
            // itemclick goes out before the selection changes, so a handler still finds the
            // previous selection in the list. The right button selects as well.
            NotifyOrDelegates(this, m_pManager, L"itemclick");
            Select();
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        if (m_uButtonState & UISTATE_HOT) { m_uButtonState &= ~UISTATE_HOT; Invalidate(); }
        return;
    default:
        break;
    }
    CListElementUI::DoEvent(event);
}

// A fixed height wins and is returned as it is. Otherwise the height comes from the list's item
// font plus 8, so a font 16 high gives 24. Without a manager, an owner or font information it
// stays at 22.
SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy > 0) return m_cxyFixed;
    int h = 22;
    if (m_pManager && m_pOwner) {
        TFontInfo* fi = m_pManager->GetFontInfo(m_pOwner->GetListInfo()->nFont);
        if (fi) h = fi->tm.tmHeight + 8;
    }
    (void)szAvailable;
    return SIZE{m_cxyFixed.cx, h};
}

// The visible part is stored in m_rcPaint first, because DrawItemBk and DrawItemText read it. The
// list's state background goes below the element's own colour and image, which cover it where they
// are set; text and border follow on top.
void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    DrawItemBk(hDC, m_rcItem);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    DrawItemText(hDC, m_rcItem);
    PaintBorder(hDC);
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    ClipScope clip(hDC, m_rcPaint);
    PaintElementText(hDC, m_pManager, m_pOwner, rcItem, m_sText, m_uButtonState, m_bSelected, IsEnabled());
}

// ------------------------------------------------------------------ container element
CListContainerElementUI::CListContainerElementUI() : m_iIndex(-1), m_bSelected(false), m_uButtonState(0), m_pOwner(nullptr) {}

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }
UINT CListContainerElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

// This class has the container as its base and not CListElementUI, so it must answer ListItem
// itself; without that the list would not number it, give it an owner or select it.
LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
    if (pstrName && wcscmp(pstrName, L"ListContainerElement") == 0) return static_cast<CListContainerElementUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int i) { m_iIndex = i; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }

void CListContainerElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }

void CListContainerElementUI::SetVisible(bool bVisible) {
    CContainerUI::SetVisible(bVisible);
    DeselectHidden(this, m_bSelected, m_pOwner);
}

void CListContainerElementUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

bool CListContainerElementUI::IsSelected() const { return m_bSelected; }

bool CListContainerElementUI::Select(bool bSelect) { return SelectElement(this, m_bSelected, m_pOwner, m_iIndex, bSelect); }

bool CListContainerElementUI::IsExpanded() const { return false; }
bool CListContainerElementUI::Expand(bool) { return false; }
void CListContainerElementUI::Invalidate() { CContainerUI::Invalidate(); }

bool CListContainerElementUI::Activate() {
    if (!CContainerUI::Activate()) return false;
    NotifyOrDelegates(this, m_pManager, L"itemactivate");
    return true;
}

// Differs from the label element in keeping a pushed bit between press and release, and in sending
// unused events and the wheel straight to the owner. The container's own handling therefore runs
// only while no owner is set.
void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner) m_pOwner->DoEvent(event);
        else CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) Activate();
        return;
    case UIEVENT_KEYDOWN:
        if (IsEnabled() && event.chKey == VK_RETURN) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED;
            // "itemclick" first, then the selection (the list sends "itemselect").
            NotifyOrDelegates(this, m_pManager, L"itemclick");
            Select();
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
        return;
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        if (m_uButtonState & UISTATE_HOT) { m_uButtonState &= ~UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (m_pOwner) { m_pOwner->DoEvent(event); return; }
        break;
    default:
        break;
    }
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CContainerUI::DoEvent(event);
}

void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && wcscmp(pstrName, L"selected") == 0) Select(ParseBool(pstrValue));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

// Background and text come before the base call, because that call paints the container's content,
// which has to lie on top of them.
void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    CContainerUI::DoPaint(hDC, rcPaint);
}

void CListContainerElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (m_sText.IsEmpty()) return;
    ClipScope clip(hDC, m_rcPaint);
    PaintElementText(hDC, m_pManager, m_pOwner, rcItem, m_sText, m_uButtonState, m_bSelected, IsEnabled());
}

void CListContainerElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
    PaintElementBk(hDC, m_pManager, m_pOwner, rcItem, m_rcPaint, m_uButtonState, m_bSelected, IsEnabled(), m_iIndex);
}

// ------------------------------------------------------------------ desk list
DeskListUI::DeskListUI()
    : m_bVirtual(false), m_nColumns(1), m_nDefaultRowHeight(30), m_rcContent{0, 0, 0, 0}, m_colWidth(0), m_iFirstRow(0),
      m_iLastRow(-1) {}

LPCTSTR DeskListUI::GetClass() const { return L"DeskListUI"; }

LPVOID DeskListUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"DeskList") == 0) return static_cast<DeskListUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

// Values below 1 become 1, which protects the division by m_nColumns in SetPos. An unchanged value
// asks for no new layout.
void DeskListUI::SetFixedColumns(int nColumns) {
    if (nColumns < 1) nColumns = 1;
    if (m_nColumns == nColumns) return;
    m_nColumns = nColumns;
    NeedUpdate();
}

int DeskListUI::GetFixedColumns() const { return m_nColumns; }

// Takes effect for controls added from now on, since AddAt is where the flag is read. Items
// already in the list stay waiting or made as they were.
void DeskListUI::SetVirtual(bool bVirtual) { m_bVirtual = bVirtual; }
bool DeskListUI::IsVirtual() const { return m_bVirtual; }

// A control counts as made when it is not in the waiting set, so this is also true for one that
// does not belong to the list. MakeRow checks membership for that case.
bool DeskListUI::IsRowMade(CControlUI* pControl) const { return m_waiting.count(pControl) == 0; }

bool DeskListUI::MakeRow(CControlUI* pControl) {
    auto it = m_waiting.find(pControl);
    if (it == m_waiting.end()) return GetItemIndex(pControl) >= 0;
    // Out of the set first: a handler that asks for its own row again gets it as made.
    m_waiting.erase(it);
    OnMakeRow(pControl);
    return true;
}

bool DeskListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_bVirtual) m_waiting.insert(pControl);
    return true;
}

bool DeskListUI::RemoveAt(int iIndex) {
    // Fetched before the removal, since afterwards the index names another item. From then on the
    // pointer serves only as a key into the waiting set and is not dereferenced, because the
    // control may be gone.
    CControlUI* c = GetItemAt(iIndex);
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    m_waiting.erase(c);
    return true;
}

void DeskListUI::RemoveAll() {
    CContainerUI::RemoveAll();
    m_waiting.clear();
}

// The items of the rows given that still wait are made. Making one fills it with controls,
// which marks the list and its parents for a new layout; the rows about to be placed are placed
// by the caller, so only the parents' pass follows (this list keeps its layout).
bool DeskListUI::MakeRows(int firstRow, int lastRow) {
    if (m_waiting.empty()) return false;
    // Restored at the end. If the mark left by filling the rows stayed, SetScrollPos, DoPaint and
    // FindControl would give up the row tables and take the base class path.
    const bool updateNeeded = m_bUpdateNeeded;
    bool made = false;
    for (int r = std::max(0, firstRow); r <= lastRow && r < (int)m_rowFirst.size(); ++r) {
        // A row reaches up to the first item of the next one, and the last row up to the end of
        // the list. Row starts 0, 3 and 6 with 8 items give the ranges 0-2, 3-5 and 6-7.
        int end = (r + 1 < (int)m_rowFirst.size()) ? m_rowFirst[(size_t)r + 1] : m_items.GetSize();
        for (int i = m_rowFirst[(size_t)r]; i < end; ++i) {
            CControlUI* c = GetItemAt(i);
            // MakeRow stands left of the ||, so it still runs for the remaining items once made is
            // true.
            if (!IsRowMade(c)) made = MakeRow(c) || made;
        }
    }
    m_bUpdateNeeded = updateNeeded;
    return made;
}

static int ScrollY(CScrollBarUI* sb) { return (sb && sb->IsVisible()) ? sb->GetScrollPos() : 0; }

// Finds the rows in view by binary search over their tops. With tops 0, 30, 60 and 90, scroll
// position 35 and a view 50 high, the search stops at 60, so first is 1; the view ends at 85, so
// last is 2. Without rows the result is 0 and -1, an empty range.
void DeskListUI::VisibleRows(int& first, int& last) const {
    first = 0;
    last = -1;
    if (m_rowTops.empty()) return;
    int y0 = ScrollY(m_pVerticalScrollBar);
    int y1 = y0 + (m_rcContent.bottom - m_rcContent.top);
    // The last row starting at or above the view's top, then every row starting inside it.
    auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), y0);
    first = (int)(it - m_rowTops.begin()) - 1;
    if (first < 0) first = 0;
    last = first;
    while (last + 1 < (int)m_rowTops.size() && m_rowTops[(size_t)last + 1] < y1) ++last;
}

void DeskListUI::PositionRows(int firstRow, int lastRow) {
    int scrollY = ScrollY(m_pVerticalScrollBar);
    for (int r = std::max(0, firstRow); r <= lastRow && r < (int)m_rowTops.size(); ++r) {
        int col = 0;
        int end = (r + 1 < (int)m_rowFirst.size()) ? m_rowFirst[(size_t)r + 1] : m_items.GetSize();
        for (int i = m_rowFirst[(size_t)r]; i < end; ++i) {
            CControlUI* c = GetItemAt(i);
            // A hidden item takes no column, just as SetPos does not count it. The two must agree,
            // or the items of a row would run past its last column.
            if (!c->IsVisible()) continue;
            // With the content starting at 10, columns 100 wide and a padding of 5, the third
            // visible item of a row starts at 10 + 2 * 105 = 220.
            int left = m_rcContent.left + col * (m_colWidth + m_iChildPadding);
            int top = m_rcContent.top + m_rowTops[(size_t)r] - scrollY;
            c->SetPos(RECT{left, top, left + m_colWidth, top + m_rowHeights[(size_t)r]});
            ++col;
        }
    }
}

void DeskListUI::SetPos(RECT rc) {
    if (SameRect(rc, m_rcItem) && !m_bUpdateNeeded) return;
    CControlUI::SetPos(rc);
    rc = ContentRect(m_rcItem, m_rcInset);
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    m_rcContent = rc;
    int width = rc.right - rc.left;
    // The gaps come off before dividing: 320 wide with 3 columns and padding 10 gives (320 - 20) /
    // 3 = 100. If the gaps alone need more than the width, the result is 0 and not negative.
    m_colWidth = std::max(0, (int)((width - (m_nColumns - 1) * m_iChildPadding) / m_nColumns));
    m_rowTops.clear();
    m_rowHeights.clear();
    m_rowFirst.clear();
    int y = 0, col = 0, rowHeight = 0, rowStart = -1;
    // Ends the open row and moves y to the next top. The row is as high as its tallest visible
    // item, or the default height if none has a fixed one. With no open row it does nothing, so
    // the call after the loop only matters for an incomplete last row.
    auto closeRow = [&]() {
        if (rowStart < 0) return;
        if (rowHeight <= 0) rowHeight = m_nDefaultRowHeight;
        m_rowTops.push_back(y);
        m_rowHeights.push_back(rowHeight);
        m_rowFirst.push_back(rowStart);
        y += rowHeight + m_iChildPadding;
        rowHeight = 0;
        col = 0;
        rowStart = -1;
    };
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (rowStart < 0) rowStart = i;
        rowHeight = std::max(rowHeight, c->GetFixedHeight());
        if (++col == m_nColumns) closeRow();
    }
    closeRow();
    // Each row adds its padding, so the last one is taken off again: two rows of 30 with padding 5
    // leave y at 70 and need 65.
    int cyNeeded = y > 0 ? y - m_iChildPadding : 0;
    VisibleRows(m_iFirstRow, m_iLastRow);
    // Every row gets its place once per layout; scrolling then moves only what it shows. Rows
    // in view that wait are made in their places and laid out there.
    PositionRows(0, (int)m_rowTops.size() - 1);
    if (MakeRows(m_iFirstRow, m_iLastRow)) PositionRows(m_iFirstRow, m_iLastRow);
    // A bar that appears or goes lays the list out once more, making what it then shows.
    ProcessScrollBar(rc, 0, cyNeeded);
}

// Moves only the rows that were or become visible instead of laying out the whole list. That needs
// current row tables, so with a layout pending, no rows or no visible bar the base class does the
// work.
void DeskListUI::SetScrollPos(SIZE szPos) {
    if (!m_pVerticalScrollBar || !m_pVerticalScrollBar->IsVisible() || m_bUpdateNeeded || m_rowTops.empty()) {
        CContainerUI::SetScrollPos(szPos);
        return;
    }
    int old = m_pVerticalScrollBar->GetScrollPos();
    m_pVerticalScrollBar->SetScrollPos(szPos.cy);
    if (m_pVerticalScrollBar->GetScrollPos() == old) return;
    // Saved before VisibleRows overwrites them. The rows that leave must be moved too, or they
    // would keep a place inside the view.
    int oldFirst = m_iFirstRow, oldLast = m_iLastRow;
    VisibleRows(m_iFirstRow, m_iLastRow);
    PositionRows(oldFirst, oldLast);  // those leaving the view
    PositionRows(m_iFirstRow, m_iLastRow);
    // Made in their places, so what they fill is what is painted again, then laid out.
    if (MakeRows(m_iFirstRow, m_iLastRow)) PositionRows(m_iFirstRow, m_iLastRow);
    Invalidate();
}

// Draws only the items of the rows in view, so the cost of a paint does not grow with the length
// of the list. The base class takes over while the row tables are empty or outdated.
void DeskListUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp = {};
    if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    if (m_bUpdateNeeded || m_rowTops.empty()) {
        CContainerUI::DoPaint(hDC, rcPaint);
        return;
    }
    {
        ClipScope clip(hDC, rcTemp);
        CControlUI::DoPaint(hDC, rcPaint);
        RECT rcChildren = {};
        if (::IntersectRect(&rcChildren, &rcTemp, &m_rcContent)) {
            ClipScope clipChildren(hDC, rcChildren);
            int end = (m_iLastRow + 1 < (int)m_rowFirst.size()) ? m_rowFirst[(size_t)m_iLastRow + 1] : m_items.GetSize();
            for (int i = m_rowFirst.empty() ? 0 : m_rowFirst[(size_t)m_iFirstRow]; i < end; ++i) {
                CControlUI* c = GetItemAt(i);
                RECT r = {};
                if (!c || !c->IsVisible() || !::IntersectRect(&r, &rcChildren, &c->GetPos())) continue;
                c->DoPaint(hDC, rcChildren);
            }
        }
    }
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
}

void DeskListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && wcscmp(pstrName, L"columns") == 0) SetFixedColumns(ParseInt(pstrValue));
    else if (pstrName && wcscmp(pstrName, L"itemheight") == 0) m_nDefaultRowHeight = std::max(1, ParseInt(pstrValue));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

CControlUI* DeskListUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // Hit tests look only at the rows in view: rows out of view keep stale positions.
    if ((uFlags & UIFIND_HITTEST) == 0 || m_bUpdateNeeded || m_rowTops.empty())
        return CContainerUI::FindControl(Proc, pData, uFlags);
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if (!::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))) return nullptr;
    if (m_pVerticalScrollBar) {
        CControlUI* r = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
        if (r) return r;
    }
    if (m_bMouseChildEnabled && ::PtInRect(&m_rcContent, *static_cast<LPPOINT>(pData))) {
        int end = (m_iLastRow + 1 < (int)m_rowFirst.size()) ? m_rowFirst[(size_t)m_iLastRow + 1] : m_items.GetSize();
        // Runs backwards, so where items overlap the one painted last, and thus on top, is found
        // first.
        for (int i = std::min(end, m_items.GetSize()) - 1; i >= m_rowFirst[(size_t)m_iFirstRow]; --i) {
            CControlUI* r = GetItemAt(i)->FindControl(Proc, pData, uFlags);
            if (r) return r;
        }
    }
    return m_bMouseEnabled ? Proc(this, pData) : nullptr;
}

} // namespace DuiLib
