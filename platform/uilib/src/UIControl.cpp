/*
 * Supplies what the controls have in common: geometry, visibility, markup attributes, default
 * event handling and painting. Setters store a value and then either invalidate the shown area,
 * when just the look changes, or ask the parent for a new layout, when size or place changes. Both
 * routes end at the paint manager, which may be absent while a tree is being built. Events enter
 * through Event, pass the OnEvent hook and climb the parent chain through DoEvent until a control
 * handles them. Painting starts in DoPaint, which leaves the clipped rectangle in m_rcPaint for
 * the Paint methods it calls.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

// Starts with a layout pending, so the first pass has to place the control. Zero colours and a
// zero border size stand for "not set": PaintBkColor and PaintBorder skip them. Size limits begin
// at 0 and 9999.
CControlUI::CControlUI()
    : m_pManager(nullptr), m_pParent(nullptr), m_bUpdateNeeded(true), m_bMenuUsed(false), m_rcItem{0, 0, 0, 0},
      m_rcPadding{0, 0, 0, 0}, m_cXY{0, 0}, m_cxyFixed{0, 0}, m_cxyMin{0, 0}, m_cxyMax{9999, 9999},
      m_bVisible(true), m_bInternVisible(true), m_bEnabled(true), m_bMouseEnabled(true), m_bMouseChildEnabled(true),
      m_bKeyboardEnabled(true), m_bFocused(false), m_bFloat(false), m_bSetPos(false),
      m_piFloatPercent{0, 0, 0, 0}, m_chShortcut(0), m_pTag(0), m_dwBackColor(0), m_dwBackColor2(0),
      m_dwBorderColor(0), m_dwFocusBorderColor(0), m_nBorderSize(0), m_cxyBorderRound{0, 0}, m_rcPaint{0, 0, 0, 0} {}

CControlUI::~CControlUI() {
    // Handlers run first, while the fields and the manager pointer are still valid. Derived parts
    // are already gone by now, so a virtual call made from a handler reaches the CControlUI
    // version.
    OnDestroy(this);
    // The manager can die before its controls, so the pointer is tested with IsManagerAlive before
    // it is dereferenced.
    if (m_pManager && IsManagerAlive(m_pManager)) m_pManager->ReapObjects(this);
}

CDuiString CControlUI::GetName() const { return m_sName; }

void CControlUI::SetName(LPCTSTR pstrName) {
    // A control the manager does not know yet just stores the name; SetManager adds it to the map
    // later.
    bool registered = m_pManager && IsManagerAlive(m_pManager) && m_pManager->IsValidControl(this);
    // Has to happen before m_sName changes: the manager receives just the control, so the old name
    // must still be readable from it.
    if (registered) m_pManager->RemoveNameFromMap(this);
    m_sName = pstrName;
    if (registered) m_pManager->AddNameToMap(this);
}

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
    // Derived classes test their own name first and fall back to this one, as CEditUI does through
    // CLabelUI. Unknown or null names give nullptr, which callers use to ask whether a feature
    // exists.
    if (pstrName && wcscmp(pstrName, L"Control") == 0) return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Detaching is done while m_pManager still points at the old manager. Passing the same manager
    // again skips this block, but the name is still added and Init still runs if asked for.
    if (m_pManager && m_pManager != pManager && IsManagerAlive(m_pManager)) {
        // Moving to another manager (or none): the old one forgets this control.
        m_pManager->RemoveNameFromMap(this);
        m_pManager->ReapObjects(this);
    }
    m_pManager = pManager;
    m_pParent = pParent;
    // A detached control stops here: its deferred attributes stay stored for the next manager, and
    // Init is not run.
    if (!pManager) return;
    if (!m_sDeferredClass.IsEmpty()) {
        // Built without a manager: the class defaults go first, then the element's own
        // attributes again so they keep precedence.
        CDuiString cls = m_sDeferredClass, own = m_sDeferredAttrs;
        // Emptied before the replay, so a later SetManager does not apply the same attributes
        // again over changes made in the meantime.
        m_sDeferredClass.Empty();
        m_sDeferredAttrs.Empty();
        // Without defaults for the class nothing is replayed, because the builder already applied
        // the element's own attributes. With them the replay matters: an element with width 80 and
        // a class default of 100 goes from 80 to 100 and back to 80.
        LPCTSTR defaults = pManager->GetDefaultAttributeList(cls);
        if (defaults) {
            ApplyAttributeList(defaults);
            for (auto& kv : UnpackAttributes(own)) SetAttribute(kv.first.c_str(), kv.second.c_str());
        }
    }
    // Comes after the replay, so the map receives the name the attributes settled on.
    pManager->AddNameToMap(this);
    // Runs last, so DoInit and OnInit handlers find the manager, parent, name and attributes in
    // place.
    if (bInit) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(LPCTSTR pstrText) {
    // Equal text costs neither a repaint nor a layout.
    if (m_sText == pstrText) return;
    m_sText = pstrText;
    Invalidate();
    // The text can change the size a derived control asks for, so a repaint alone is not enough.
    NeedParentUpdate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
// Like most look setters below, this compares first, so setting the same value repeatedly causes
// no painting.
void CControlUI::SetBkColor(DWORD c) { if (m_dwBackColor != c) { m_dwBackColor = c; Invalidate(); } }
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD c) { if (m_dwBackColor2 != c) { m_dwBackColor2 = c; Invalidate(); } }
LPCTSTR CControlUI::GetBkImage() { return m_sBkImage; }
void CControlUI::SetBkImage(LPCTSTR s) { if (m_sBkImage != s) { m_sBkImage = s; Invalidate(); } }
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD c) { if (m_dwBorderColor != c) { m_dwBorderColor = c; Invalidate(); } }
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD c) { m_dwFocusBorderColor = c; Invalidate(); }
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int n) { if (m_nBorderSize != n) { m_nBorderSize = n; Invalidate(); } }
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
void CControlUI::SetBorderRound(SIZE s) { m_cxyBorderRound = s; Invalidate(); }

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    RECT paint = m_rcPaint;
    // Outside a paint pass m_rcPaint may be empty; the whole control then serves as the paint
    // area.
    if (RectEmpty(paint)) paint = m_rcItem;
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, paint, pStrImage, pStrModify);
}

// Despite being const, this can run a full layout and move other controls. The returned reference
// is to the live member, so copy it if the old position is needed after a later SetPos.
const RECT& CControlUI::GetPos() const {
    // Positions are read from hidden windows too: lay out on demand.
    if (m_pManager && IsManagerAlive(m_pManager) && m_pManager->IsUpdateNeeded()) m_pManager->UpdateLayout();
    return m_rcItem;
}

void CControlUI::SetPos(RECT rc) {
    // Inverted rectangles collapse to zero size: left 10 with right 4 becomes right 10, so
    // GetWidth never sees a negative value from here.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    if (!SameRect(rc, m_rcItem)) {
        // The first call marks the area being left, the second the area being entered. Dropping
        // either one leaves stale pixels behind or the new place unpainted.
        Invalidate();
        m_rcItem = rc;
        Invalidate();
    }
    // Cleared even if the rectangle is unchanged, since being placed is what ends the pending
    // layout. NeedUpdate stops climbing at a marked ancestor, so a flag left set would hold back
    // later requests.
    m_bUpdateNeeded = false;
}

// Unlike GetPos, these four read m_rcItem as it stands and do not run a pending layout.
int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }
void CControlUI::SetPadding(RECT rc) { m_rcPadding = rc; NeedParentUpdate(); }
SIZE CControlUI::GetFixedXY() const { return m_cXY; }
// Giving a position this way also makes the control float. The "pos" attribute stores the position
// without doing so.
void CControlUI::SetFixedXY(SIZE sz) { m_cXY = sz; if (!m_bFloat) m_bFloat = true; NeedParentUpdate(); }
int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }
// Negative sizes are refused and the former value stays; the same holds for the height and for the
// minimum and maximum setters.
void CControlUI::SetFixedWidth(int cx) { if (cx < 0) return; m_cxyFixed.cx = cx; NeedParentUpdate(); }
int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }
void CControlUI::SetFixedHeight(int cy) { if (cy < 0) return; m_cxyFixed.cy = cy; NeedParentUpdate(); }
int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
void CControlUI::SetMinWidth(int cx) { if (cx < 0) return; m_cxyMin.cx = cx; NeedParentUpdate(); }
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) { if (cx < 0) return; m_cxyMax.cx = cx; NeedParentUpdate(); }
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) { if (cy < 0) return; m_cxyMin.cy = cy; NeedParentUpdate(); }
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) { if (cy < 0) return; m_cxyMax.cy = cy; NeedParentUpdate(); }
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool b) { if (m_bFloat != b) { m_bFloat = b; NeedParentUpdate(); } }

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR s) { m_sToolTip = s; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool b) { m_bMenuUsed = b; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR s) { m_sUserData = s; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR t) { m_pTag = t; }

// Two independent flags must both be set. Hiding through one leaves the other untouched, so the
// control's own setting survives a period of being hidden internally.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    // The effective state is taken before the change, so a switch masked by m_bInternVisible asks
    // for no layout: with that flag false, IsVisible is false both before and after.
    bool v = IsVisible();
    m_bVisible = bVisible;
    // A hidden control must not keep receiving keys, so the focus is given up here.
    if (m_bFocused && !bVisible && m_pManager) m_pManager->SetFocus(nullptr);
    if (IsVisible() != v) NeedParentUpdate();
}

// Requests neither layout nor repaint, unlike SetVisible; the caller that switches this flag has
// to arrange them.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool b) { if (m_bEnabled != b) { m_bEnabled = b; Invalidate(); } }
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool b) { m_bMouseEnabled = b; }
bool CControlUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CControlUI::SetMouseChildEnabled(bool b) { m_bMouseChildEnabled = b; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool b) { m_bKeyboardEnabled = b; }
bool CControlUI::IsFocused() const { return m_bFocused; }

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // Each flag in uFlags adds a condition, and a control that fails one is not shown to Proc.
    // What is found is decided by Proc's return value.
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    // With UIFIND_HITTEST, pData must point to a POINT in the same coordinates as m_rcItem.
    // PtInRect leaves out the right and bottom edges: for a control from 0 to 100, x = 100 misses.
    if ((uFlags & UIFIND_HITTEST) != 0 &&
        (!m_bMouseEnabled || !::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))))
        return nullptr;
    return Proc(this, pData);
}

// The part of the window this control shows now; empty when it shows none.
RECT CControlUI::ShownRect() const {
    // Clips the rectangle by each ancestor in turn: an item spanning 0 to 40 vertically in a
    // parent spanning 30 to 200 shows 30 to 40. The control's own visibility is not tested here,
    // so callers check it themselves.
    RECT rc = m_rcItem;
    for (CControlUI* p = m_pParent; p; p = p->m_pParent) {
        RECT r = {};
        if (!::IntersectRect(&r, &rc, &p->m_rcItem) || !p->IsVisible()) return RECT{0, 0, 0, 0};
        rc = r;
    }
    return rc;
}

void CControlUI::Invalidate() {
    // Attribute setters run before a manager or window exists, so this quietly does nothing then;
    // the first paint shows the values anyway.
    if (!IsVisible() || !m_pManager || !m_pManager->GetPaintWindow()) return;
    RECT rc = ShownRect();
    if (!::IsRectEmpty(&rc)) m_pManager->Invalidate(rc);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
    // Marked even while hidden: its layout is stale when it is shown again.
    m_bUpdateNeeded = true;
    // A hidden control takes no space on screen, so its ancestors are not disturbed; its own mark
    // stays for later.
    if (!IsVisible()) return;
    // Ends at the first ancestor already marked, which keeps repeated requests from many siblings
    // cheap.
    for (CControlUI* p = m_pParent; p && !p->m_bUpdateNeeded; p = p->m_pParent) p->m_bUpdateNeeded = true;
    if (!m_pManager) return;
    // Only the part of the window this control shows is painted again, besides what the layout
    // then moves (SetPos invalidates where a control leaves and where it lands). A control that
    // shows nothing (never laid out, or scrolled out of its parent's view) changes what its
    // nearest shown ancestor lays out; with none, the whole window.
    RECT rc = {0, 0, 0, 0};
    if (m_pManager->GetPaintWindow()) {
        for (const CControlUI* c = this; c && ::IsRectEmpty(&rc); c = c->m_pParent) rc = c->ShownRect();
    }
    m_pManager->NeedUpdate(rc);
}

void CControlUI::NeedParentUpdate() {
    // The parent is the one that places this control, so a change of size or padding is a layout
    // matter for the parent. A root has no parent and asks for itself.
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // The parent's NeedUpdate marks upwards from the parent and does not touch this control, so it
    // is marked here.
    m_bUpdateNeeded = true;
    // A shown parent has asked for its part above; otherwise the whole window, as ever.
    if (m_pManager && !(m_pParent ? m_pParent->IsVisible() : IsVisible())) m_pManager->NeedUpdate();
}

void CControlUI::Init() {
    // The control's own setup precedes the outside handlers, which can then rely on it.
    DoInit();
    OnInit(this);
}

void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) {
    // A handler that returns false swallows the event. Bubbling calls the parent's DoEvent
    // directly, so a parent's OnEvent hook does not see events that climbed up from a child.
    if (OnEvent(&event)) DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETCURSOR) {
        ::SetCursor(::LoadCursor(NULL, IDC_ARROW));
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
        return;
    }
    // Focus changes concern this control alone and end here; they do not climb to the parent.
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_TIMER) {
        if (m_pManager) m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
        return;
    }
    if (event.Type == UIEVENT_CONTEXTMENU) {
        // A control that has not opted in falls through to the bottom, so the nearest ancestor
        // with the menu flag answers.
        if (IsContextMenuUsed()) {
            if (m_pManager) m_pManager->SendNotify(this, L"menu", 0, 0);
            else {
                // With no manager to route it, the notification goes straight to this control's
                // own OnNotify handlers.
                TNotifyUI msg;
                msg.sType = L"menu";
                msg.pSender = this;
                msg.ptMouse = event.ptMouse;
                OnNotify(&msg);
            }
            return;
        }
    }
    // Whatever was not handled climbs one level; at the root it is dropped.
    if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    // Null becomes an empty string, so the branches below can read v freely: an empty shortcut
    // gives the terminator 0, and an empty tag parses as 0.
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"pos") {
        RECT rc = ParseRect(v);
        // Turns the rectangle into a size and an origin: left 10 and right 110 give width 100. A
        // negative extent is refused by the setter and leaves the former size.
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
        // Written directly, since SetFixedXY would also turn the control into a floating one.
        m_cXY = SIZE{rc.left, rc.top};
    } else if (n == L"padding") SetPadding(ParseRect(v));
    else if (n == L"bkcolor" || n == L"bkcolor1") SetBkColor(ParseColor(v));
    else if (n == L"bkcolor2") SetBkColor2(ParseColor(v));
    else if (n == L"bordercolor") SetBorderColor(ParseColor(v));
    else if (n == L"focusbordercolor") SetFocusBorderColor(ParseColor(v));
    else if (n == L"bordersize") SetBorderSize(ParseInt(v));
    else if (n == L"borderround") SetBorderRound(ParseSize(v));
    else if (n == L"bkimage") SetBkImage(v);
    else if (n == L"width") SetFixedWidth(ParseInt(v));
    else if (n == L"height") SetFixedHeight(ParseInt(v));
    else if (n == L"minwidth") SetMinWidth(ParseInt(v));
    else if (n == L"minheight") SetMinHeight(ParseInt(v));
    else if (n == L"maxwidth") SetMaxWidth(ParseInt(v));
    else if (n == L"maxheight") SetMaxHeight(ParseInt(v));
    else if (n == L"name") SetName(v);
    else if (n == L"text") SetText(v);
    else if (n == L"tooltip") SetToolTip(v);
    else if (n == L"userdata") SetUserData(v);
    else if (n == L"tag") SetTag((UINT_PTR)wcstoul(v, NULL, 10));
    else if (n == L"enabled") SetEnabled(ParseBool(v));
    else if (n == L"mouse") SetMouseEnabled(ParseBool(v));
    else if (n == L"mousechild") SetMouseChildEnabled(ParseBool(v));
    else if (n == L"keyboard") SetKeyboardEnabled(ParseBool(v));
    else if (n == L"visible") SetVisible(ParseBool(v));
    else if (n == L"float") SetFloat(ParseBool(v));
    else if (n == L"shortcut") SetShortcut(v[0]);
    else if (n == L"menu") SetContextMenuUsed(ParseBool(v));
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    // Goes through the virtual SetAttribute, so names added by derived classes work too. Pairs are
    // applied in list order, so a later one overrides an earlier one.
    for (auto& kv : ParseAttributeList(pstrList)) SetAttribute(kv.first.c_str(), kv.second.c_str());
    return this;
}

// Ignores the space on offer and reports the fixed size. Derived controls may treat 0 as "not
// fixed", as CEditUI does for its height.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Keeps just the part that needs painting: an item from 0 to 100 with a dirty area from 60 to
    // 200 paints 60 to 100. No overlap means no painting at all.
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    // The calls run from back to front, so each covers the one before and the border ends up on
    // top.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 != 0) {
        // The gradient is computed over the whole control and merely clipped. Drawing it over
        // m_rcPaint would restart the colours in each partial repaint. A plain fill has no such
        // problem and fills m_rcPaint directly.
        ClipScope clip(hDC, m_rcPaint);
        CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true, 16);
    } else {
        CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
    }
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.IsEmpty()) return;
    DrawImage(hDC, m_sBkImage);
}

// Empty hooks for derived controls; DoPaint calls them between the background and the border.
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    // The focus colour applies just while focused and when set; otherwise the normal border colour
    // is used.
    DWORD color = (m_bFocused && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (m_nBorderSize <= 0 || color == 0) return;
    // One positive radius is enough to choose the rounded form. Either shape is drawn at full size
    // under a clip, so partial repaints line up.
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        ClipScope clip(hDC, m_rcPaint);
        CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, m_nBorderSize, color);
    } else {
        ClipScope clip(hDC, m_rcPaint);
        CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, color);
    }
}

} // namespace DuiLib
