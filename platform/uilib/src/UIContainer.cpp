/*
 * Implements the container controls: a base that holds children and scroll bars, a vertical and a
 * horizontal layout, and a tab layout that shows one selected page. Adding, removing or changing
 * children calls NeedUpdate, and a later SetPos places the visible ones. The vertical and
 * horizontal layouts first measure their children, then position them shifted by the scroll
 * offset, and finally hand the size they needed to ProcessScrollBar, which shows or hides the bars
 * and may run SetPos once more. Painting and hit testing read the rectangles this leaves behind.
 * m_bUpdateNeeded ties it together: without it, SetPos with an unchanged rectangle returns at
 * once.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

CContainerUI::CContainerUI()
    : m_rcInset{0, 0, 0, 0}, m_iChildPadding(0), m_bAutoDestroy(true), m_bDelayedDestroy(true),
      m_bMouseChildEnabled_unused(true), m_bScrollProcess(false), m_pVerticalScrollBar(nullptr),
      m_pHorizontalScrollBar(nullptr) {}

// Virtual calls made from here resolve to the CContainerUI versions, because the derived part is
// already gone. A tab layout being destroyed therefore selects no new page and sends no tabselect
// as its pages go.
CContainerUI::~CContainerUI() {
    // With delayed destruction off, RemoveAt deletes owned children on the spot instead of queuing
    // them with the manager.
    m_bDelayedDestroy = false;
    // Nothing of a container going away is laid out or painted again: its removals must not
    // reach its parents, which may be gone already (a control whose destruction was delayed
    // outlives the tree it was taken from).
    m_bVisible = false;
    RemoveAll();
    // The bars go after RemoveAll, which still resets the vertical one.
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

// The result is an untyped pointer, so the caller must cast it back to exactly the type it asked
// for: the IContainerUI part may lie at another address than the CContainerUI object. Names not
// matched here go on to the base class.
LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (pstrName && wcscmp(pstrName, L"Container") == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int i) const { return static_cast<CControlUI*>(m_items.GetAt(i)); }

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

// Moves a child already in the list; a control that is not a child gives false. The index counts
// positions after the child has been taken out: with A, B, C, moving A to 2 leaves B, C and then
// inserts at 2, giving B, C, A. Negative indexes become 0 and ones past the end append.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = m_items.Find(pControl);
    if (old < 0) return false;
    if (iIndex < 0) iIndex = 0;
    m_items.Remove(old);
    if (iIndex > m_items.GetSize()) iIndex = m_items.GetSize();
    m_items.InsertAt(iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, m_items.GetSize()); }

// Refuses null and the container itself. An index outside 0 to the current count appends instead
// of failing, so callers that need the real position must look it up afterwards, as the tab layout
// does.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl || pControl == this) return false;
    if (iIndex < 0 || iIndex > m_items.GetSize()) iIndex = m_items.GetSize();
    // Without a manager only the parent link is set for now; SetManager passes the manager down to
    // the children once the container gets one.
    if (m_pManager) m_pManager->InitControls(pControl, this);
    else pControl->SetManager(nullptr, this, false);
    // A child added to a hidden container must count as hidden too, or it would be treated as
    // showing.
    pControl->SetInternVisible(IsVisible());
    m_items.InsertAt(iIndex, pControl);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl) {
    int i = m_items.Find(pControl);
    if (i < 0) return false;
    return RemoveAt(i);
}

// Taking the child out of the list comes before its destruction, so no walk over m_items can meet
// a control that is being deleted. What happens next depends on ownership: with m_bAutoDestroy the
// child is destroyed, otherwise it is only detached. A null item means a bad index and gives
// false.
bool CContainerUI::RemoveAt(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c) return false;
    m_items.Remove(iIndex);
    NeedUpdate();
    if (m_bAutoDestroy) {
        // The control may be dispatching a notification right now (a row's close button
        // removes its row): destroy it later.
        if (m_bDelayedDestroy && m_pManager && IsManagerAlive(m_pManager)) m_pManager->AddDelayedCleanup(c);
        else delete c;
    } else if (c->GetManager() == m_pManager && m_pManager && IsManagerAlive(m_pManager)) {
        // Not ours to delete (a borrowed control): it leaves this tree and this manager, so
        // nothing keeps pointing at either once they are gone.
        m_pManager->ReapObjects(c);
        c->SetManager(nullptr, nullptr, false);
    }
    return true;
}

// Removes from the end, so the remaining indexes do not shift. RemoveAt is virtual, so a derived
// class runs its own bookkeeping for each child. The vertical position returns to 0 so that new
// content starts at the top.
void CContainerUI::RemoveAll() {
    while (m_items.GetSize() > 0) RemoveAt(m_items.GetSize() - 1);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(0);
    NeedUpdate();
}

// Wheel events go to the vertical bar if it is visible and enabled; the horizontal bar gets them
// only when the vertical one cannot take them. Keys scroll only while the container itself has the
// focus and its vertical bar shows. Whatever is not used for scrolling reaches the base class.
void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled()) {
            switch (LOWORD(event.wParam)) {
            case SB_LINEUP: LineUp(); return;
            case SB_LINEDOWN: LineDown(); return;
            }
        }
        if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && m_pHorizontalScrollBar->IsEnabled()) {
            switch (LOWORD(event.wParam)) {
            case SB_LINEUP: LineLeft(); return;
            case SB_LINEDOWN: LineRight(); return;
            }
        }
    }
    if (event.Type == UIEVENT_KEYDOWN && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && IsFocused()) {
        switch (event.chKey) {
        case VK_DOWN: LineDown(); return;
        case VK_UP: LineUp(); return;
        case VK_NEXT: PageDown(); return;
        case VK_PRIOR: PageUp(); return;
        case VK_HOME: HomeUp(); return;
        case VK_END: EndDown(); return;
        }
    }
    CControlUI::DoEvent(event);
}

// Children receive what IsVisible() reports after the change, not bVisible itself, because the
// container's own setting need not be the whole answer. Child containers pass it further down
// through SetInternVisible.
void CContainerUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    CControlUI::SetVisible(bVisible);
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_items.IsEmpty()) return;
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

// The bars are not in m_items and so have to be switched along with the container explicitly.
void CContainerUI::SetMouseEnabled(bool bEnabled) {
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(bEnabled);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(bEnabled);
    CControlUI::SetMouseEnabled(bEnabled);
}

RECT CContainerUI::GetInset() const { return m_rcInset; }
void CContainerUI::SetInset(RECT rc) { m_rcInset = rc; NeedUpdate(); }
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
void CContainerUI::SetChildPadding(int i) { m_iChildPadding = i; NeedUpdate(); }
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool b) { m_bAutoDestroy = b; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool b) { m_bDelayedDestroy = b; }

// A non-null result ends the search in FindControl, so the first control with this name wins.
static CControlUI* CALLBACK FindNamed(CControlUI* p, LPVOID data) {
    return p->GetName() == static_cast<LPCTSTR>(data) ? p : nullptr;
}

// The search also covers the scroll bars and the container itself, so the result is not
// necessarily a child.
CControlUI* CContainerUI::FindSubControl(LPCTSTR name) {
    if (!name) return nullptr;
    return FindControl(FindNamed, (LPVOID)name, UIFIND_ALL);
}

// Shrinks a rectangle by its insets: item 0,0,100,50 with 5 on each side gives 5,5,95,45. Nothing
// is clamped, so insets larger than the item yield a right edge left of the left edge, and a
// negative size in the code that follows.
RECT detail::ContentRect(const RECT& item, const RECT& inset) {
    return RECT{item.left + inset.left, item.top + inset.top, item.right - inset.right, item.bottom - inset.bottom};
}

// Gives each non-floating child the whole content area, so children overlap instead of being lined
// up. The stacking layouts and the tab layout replace this method.
void CContainerUI::SetPos(RECT rc) {
    if (SameRect(rc, m_rcItem) && !m_bUpdateNeeded) return;
    CControlUI::SetPos(rc);
    if (m_items.IsEmpty()) return;
    // Insets are taken from m_rcItem, read after the base class has handled the new rectangle,
    // rather than from the argument.
    rc = ContentRect(m_rcItem, m_rcInset);
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        RECT r = {rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
        SIZE sz = c->EstimateSize(SIZE{r.right - r.left, r.bottom - r.top});
        // An estimate of 0 means "fill the space", and a larger estimate is cut to the space. With
        // 200 available, 80 gives a width of 80, while 0 and 250 both give 200.
        if (sz.cx > 0 && sz.cx < r.right - r.left) r.right = r.left + sz.cx;
        if (sz.cy > 0 && sz.cy < r.bottom - r.top) r.bottom = r.top + sz.cy;
        c->SetPos(r);
    }
}

// Floating children are placed relative to the container's outer rectangle; insets, scrolling and
// the other children do not affect them. A width or height of 0 stretches to the container's edge:
// in a container from 100 to 300, an offset of 20 with width 50 gives 120 to 170, and with width 0
// it gives 120 to 300.
void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    SIZE xy = c->GetFixedXY();
    SIZE sz = {c->GetFixedWidth(), c->GetFixedHeight()};
    RECT rc = {m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, 0, 0};
    rc.right = sz.cx > 0 ? rc.left + sz.cx : m_rcItem.right;
    rc.bottom = sz.cy > 0 ? rc.top + sz.cy : m_rcItem.bottom;
    c->SetPos(rc);
}

// Paints back to front: the container itself, ordinary children in list order, floating children,
// then the scroll bars. FindControl searches in the opposite order for top-first lookups, so a
// change to one order must be matched in the other, or clicks land on a control other than the one
// seen on top.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp = {};
    if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    {
        ClipScope clip(hDC, rcTemp);
        CControlUI::DoPaint(hDC, rcPaint);
        if (!m_items.IsEmpty()) {
            RECT rc = ContentRect(m_rcItem, m_rcInset);
            // The strips under visible bars are taken out of the children's clip area, so scrolled
            // content cannot be drawn there.
            if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
            if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
                rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
            RECT rcChildren = {};
            if (::IntersectRect(&rcChildren, &rcTemp, &rc)) {
                ClipScope clipChildren(hDC, rcChildren);
                for (int i = 0; i < m_items.GetSize(); ++i) {
                    CControlUI* c = GetItemAt(i);
                    if (!c->IsVisible() || c->IsFloat()) continue;
                    RECT r = {};
                    if (!::IntersectRect(&r, &rcChildren, &c->GetPos())) continue;
                    c->DoPaint(hDC, rcChildren);
                }
            }
            // Floating children get a second pass with the wider clip, since they may lie over the
            // insets and must cover the ordinary children.
            for (int i = 0; i < m_items.GetSize(); ++i) {
                CControlUI* c = GetItemAt(i);
                if (!c->IsVisible() || !c->IsFloat()) continue;
                RECT r = {};
                if (!::IntersectRect(&r, &rcTemp, &c->GetPos())) continue;
                c->DoPaint(hDC, rcTemp);
            }
        }
    }
    // The bars are painted outside the block that holds the clip objects and after all children.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    // The two scroll bar switches pass the present state of the other bar along, because
    // EnableScrollBar sets both and would otherwise delete the one not named.
    if (n == L"inset") SetInset(ParseRect(v));
    else if (n == L"mousechild") SetMouseChildEnabled(ParseBool(v));
    else if (n == L"vscrollbar") EnableScrollBar(ParseBool(v), m_pHorizontalScrollBar != nullptr);
    else if (n == L"hscrollbar") EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(v));
    else if (n == L"vscrollbarstyle") {
        // The bar must exist before the style can be applied, so naming a style also creates it.
        // The text is kept as well: StyleScrollBar applies it again after the manager's defaults,
        // which would otherwise override it if the manager arrives later.
        EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
        m_sVScrollStyle = v;
        m_pVerticalScrollBar->ApplyAttributeList(v);
    } else if (n == L"hscrollbarstyle") {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        m_sHScrollStyle = v;
        m_pHorizontalScrollBar->ApplyAttributeList(v);
    } else if (n == L"childpadding") SetChildPadding(ParseInt(v));
    else if (n == L"autodestroy") SetAutoDestroy(ParseBool(v));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

// Children and bars are given this container as parent, while pParent is meant for the container
// alone. Styling comes last because it needs m_pManager, which the base call has to set first.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
    StyleScrollBar(true);
    StyleScrollBar(false);
}

// Applies attributes from general to specific, so later ones win: the ScrollBar defaults, those
// for the direction, then the container's own style. It runs once per bar. Without a manager it
// returns before setting the flag, so a later SetManager can still do the work.
void CContainerUI::StyleScrollBar(bool vertical) {
    CScrollBarUI* bar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    bool& styled = vertical ? m_bVScrollStyled : m_bHScrollStyled;
    if (!bar || !m_pManager || styled) return;
    styled = true;
    const bool shown = bar->IsVisible();
    if (LPCTSTR all = m_pManager->GetDefaultAttributeList(L"ScrollBar")) bar->ApplyAttributeList(all);
    if (LPCTSTR own = m_pManager->GetDefaultAttributeList(vertical ? L"VScrollBar" : L"HScrollBar"))
        bar->ApplyAttributeList(own);
    const CDuiString& style = vertical ? m_sVScrollStyle : m_sHScrollStyle;
    if (!style.IsEmpty()) bar->ApplyAttributeList(style);
    bar->SetVisible(shown);   // shown or hidden by the container, not by its defaults
}

// Tries the scroll bars first, then the children, with the container itself either before or after
// the children depending on UIFIND_ME_FIRST. The first non-null result from Proc ends the search.
// With UIFIND_HITTEST, pData must point to a POINT, as it is read here directly and not just
// handed to Proc.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) != 0) {
        if (!::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))) return nullptr;
        // With mouse input to children switched off, the bars still react, and any other hit
        // belongs to the container.
        if (!m_bMouseChildEnabled) {
            CControlUI* r = nullptr;
            if (m_pVerticalScrollBar) r = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
            if (!r && m_pHorizontalScrollBar) r = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
            if (r) return r;
            return m_bMouseEnabled ? Proc(this, pData) : nullptr;
        }
    }
    CControlUI* r = nullptr;
    if (m_pVerticalScrollBar) r = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
    if (r) return r;
    if (m_pHorizontalScrollBar) r = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
    if (r) return r;
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        r = CControlUI::FindControl(Proc, pData, uFlags);
        if (r) return r;
    }
    if ((uFlags & UIFIND_TOP_FIRST) != 0) {
        // Floating and later children lie on top.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = m_items.GetSize() - 1; i >= 0; --i) {
                CControlUI* c = GetItemAt(i);
                // The first pass takes floating children only and the second the rest, each from
                // the last child to the first.
                if (c->IsFloat() != (pass == 0)) continue;
                if ((uFlags & UIFIND_HITTEST) != 0 && pass == 1) {
                    RECT rc = ContentRect(m_rcItem, m_rcInset);
                    // Ordinary children are clipped to the content area when painted, so a point
                    // in the insets must not hit one that was scrolled under them. Floating
                    // children are exempt.
                    if (!::PtInRect(&rc, *static_cast<LPPOINT>(pData))) break;
                }
                r = c->FindControl(Proc, pData, uFlags);
                if (r) return r;
            }
        }
    } else {
        for (int i = 0; i < m_items.GetSize(); ++i) {
            r = GetItemAt(i)->FindControl(Proc, pData, uFlags);
            if (r) return r;
        }
    }
    if ((uFlags & UIFIND_ME_FIRST) == 0) {
        // A container that ignores the mouse lets the point through to whatever lies behind it,
        // though its children were still tried above.
        if ((uFlags & UIFIND_HITTEST) != 0 && !m_bMouseEnabled) return nullptr;
        return Proc(this, pData);
    }
    return nullptr;
}

// A bar that is missing or hidden counts as position 0, so callers can do arithmetic without
// checking for bars.
SIZE CContainerUI::GetScrollPos() const {
    SIZE sz = {0, 0};
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollPos();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
    return sz;
}

SIZE CContainerUI::GetScrollRange() const {
    SIZE sz = {0, 0};
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollRange();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollRange();
    return sz;
}

// Positions are read back after setting them, and equal values end the call, so scrolling that
// moves nothing costs no layout or repaint. Bars that are missing or hidden ignore the request.
void CContainerUI::SetScrollPos(SIZE szPos) {
    SIZE old = GetScrollPos();
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->SetScrollPos(szPos.cy);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
    SIZE now = GetScrollPos();
    if (now.cx == old.cx && now.cy == old.cy) return;
    // Relayout this container at once, so the children's positions are right immediately.
    m_bUpdateNeeded = true;
    RECT rc = m_rcItem;
    // SetPos is virtual, so the derived layout runs. Its rectangle is unchanged here, and without
    // the flag set above it would return early.
    SetPos(rc);
    Invalidate();
}

// The step of 8 applies when there is no bar to ask.
static int LineSize(CScrollBarUI* sb) { return sb ? sb->GetLineSize() : 8; }

// The new position is not limited here: from 0 with a line size of 8 it asks for -8, and the
// outcome is whatever the bar then reports. The horizontal part passes through unchanged, as in
// the other vertical moves.
void CContainerUI::LineUp() {
    SIZE sz = GetScrollPos();
    sz.cy -= LineSize(m_pVerticalScrollBar);
    SetScrollPos(sz);
}
void CContainerUI::LineDown() {
    SIZE sz = GetScrollPos();
    sz.cy += LineSize(m_pVerticalScrollBar);
    SetScrollPos(sz);
}
void CContainerUI::PageUp() {
    SIZE sz = GetScrollPos();
    // One page is the height inside the insets: an item 120 high with insets of 10 and 10 scrolls
    // by 100. The minimum of 1 keeps the direction right when the insets use up the whole height.
    int h = m_rcItem.bottom - m_rcItem.top - m_rcInset.top - m_rcInset.bottom;
    sz.cy -= std::max(h, 1);
    SetScrollPos(sz);
}
void CContainerUI::PageDown() {
    SIZE sz = GetScrollPos();
    int h = m_rcItem.bottom - m_rcItem.top - m_rcInset.top - m_rcInset.bottom;
    sz.cy += std::max(h, 1);
    SetScrollPos(sz);
}
void CContainerUI::HomeUp() {
    SIZE sz = GetScrollPos();
    sz.cy = 0;
    SetScrollPos(sz);
}
void CContainerUI::EndDown() {
    // Lay out first: the range depends on the content added last.
    if (m_pManager) m_pManager->UpdateLayout();
    SIZE sz = GetScrollPos();
    sz.cy = GetScrollRange().cy;
    SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
    SIZE sz = GetScrollPos();
    sz.cx -= LineSize(m_pHorizontalScrollBar);
    SetScrollPos(sz);
}
void CContainerUI::LineRight() {
    SIZE sz = GetScrollPos();
    sz.cx += LineSize(m_pHorizontalScrollBar);
    SetScrollPos(sz);
}
// A horizontal page is the full item width, with the insets included, unlike the vertical page.
void CContainerUI::PageLeft() {
    SIZE sz = GetScrollPos();
    sz.cx -= std::max((int)(m_rcItem.right - m_rcItem.left), 1);
    SetScrollPos(sz);
}
void CContainerUI::PageRight() {
    SIZE sz = GetScrollPos();
    sz.cx += std::max((int)(m_rcItem.right - m_rcItem.left), 1);
    SetScrollPos(sz);
}
void CContainerUI::HomeLeft() {
    SIZE sz = GetScrollPos();
    sz.cx = 0;
    SetScrollPos(sz);
}
// Uses the range as the last layout left it.
void CContainerUI::EndRight() {
    SIZE sz = GetScrollPos();
    sz.cx = GetScrollRange().cx;
    SetScrollPos(sz);
}

// Brings both bars to the requested state; a bar already in that state is left as it is. New bars
// start hidden, and ProcessScrollBar shows them once the content needs more room.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    if (bEnableVertical && !m_pVerticalScrollBar) {
        m_pVerticalScrollBar = new CScrollBarUI;
        m_pVerticalScrollBar->SetOwner(this);
        m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
        // Hidden before styling, because StyleScrollBar restores whatever visibility it finds.
        m_pVerticalScrollBar->SetVisible(false);
        // The flag may still be set from an earlier bar that was deleted, and the new one would
        // then stay unstyled.
        m_bVScrollStyled = false;
        StyleScrollBar(true);
    } else if (!bEnableVertical && m_pVerticalScrollBar) {
        // The manager has to drop its references to the bar before it is deleted.
        if (m_pManager) m_pManager->ReapObjects(m_pVerticalScrollBar);
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    if (bEnableHorizontal && !m_pHorizontalScrollBar) {
        m_pHorizontalScrollBar = new CScrollBarUI;
        m_pHorizontalScrollBar->SetHorizontal(true);
        m_pHorizontalScrollBar->SetOwner(this);
        m_pHorizontalScrollBar->SetManager(m_pManager, nullptr, false);
        m_pHorizontalScrollBar->SetVisible(false);
        m_bHScrollStyled = false;
        StyleScrollBar(false);
    } else if (!bEnableHorizontal && m_pHorizontalScrollBar) {
        if (m_pManager) m_pManager->ReapObjects(m_pHorizontalScrollBar);
        delete m_pHorizontalScrollBar;
        m_pHorizontalScrollBar = nullptr;
    }
    NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

// Compares the size the children needed with the room they had and adjusts range, visibility and
// place of each bar. Layouts call it as their last step, because it may lay out the container
// again through SetPos.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
    // rc is the content rectangle without the scroll bars. A bar that appears or goes away
    // changes that rectangle: lay out once more (not recursively).
    auto relayout = [this]() {
        // While the extra layout runs, the nested ProcessScrollBar finds the flag set and skips
        // its own relayout. Otherwise, a bar whose appearance changes the need for itself could
        // switch on and off without end.
        if (m_bScrollProcess) return;
        m_bScrollProcess = true;
        m_bUpdateNeeded = true;
        SetPos(m_rcItem);
        m_bScrollProcess = false;
    };
    if (m_pVerticalScrollBar) {
        int h = rc.bottom - rc.top;
        if (cyRequired > h) {
            bool wasVisible = m_pVerticalScrollBar->IsVisible();
            int oldPos = m_pVerticalScrollBar->GetScrollPos();
            // The range is the part that does not fit: content of 500 in a height of 300 gives
            // 200.
            m_pVerticalScrollBar->SetScrollRange(cyRequired - h);
            if (!wasVisible) {
                m_pVerticalScrollBar->SetVisible(true);
                m_pVerticalScrollBar->SetScrollPos(0);
                // The children were measured without the bar's strip, so they are laid out again.
                // The bar is visible in that second pass and gets its rectangle there.
                relayout();
                return;
            }
            int w = m_pVerticalScrollBar->GetFixedWidth();
            // The layout has already taken the bar's width off rc.right, so the bar fills the
            // strip just outside rc.
            m_pVerticalScrollBar->SetPos(RECT{rc.right, rc.top, rc.right + w, rc.bottom});
            // Content that shrank pulled the position back: the children were placed with
            // the old one.
            if (m_pVerticalScrollBar->GetScrollPos() != oldPos) {
                relayout();
                return;
            }
        } else if (m_pVerticalScrollBar->IsVisible()) {
            // Range and position are cleared before hiding, so the following layout and any later
            // reappearance start from the top.
            m_pVerticalScrollBar->SetScrollRange(0);
            m_pVerticalScrollBar->SetScrollPos(0);
            m_pVerticalScrollBar->SetVisible(false);
            relayout();
            return;
        }
    }
    if (m_pHorizontalScrollBar) {
        int w = rc.right - rc.left;
        if (cxRequired > w) {
            bool wasVisible = m_pHorizontalScrollBar->IsVisible();
            int oldPos = m_pHorizontalScrollBar->GetScrollPos();
            m_pHorizontalScrollBar->SetScrollRange(cxRequired - w);
            if (!wasVisible) {
                m_pHorizontalScrollBar->SetVisible(true);
                m_pHorizontalScrollBar->SetScrollPos(0);
                relayout();
                return;
            }
            int h = m_pHorizontalScrollBar->GetFixedHeight();
            // As with the vertical bar, the strip below rc was reserved by the layout.
            m_pHorizontalScrollBar->SetPos(RECT{rc.left, rc.bottom, rc.right, rc.bottom + h});
            if (m_pHorizontalScrollBar->GetScrollPos() != oldPos) relayout();
        } else if (m_pHorizontalScrollBar->IsVisible()) {
            m_pHorizontalScrollBar->SetScrollRange(0);
            m_pHorizontalScrollBar->SetScrollPos(0);
            m_pHorizontalScrollBar->SetVisible(false);
            relayout();
        }
    }
}

// ------------------------------------------------------------------ vertical / horizontal
CVerticalLayoutUI::CVerticalLayoutUI() {}
LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Stacks children from top to bottom in two passes. The first adds up the fixed heights, paddings
// and gaps and counts the children with an estimated height of 0; the second shares the remaining
// height among those and places everything. Hidden children take no room, and floating ones are
// placed separately.
void CVerticalLayoutUI::SetPos(RECT rc) {
    if (SameRect(rc, m_rcItem) && !m_bUpdateNeeded) return;
    CControlUI::SetPos(rc);
    rc = ContentRect(m_rcItem, m_rcInset);
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    if (m_items.IsEmpty()) {
        // An empty layout still reports its need of 0, so bars left from earlier content
        // disappear.
        ProcessScrollBar(rc, 0, 0);
        return;
    }
    SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
    int n = m_items.GetSize();
    std::vector<SIZE> est((size_t)n);
    int nAdjustables = 0, cyFixed = 0, nEstimate = 0;
    for (int i = 0; i < n; ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        SIZE sz = c->EstimateSize(szAvailable);
        est[(size_t)i] = sz;
        RECT pad = c->GetPadding();
        if (sz.cy == 0) {
            ++nAdjustables;
        } else {
            // The limits are applied before summing, so the space left for stretching matches the
            // heights really used.
            sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
            est[(size_t)i].cy = sz.cy;
            cyFixed += sz.cy;
        }
        cyFixed += pad.top + pad.bottom;
        ++nEstimate;
    }
    if (nEstimate > 0) cyFixed += (nEstimate - 1) * m_iChildPadding;
    int cyExpand = 0, cyRemain = 0;
    if (nAdjustables > 0) {
        // Height 201, gap 5 and children of 40, 0 and 0 give 50 fixed and 151 to share: 75 each,
        // with the odd pixel going to the last one, so 75 and 76. If the fixed part is already too
        // large, both values are 0 and the stretching children fall back to their minimum height.
        cyExpand = std::max(0, (int)((szAvailable.cy - cyFixed) / nAdjustables));
        cyRemain = std::max(0, (int)(szAvailable.cy - cyFixed)) - cyExpand * nAdjustables;
    }
    int scrollY = (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) ? m_pVerticalScrollBar->GetScrollPos() : 0;
    int scrollX = (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) ? m_pHorizontalScrollBar->GetScrollPos() : 0;
    // Scrolling works by starting higher: at position 30, the first child begins 30 above the
    // content area.
    int iPosY = rc.top - scrollY;
    int cyNeeded = 0, cxNeeded = 0, adjusted = 0;
    for (int i = 0; i < n; ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        SIZE sz = est[(size_t)i];
        if (sz.cy == 0) {
            ++adjusted;
            sz.cy = cyExpand + (adjusted == nAdjustables ? cyRemain : 0);
            // A child held to its minimum or maximum here does not change the shares of the
            // others.
            sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        }
        int cxAvail = szAvailable.cx - pad.left - pad.right;
        if (sz.cx == 0) sz.cx = cxAvail;
        sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        // Without a horizontal bar the width is cut to the room available, even below the minimum
        // width. If a bar exists, hidden or not, the child may be wider, and that excess in
        // cxNeeded is what makes the bar appear.
        if (sz.cx > cxAvail && !(m_pHorizontalScrollBar)) sz.cx = cxAvail;
        RECT r = {rc.left + pad.left - scrollX, iPosY + pad.top, rc.left + pad.left - scrollX + sz.cx,
                  iPosY + pad.top + sz.cy};
        c->SetPos(r);
        iPosY += sz.cy + pad.top + pad.bottom + m_iChildPadding;
        // The need is summed again from final heights, since minimum heights can push stretching
        // children past the room that was shared out.
        cyNeeded += sz.cy + pad.top + pad.bottom;
        cxNeeded = std::max(cxNeeded, (int)(sz.cx + pad.left + pad.right));
    }
    if (nEstimate > 0) cyNeeded += (nEstimate - 1) * m_iChildPadding;
    ProcessScrollBar(rc, cxNeeded, cyNeeded);
}

CHorizontalLayoutUI::CHorizontalLayoutUI() {}
LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }
LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

// Works like the vertical layout turned sideways, with width shared among children whose estimated
// width is 0. Height is handled differently: children are cut to the available height and centred,
// so this layout does not ask for vertical scrolling.
void CHorizontalLayoutUI::SetPos(RECT rc) {
    if (SameRect(rc, m_rcItem) && !m_bUpdateNeeded) return;
    CControlUI::SetPos(rc);
    rc = ContentRect(m_rcItem, m_rcInset);
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    if (m_items.IsEmpty()) {
        ProcessScrollBar(rc, 0, 0);
        return;
    }
    SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
    int n = m_items.GetSize();
    std::vector<SIZE> est((size_t)n);
    int nAdjustables = 0, cxFixed = 0, nEstimate = 0;
    for (int i = 0; i < n; ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        SIZE sz = c->EstimateSize(szAvailable);
        RECT pad = c->GetPadding();
        if (sz.cx == 0) {
            ++nAdjustables;
        } else {
            sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
            cxFixed += sz.cx;
        }
        est[(size_t)i] = sz;
        cxFixed += pad.left + pad.right;
        ++nEstimate;
    }
    if (nEstimate > 0) cxFixed += (nEstimate - 1) * m_iChildPadding;
    int cxExpand = 0, cxRemain = 0;
    if (nAdjustables > 0) {
        // Width 101 without gaps and children of 30, 0 and 0 leave 71 to share: 35 and, with the
        // remainder, 36.
        cxExpand = std::max(0, (int)((szAvailable.cx - cxFixed) / nAdjustables));
        cxRemain = std::max(0, (int)(szAvailable.cx - cxFixed)) - cxExpand * nAdjustables;
    }
    int scrollX = (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) ? m_pHorizontalScrollBar->GetScrollPos() : 0;
    int iPosX = rc.left - scrollX;
    int cxNeeded = 0, adjusted = 0;
    for (int i = 0; i < n; ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        SIZE sz = est[(size_t)i];
        if (sz.cx == 0) {
            ++adjusted;
            sz.cx = cxExpand + (adjusted == nAdjustables ? cxRemain : 0);
            sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        }
        int cyAvail = szAvailable.cy - pad.top - pad.bottom;
        if (sz.cy == 0) sz.cy = cyAvail;
        sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        // Applied after the minimum height, so the available height wins over it.
        if (sz.cy > cyAvail) sz.cy = cyAvail;
        // Fixed-height children are centred vertically.
        int top = rc.top + pad.top + (cyAvail - sz.cy) / 2;
        // With 40 available, a child 20 high starts 10 below the padded top.
        RECT r = {iPosX + pad.left, top, iPosX + pad.left + sz.cx, top + sz.cy};
        c->SetPos(r);
        iPosX += sz.cx + pad.left + pad.right + m_iChildPadding;
        cxNeeded += sz.cx + pad.left + pad.right;
    }
    if (nEstimate > 0) cxNeeded += (nEstimate - 1) * m_iChildPadding;
    // The vertical need is passed as 0, because no child is higher than the room it was given.
    ProcessScrollBar(rc, cxNeeded, 0);
}

// ------------------------------------------------------------------ tab layout
CTabLayoutUI::CTabLayoutUI() : m_iCurSel(-1), m_rcLastNotified{0, 0, 0, 0}, m_iPendingSel(-1) {}
LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }
LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, m_items.GetSize()); }

// Keeps exactly one page selected as pages arrive, and sets m_iCurSel directly, so no tabselect is
// sent from here. The real index is looked up after insertion because the base class may have
// turned iIndex into an append.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    int idx = GetItemIndex(pControl);
    if (m_iPendingSel >= 0) {
        // The skin named the selected page before its pages.
        if (idx == m_iPendingSel) {
            m_iPendingSel = -1;
            m_iCurSel = idx;
            // All pages are set, not just the new one, because a page selected before the pending
            // choice was named may still be showing. With 2 pending, pages 0 and 1 are added
            // hidden, and adding page 2 shows it.
            for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == idx);
        } else {
            pControl->SetVisible(false);
        }
        return true;
    }
    if (m_iCurSel < 0) {
        m_iCurSel = idx;
        pControl->SetVisible(true);
    } else {
        // Inserting at or before the selected page moves that page up by one: with 1 selected, an
        // insert at 0 makes it 2, and the same page stays shown.
        if (idx <= m_iCurSel) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
    int idx = GetItemIndex(pControl);
    return idx >= 0 && RemoveAt(idx);
}

// Whether the page was selected is noted before the base call, since the indexes shift once it is
// gone.
bool CTabLayoutUI::RemoveAt(int idx) {
    if (!GetItemAt(idx)) return false;
    bool wasSel = idx == m_iCurSel;
    if (!CContainerUI::RemoveAt(idx)) return false;
    // Removing the selected page selects the one that moves into its place, or the new last one:
    // with three pages and 2 removed, page 1 is chosen. m_iCurSel is set to -1 first, or
    // SelectItem could take the index for the current one and do nothing; tabselect then reports
    // -1 as the old page. Removing an earlier page just lowers the index.
    if (GetCount() == 0) m_iCurSel = -1;
    else if (wasSel) { m_iCurSel = -1; SelectItem(std::min(idx, GetCount() - 1)); }
    else if (idx < m_iCurSel) --m_iCurSel;
    return true;
}

// The selection is cleared first, so RemoveAt does not see a selected page and does not select a
// neighbour, with a notification, for each page removed.
void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    m_iPendingSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

// Choosing the current page succeeds without a notification. Otherwise tabselect goes out after
// the index and visibility have changed, so handlers see the new state; wParam carries the new
// index and lParam the old one.
bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
    NeedParentUpdate();
    if (m_pManager) m_pManager->SendNotify(this, L"tabselect", (WPARAM)m_iCurSel, (LPARAM)old);
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
    int i = GetItemIndex(pControl);
    return i >= 0 && SelectItem(i);
}

// Hidden pages are skipped, so a page is laid out only when it is shown. A visible page fills the
// content area unless its estimate is smaller, as in the base container.
void CTabLayoutUI::SetPos(RECT rc) {
    bool changed = !SameRect(rc, m_rcItem) || m_bUpdateNeeded;
    if (!changed) return;
    CControlUI::SetPos(rc);
    RECT in = ContentRect(m_rcItem, m_rcInset);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) { SetFloatPos(i); continue; }
        RECT pad = c->GetPadding();
        RECT r = {in.left + pad.left, in.top + pad.top, in.right - pad.right, in.bottom - pad.bottom};
        SIZE sz = c->EstimateSize(SIZE{r.right - r.left, r.bottom - r.top});
        if (sz.cx > 0 && sz.cx < r.right - r.left) r.right = r.left + sz.cx;
        if (sz.cy > 0 && sz.cy < r.bottom - r.top) r.bottom = r.top + sz.cy;
        c->SetPos(r);
    }
    // Others follow the tab's rectangle: tell them after this layout, and only on change.
    if (!SameRect(m_rcItem, m_rcLastNotified) && m_pManager) {
        m_rcLastNotified = m_rcItem;
        m_pManager->SendNotify(this, L"tabsetpos", 0, 0, true);
    }
}

// An index that has no page yet is stored for AddAt to act on. Negative values are ignored, but
// the attribute still counts as handled and does not reach the base class.
void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && wcscmp(pstrName, L"selectedid") == 0) {
        int i = ParseInt(pstrValue);
        if (i >= 0 && i < GetCount()) SelectItem(i);
        else if (i >= 0) m_iPendingSel = i;  // the pages come later in the skin
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

} // namespace DuiLib
