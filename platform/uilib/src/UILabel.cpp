/*
 * Implements four controls that build on one another: a text label, a label that sizes itself to
 * wrapped text, a push button and a selectable option. Attributes and setters fill in text style,
 * colours and image strings; the layout pass then asks for a size, and the paint methods pick a
 * face and a text colour from the current state. Mouse and keyboard events alter a shared set of
 * state bits in the button, and a completed press ends in Activate, which sends the notification.
 * The option adds its selected bit to the same set and works with the manager's group lists to
 * keep one choice per group. For text, derived classes choose a colour and leave the drawing to
 * the label.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

// ------------------------------------------------------------------ label
CLabelUI::CLabelUI()
    : m_dwTextColor(0), m_dwDisabledTextColor(0), m_iFont(-1), m_uTextStyle(DT_VCENTER | DT_SINGLELINE),
      m_rcTextPadding{0, 0, 0, 0}, m_bShowHtml(false), m_bAutoCalcWidth(false) {}

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }

// Answers to its own name and otherwise asks the base class, so an option is also found as
// "Button" and as "Label". The pointer comes back untyped, so the caller must cast it to the class
// that belongs to the name it asked for.
LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Label") == 0) return static_cast<CLabelUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetText(LPCTSTR pstrText) {
    // Always relaid: a text that changes width (" " then a long name) must move neighbours.
    m_sText = pstrText;
    Invalidate();
    NeedParentUpdate();
}

void CLabelUI::SetTextStyle(UINT u) { m_uTextStyle = u; Invalidate(); }
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD c) { m_dwTextColor = c; Invalidate(); }
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD c) { m_dwDisabledTextColor = c; Invalidate(); }
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) { m_iFont = index; Invalidate(); }
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) { m_rcTextPadding = rc; Invalidate(); }
bool CLabelUI::IsShowHtml() { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool b) { m_bShowHtml = b; Invalidate(); }

// Measures the text only when auto width is on and no fixed width is set; otherwise the fixed size
// stands. Only the width is computed: text 60 wide with left and right padding of 5 gives 70,
// while the height stays the fixed one.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    if (!m_bAutoCalcWidth || m_cxyFixed.cx > 0) return m_cxyFixed;
    const zq::MemoryDC dc(::CreateCompatibleDC(NULL));
    const HDC hdc = dc.get();
    // The rectangle is deliberately oversized, and DT_CALCRECT makes the draw call shrink it to
    // the text instead of painting. This is why a throwaway memory DC and a colour of 0 are enough
    // here.
    RECT rc = {0, 0, 9999, 9999};
    if (m_bShowHtml) CRenderEngine::DrawHtmlText(hdc, m_pManager, rc, m_sText, 0, m_iFont, DT_CALCRECT | DT_SINGLELINE);
    else CRenderEngine::DrawText(hdc, m_pManager, rc, m_sText, 0, m_iFont, DT_CALCRECT | DT_SINGLELINE);
    (void)szAvailable;
    return SIZE{rc.right - rc.left + m_rcTextPadding.left + m_rcTextPadding.right, m_cxyFixed.cy};
}

// Focus changes end here: the label records the flag without a repaint and without telling the
// base class. Other events go on to the base.
void CLabelUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) { m_bFocused = true; return; }
    if (event.Type == UIEVENT_KILLFOCUS) { m_bFocused = false; return; }
    CControlUI::DoEvent(event);
}

// Changes one axis of the alignment and leaves the other alone, so "align" and "valign" can share
// it and come in either order. DT_LEFT and DT_TOP are zero, so for those two it is the clearing of
// the opposite bits that does the work: DT_SINGLELINE | DT_VCENTER | DT_CENTER (0x25) with "left"
// becomes 0x24. An unknown word returns the style unchanged.
static UINT AlignFlags(LPCTSTR v, UINT style) {
    if (wcscmp(v, L"left") == 0) { style &= ~(DT_CENTER | DT_RIGHT); style |= DT_LEFT; }
    else if (wcscmp(v, L"center") == 0) { style &= ~(DT_LEFT | DT_RIGHT); style |= DT_CENTER; }
    else if (wcscmp(v, L"right") == 0) { style &= ~(DT_LEFT | DT_CENTER); style |= DT_RIGHT; }
    else if (wcscmp(v, L"top") == 0) { style &= ~(DT_BOTTOM | DT_VCENTER); style |= DT_TOP; }
    else if (wcscmp(v, L"vcenter") == 0) { style &= ~(DT_TOP | DT_BOTTOM); style |= DT_VCENTER; }
    else if (wcscmp(v, L"bottom") == 0) { style &= ~(DT_TOP | DT_VCENTER); style |= DT_BOTTOM; }
    return style;
}

// Null names and values are read as empty strings for the comparisons, but an unmatched attribute
// is passed to the base with the original pointers.
void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"align" || n == L"valign") m_uTextStyle = AlignFlags(v, m_uTextStyle);
    else if (n == L"endellipsis") {
        if (ParseBool(v)) m_uTextStyle |= DT_END_ELLIPSIS; else m_uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (n == L"wordbreak" || n == L"multiline") {
        // Single line and word break are kept as opposites: turning one on here takes the other
        // off, so the style never leaves this branch with both.
        if (ParseBool(v)) { m_uTextStyle &= ~DT_SINGLELINE; m_uTextStyle |= DT_WORDBREAK; }
        else { m_uTextStyle |= DT_SINGLELINE; m_uTextStyle &= ~DT_WORDBREAK; }
    } else if (n == L"font") SetFont(ParseInt(v));
    else if (n == L"textcolor") SetTextColor(ParseColor(v));
    else if (n == L"disabledtextcolor") SetDisabledTextColor(ParseColor(v));
    else if (n == L"textpadding") SetTextPadding(ParseRect(v));
    else if (n == L"showhtml") SetShowHtml(ParseBool(v));
    else if (n == L"autocalcwidth") m_bAutoCalcWidth = ParseBool(v);
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

// Zero stands for "not set" in the colour fields, so a colour value of exactly 0 cannot be chosen
// explicitly; it gives the default.
static DWORD OrDefault(DWORD c, DWORD def) { return c ? c : def; }

// Draws the text in the item rectangle less its padding. The colour is the control's own if set,
// then the manager's default, then a constant when there is no manager, with a separate chain for
// the disabled state. Derived classes rely on m_dwTextColor being read here at paint time.
void CLabelUI::PaintText(HDC hDC) {
    if (m_sText.IsEmpty()) return;
    DWORD color = IsEnabled() ? OrDefault(m_dwTextColor, m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000)
                              : OrDefault(m_dwDisabledTextColor, m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    RECT rc = {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
               m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    // The clip object must stay a named local: it lives until the function returns and so covers
    // whichever draw call runs below.
    ClipScope clip(hDC, m_rcPaint);
    if (m_bShowHtml) CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
    else CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
}

// ------------------------------------------------------------------ text
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }
LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }
LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Text") == 0) return static_cast<CTextUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

// A fixed height or an empty text gives the fixed size unmeasured. Otherwise the wrapped height is
// measured at the fixed width, or at the offered width if none is fixed. With 200 offered and side
// paddings of 10, text wraps at 180; a measured height of 48 plus 4 above and 4 below returns 56.
// The returned width remains the fixed one, even when that is 0.
SIZE CTextUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy > 0 || m_sText.IsEmpty()) return m_cxyFixed;
    // Height follows the wrapped text when no height is fixed.
    int w = m_cxyFixed.cx > 0 ? m_cxyFixed.cx : szAvailable.cx;
    RECT rc = {0, 0, w - m_rcTextPadding.left - m_rcTextPadding.right, 9999};
    const zq::MemoryDC dc(::CreateCompatibleDC(NULL));
    const HDC hdc = dc.get();
    // Measuring needs wrapping whatever the control's own style says, so the single-line bit and
    // the vertical placement bits are removed for this call only; m_uTextStyle itself is not
    // changed.
    UINT style = (m_uTextStyle & ~(DT_SINGLELINE | DT_VCENTER | DT_BOTTOM)) | DT_WORDBREAK | DT_CALCRECT;
    if (m_bShowHtml) CRenderEngine::DrawHtmlText(hdc, m_pManager, rc, m_sText, 0, m_iFont, style);
    else CRenderEngine::DrawText(hdc, m_pManager, rc, m_sText, 0, m_iFont, style);
    return SIZE{m_cxyFixed.cx, rc.bottom - rc.top + m_rcTextPadding.top + m_rcTextPadding.bottom};
}

// ------------------------------------------------------------------ button
CButtonUI::CButtonUI()
    : m_uButtonState(0), m_dwHotTextColor(0), m_dwPushedTextColor(0), m_dwFocusedTextColor(0), m_dwHotBkColor(0) {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Button") == 0) return static_cast<CButtonUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Common end point for mouse and keyboard presses. The base class may refuse, in which case no
// notification goes out. Without a manager the message is handed straight to this control's own
// OnNotify, with only type and sender filled in here.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, L"click");
    else {
        TNotifyUI msg;
        msg.sType = L"click";
        msg.pSender = this;
        OnNotify(&msg);
    }
    return true;
}

// Disabling wipes hot, pushed and captured together. A button disabled in the middle of a press
// therefore finds no captured bit when the mouse is released, and no click follows.
void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

// Same two routes as in Activate, for the notifications other than "click": through the manager if
// there is one, else directly to the control's OnNotify.
static void NotifyFrom(CControlUI* c, CPaintManagerUI* pm, LPCTSTR type) {
    if (pm) {
        pm->SendNotify(c, type);
        return;
    }
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = c;
    c->OnNotify(&msg);
}

// Turns events into state bits and notifications. Captured means a press began on this button and
// has not yet ended; pushed means the pointer is over it during that press. Cases that return have
// consumed the event, while those that break let the label and its bases handle it.
void CButtonUI::DoEvent(TEventUI& event) {
    // Both bounds are exclusive markers, so only the mouse events between them are diverted. A
    // button that ignores the mouse passes them to its parent, which can then react as if the
    // button were not there.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CLabelUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        m_bFocused = event.Type == UIEVENT_SETFOCUS;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        // Keys activate on key-down and never set the pushed bit, so there is no matching key-up
        // to wait for.
        if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    // A double-click counts as another press: it sets the same bits, so the release that follows
    // gives a "click" in addition to the "dbclick" sent here.
    case UIEVENT_DBLCLICK:
        if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
            if (event.Type == UIEVENT_DBLCLICK) NotifyFrom(this, m_pManager, L"dbclick");
        }
        return;
    case UIEVENT_MOUSEMOVE:
        // During a press the button follows the pointer: dragging out lifts it, dragging back
        // pushes it again. Captured stays set throughout, so the press is still open when the
        // pointer returns.
        if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
            if (::PtInRect(&m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
            else m_uButtonState &= ~UISTATE_PUSHED;
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
            // The position is tested and the bits are cleared before Activate, so a click handler
            // sees the button already released. A release outside ends the press without a click.
            bool inside = ::PtInRect(&m_rcItem, event.ptMouse) != FALSE;
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (inside) Activate();
        }
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed()) {
            NotifyFrom(this, m_pManager, L"menu");
            return;
        }
        break;
    case UIEVENT_MOUSEENTER:
        // The hot look is reserved for enabled buttons, but the notification is sent either way,
        // so a disabled button still reports the pointer arriving.
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        NotifyFrom(this, m_pManager, L"mouseenter");
        return;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
        }
        NotifyFrom(this, m_pManager, L"mouseleave");
        return;
    case UIEVENT_SETCURSOR:
        ::SetCursor(::LoadCursor(NULL, IDC_HAND));
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

LPCTSTR CButtonUI::GetNormalImage() { return m_sNormalImage; }
void CButtonUI::SetNormalImage(LPCTSTR s) { m_sNormalImage = s; Invalidate(); }
LPCTSTR CButtonUI::GetHotImage() { return m_sHotImage; }
void CButtonUI::SetHotImage(LPCTSTR s) { m_sHotImage = s; Invalidate(); }
LPCTSTR CButtonUI::GetPushedImage() { return m_sPushedImage; }
void CButtonUI::SetPushedImage(LPCTSTR s) { m_sPushedImage = s; Invalidate(); }
LPCTSTR CButtonUI::GetFocusedImage() { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(LPCTSTR s) { m_sFocusedImage = s; Invalidate(); }
LPCTSTR CButtonUI::GetDisabledImage() { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(LPCTSTR s) { m_sDisabledImage = s; Invalidate(); }
LPCTSTR CButtonUI::GetForeImage() { return m_sForeImage; }
void CButtonUI::SetForeImage(LPCTSTR s) { m_sForeImage = s; Invalidate(); }

// The image string of frame i of a strip.
static CDuiString StripImage(LPCTSTR file, int width, int height, int i) {
    // Builds an image string that selects one frame as its source area. If the frame rectangle is
    // 19,0,38,17 and the file is a.png, the result is file='a.png' source='19,0,38,17'.
    RECT r = CRenderEngine::StripFrame(width, height, i);
    CDuiString s;
    s.Format(L"file='%s' source='%d,%d,%d,%d'", file, (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    return s;
}

// Frame order in the strip is fixed: 0 normal, 1 hot, 2 pushed, 3 disabled. The focused image is
// not part of a strip and keeps its value. An empty file name, a width under 4 (less than one
// pixel per frame) or a height of 0 or less leaves the current images in place.
void CButtonUI::SetStateImage(LPCTSTR pStrPart, LPCTSTR pStrFile, int width, int height) {
    if (pStrPart && *pStrPart) return;  // a plain button has no named parts
    if (!pStrFile || !*pStrFile || width < 4 || height <= 0) return;
    SetNormalImage(StripImage(pStrFile, width, height, 0));
    SetHotImage(StripImage(pStrFile, width, height, 1));
    SetPushedImage(StripImage(pStrFile, width, height, 2));
    SetDisabledImage(StripImage(pStrFile, width, height, 3));
}

void CButtonUI::SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }
void CButtonUI::SetHotBkColor(DWORD c) { m_dwHotBkColor = c; }
DWORD CButtonUI::GetHotBkColor() const { return m_dwHotBkColor; }

SIZE CButtonUI::EstimateSize(SIZE szAvailable) { return CLabelUI::EstimateSize(szAvailable); }

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"normalimage") SetNormalImage(v);
    else if (n == L"hotimage") SetHotImage(v);
    else if (n == L"pushedimage") SetPushedImage(v);
    else if (n == L"focusedimage") SetFocusedImage(v);
    else if (n == L"disabledimage") SetDisabledImage(v);
    else if (n == L"foreimage") SetForeImage(v);
    else if (n == L"hotforeimage") m_sHotForeImage = v;
    else if (n == L"pushedforeimage") m_sPushedForeImage = v;
    else if (n == L"hotbkcolor") SetHotBkColor(ParseColor(v));
    else if (n == L"hottextcolor") SetHotTextColor(ParseColor(v));
    else if (n == L"pushedtextcolor") SetPushedTextColor(ParseColor(v));
    else if (n == L"focusedtextcolor") SetFocusedTextColor(ParseColor(v));
    else if (n == L"stateimage") {
        // stateimage="file.png 76,17": a four-frame strip.
        std::wstring s(v);
        // The last space separates the file from the size, so a path may contain spaces: "my
        // file.png 76,17" splits at index 11 into "my file.png" and "76,17". A non-empty value
        // with no space is ignored.
        size_t sp = s.rfind(L' ');
        if (s.empty()) {  // no strip: plain face
            m_sNormalImage.Empty();
            m_sHotImage.Empty();
            m_sPushedImage.Empty();
            m_sDisabledImage.Empty();
            Invalidate();
        } else if (sp != std::wstring::npos) {
            SIZE sz = ParseSize(s.c_str() + sp + 1);
            SetStateImage(L"", s.substr(0, sp).c_str(), sz.cx, sz.cy);
        }
    } else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Lends a state colour to the label's painter by swapping m_dwTextColor for the call and restoring
// it afterwards. Pushed wins over hot, and hot over focused; a state whose colour is 0 is passed
// over for the next one. The field is written directly because SetTextColor would request a
// repaint from inside painting. A disabled button is unaffected, since the label then reads the
// disabled colour.
void CButtonUI::PaintText(HDC hDC) {
    if (m_sText.IsEmpty()) return;
    DWORD saved = m_dwTextColor;
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) m_dwTextColor = m_dwPushedTextColor;
    else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) m_dwTextColor = m_dwHotTextColor;
    else if (m_bFocused && m_dwFocusedTextColor) m_dwTextColor = m_dwFocusedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
}

// Paints one face and then one foreground image. Each face is a candidate that counts only if its
// string is set and DrawImage succeeds; otherwise the next is tried, so a pushed button without a
// pushed image can show its hot, focused or normal one.
void CButtonUI::PaintStatusImage(HDC hDC) {
    if (!IsEnabled()) {
        if (!m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) goto fore;
        if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
        goto fore;
    }
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty() && DrawImage(hDC, m_sPushedImage)) goto fore;
    if ((m_uButtonState & UISTATE_HOT) != 0) {
        // The fill comes before the hot image and does not replace it. If no hot image is drawn,
        // the focused or normal image goes on top of the colour instead.
        if (m_dwHotBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwHotBkColor);
        if (!m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) goto fore;
    }
    if (m_bFocused && !m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) goto fore;
    if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
fore:
    // Reached from each face branch, so the foreground is laid over whatever face was drawn. It
    // has its own fallback, from pushed to hot to plain, based on which strings are set and not on
    // which face was used.
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedForeImage.IsEmpty()) DrawImage(hDC, m_sPushedForeImage);
    else if ((m_uButtonState & UISTATE_HOT) && !m_sHotForeImage.IsEmpty()) DrawImage(hDC, m_sHotForeImage);
    else if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

// ------------------------------------------------------------------ option
COptionUI::COptionUI() : m_bSelected(false), m_bAutoCheck(true), m_dwSelectedBkColor(0), m_dwSelectedTextColor(0) {}

COptionUI::~COptionUI() {
    // The group list holds a plain pointer to this option, so it has to be taken out before the
    // object goes. A non-null m_pManager does not prove the manager still exists, hence the check
    // before it is called.
    if (!m_sGroupName.IsEmpty() && m_pManager && IsManagerAlive(m_pManager))
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"Option") == 0) return static_cast<COptionUI*>(this);
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CButtonUI::SetManager(pManager, pParent, bInit);
    // Covers a group name that was set before a manager was attached, when SetGroup could only
    // store it. The base call comes first so that the control is attached before it is registered.
    if (bInit && pManager && !m_sGroupName.IsEmpty()) pManager->AddOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    // Removal must use the old name, so it comes before the assignment. With no manager yet, only
    // the name is kept and SetManager registers it later. A null or empty name leaves the option
    // ungrouped.
    if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = pStrGroupName ? pStrGroupName : L"";
    if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
    Selected(m_bSelected, false);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    // Stops repeated notifications for an unchanged state, and also ends the recursion below:
    // group members that are already unselected return at once.
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    if (m_bSelected) m_uButtonState |= UISTATE_SELECTED;
    else m_uButtonState &= ~UISTATE_SELECTED;
    // Only selecting touches the group; deselecting an option does not pick another in its place.
    // With A selected and B being chosen, B's flag is set first, A is cleared and reports its
    // change, then B reports its own.
    if (m_pManager && !m_sGroupName.IsEmpty() && m_bSelected) {
        CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName);
        if (group) {
            // The members are copied out first because each nested call may send a notification,
            // and a handler that changes the group would otherwise shift the list under the index.
            std::vector<COptionUI*> others;
            for (int i = 0; i < group->GetSize(); ++i) {
                COptionUI* o = static_cast<COptionUI*>(group->GetAt(i));
                if (o != this) others.push_back(o);
            }
            for (COptionUI* o : others) o->Selected(false, bTriggerEvent);
        }
    }
    if (bTriggerEvent && m_pManager) m_pManager->SendNotify(this, L"selectchanged");
    Invalidate();
}

bool COptionUI::IsAutoCheck() const { return m_bAutoCheck; }
void COptionUI::SetAutoCheck(bool b) { m_bAutoCheck = b; }

bool COptionUI::Activate() {
    // Asked before the selection changes, so a refused activation leaves the state as it was. The
    // button's Activate at the end asks the base again before sending "click".
    if (!CControlUI::Activate()) return false;
    // Toggle (or, in a group, select) before "click", so handlers read the new state.
    if (m_bAutoCheck) {
        // In a group a click can only select, so clicking the chosen option keeps it chosen and
        // sends no "selectchanged". Outside a group each activation flips the state.
        if (!m_sGroupName.IsEmpty()) Selected(true);
        else Selected(!m_bSelected);
    }
    return CButtonUI::Activate();
}

// Goes past the button's version to the base class, because that one resets the state bits to 0
// and would lose the selected bit. Here hot, pushed and captured are dropped while selected
// survives.
void COptionUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

LPCTSTR COptionUI::GetSelectedImage() { return m_sSelectedImage; }
void COptionUI::SetSelectedImage(LPCTSTR s) { m_sSelectedImage = s; Invalidate(); }
LPCTSTR COptionUI::GetSelectedHotImage() { return m_sSelectedHotImage; }
void COptionUI::SetSelectedHotImage(LPCTSTR s) { m_sSelectedHotImage = s; Invalidate(); }
void COptionUI::SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }
DWORD COptionUI::GetSelectedTextColor() { return m_dwSelectedTextColor; }
void COptionUI::SetSelectedBkColor(DWORD c) { m_dwSelectedBkColor = c; }
DWORD COptionUI::GetSelectBkColor() { return m_dwSelectedBkColor; }

SIZE COptionUI::EstimateSize(SIZE szAvailable) { return CButtonUI::EstimateSize(szAvailable); }

// The "selected" attribute passes false for the event flag, so setting it from markup sends no
// "selectchanged", neither for this option nor for group members it clears.
void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"group") SetGroup(v);
    else if (n == L"selected") Selected(ParseBool(v), false);
    else if (n == L"selectedimage") SetSelectedImage(v);
    else if (n == L"selectedhotimage") SetSelectedHotImage(v);
    else if (n == L"selectedbkcolor") SetSelectedBkColor(ParseColor(v));
    else if (n == L"selectedtextcolor") SetSelectedTextColor(ParseColor(v));
    else if (n == L"autocheck") SetAutoCheck(ParseBool(v));
    else CButtonUI::SetAttribute(pstrName, pstrValue);
}

// A selected option tries its selected-hot image while hovered, then its selected image. When one
// is drawn, the method returns and the button's faces and foreground images are skipped. If
// neither is drawn, the button's painting runs over the selected background fill.
void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected) {
        if (m_dwSelectedBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
        if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty() && DrawImage(hDC, m_sSelectedHotImage))
            return;
        if (!m_sSelectedImage.IsEmpty() && DrawImage(hDC, m_sSelectedImage)) return;
    }
    CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
    if (m_bSelected && m_dwSelectedTextColor) {
        DWORD saved = m_dwTextColor;
        m_dwTextColor = m_dwSelectedTextColor;
        // Calls the label directly, since the button's version would let pushed, hot or focused
        // colours replace the selected one. Without a selected colour, the button's choice applies
        // to selected options too.
        CLabelUI::PaintText(hDC);
        m_dwTextColor = saved;
        return;
    }
    CButtonUI::PaintText(hDC);
}

} // namespace DuiLib
