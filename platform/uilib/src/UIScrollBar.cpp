/*
 * Lays out, paints and drives a scroll bar that works either alone or for a container set as its
 * owner. SetPos derives the button and thumb rectangles from the item rectangle, the range and the
 * position; DoEvent tests the mouse against them and the paint methods draw into them, so a change
 * of range, position or button visibility runs SetPos again. With an owner, clicks and drags
 * become calls on that container; without one, they change the position held here. The state bits
 * that DoEvent sets for each part later select its image.
 */
#include "Internal.h"
#include <algorithm>

namespace DuiLib {
using namespace detail;

CScrollBarUI::CScrollBarUI()
    : m_bHorizontal(false), m_nRange(100), m_nScrollPos(0), m_nLineSize(30), m_pOwner(nullptr),
      m_ptLastMouse{0, 0}, m_nLastScrollPos(0), m_nLastScrollOffset(0), m_nScrollRepeatDelay(0),
      m_dwThumbColor(0xFFB0B0B0), m_bShowButton1(true), m_bShowButton2(true), m_rcButton1{0, 0, 0, 0},
      m_rcButton2{0, 0, 0, 0}, m_rcThumb{0, 0, 0, 0}, m_uButton1State(0), m_uButton2State(0), m_uThumbState(0) {
    // A new bar is vertical, so only its width gets the default thickness; SetHorizontal moves
    // that thickness to cy when the direction changes.
    m_cxyFixed.cx = DEFAULT_SCROLLBAR_SIZE;
}

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    // The result leaves as a void pointer, so the cast fixes which address is handed out; a caller
    // has to cast it back to CScrollBarUI* and to no other class.
    if (pstrName && wcscmp(pstrName, L"ScrollBar") == 0) return static_cast<CScrollBarUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }

void CScrollBarUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    m_bVisible = bVisible;
    if (m_bFocused) m_bFocused = false;
}

void CScrollBarUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Clearing the bits also ends a press or drag in progress: MOUSEMOVE no longer finds
    // UISTATE_CAPTURED, and later timer ticks find neither button pushed.
    if (!IsEnabled()) m_uButton1State = m_uButton2State = m_uThumbState = 0;
}

void CScrollBarUI::SetFocus() {
    // With an owner the bar does not take the focus itself but hands it to the container it
    // scrolls.
    if (m_pOwner) m_pOwner->SetFocus();
    else CControlUI::SetFocus();
}

bool CScrollBarUI::IsHorizontal() { return m_bHorizontal; }

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
    if (m_bHorizontal == bHorizontal) return;
    m_bHorizontal = bHorizontal;
    // The default thickness is swapped to the other axis only if that axis is still 0. A bar given
    // an explicit height before it turns horizontal keeps both of its sizes.
    if (m_bHorizontal) {
        if (m_cxyFixed.cy == 0) {
            m_cxyFixed.cx = 0;
            m_cxyFixed.cy = DEFAULT_SCROLLBAR_SIZE;
        }
    } else if (m_cxyFixed.cx == 0) {
        m_cxyFixed.cx = DEFAULT_SCROLLBAR_SIZE;
        m_cxyFixed.cy = 0;
    }
}

int CScrollBarUI::GetScrollRange() const { return m_nRange; }

void CScrollBarUI::SetScrollRange(int nRange) {
    if (m_nRange == nRange) return;
    // A negative range becomes 0, for which SetPos produces an empty thumb. The position must be
    // lowered before the layout runs, because SetPos scales it by the range: at position 80 with a
    // range cut to 50, an unclamped value would push the thumb past the end of the track.
    m_nRange = std::max(0, nRange);
    if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
    SetPos(m_rcItem);
}

int CScrollBarUI::GetScrollPos() const { return m_nScrollPos; }

void CScrollBarUI::SetScrollPos(int nPos) {
    // Out-of-range requests are clamped instead of refused, so callers can add or subtract a step
    // blindly: position 10 minus a line of 30 gives -20 and ends at 0. If the clamped value equals
    // the current one, no layout is done.
    nPos = std::max(0, std::min(nPos, m_nRange));
    if (m_nScrollPos == nPos) return;
    m_nScrollPos = nPos;
    SetPos(m_rcItem);
}

int CScrollBarUI::GetLineSize() const { return m_nLineSize; }
// A floor of 1 keeps a button click from becoming a step of zero or in the reverse direction.
// DoEvent uses this size only when there is no owner; otherwise the container decides how far a
// line goes.
void CScrollBarUI::SetLineSize(int n) { m_nLineSize = std::max(1, n); }
bool CScrollBarUI::GetShowButton1() { return m_bShowButton1; }
void CScrollBarUI::SetShowButton1(bool b) { m_bShowButton1 = b; SetPos(m_rcItem); }
bool CScrollBarUI::GetShowButton2() { return m_bShowButton2; }
void CScrollBarUI::SetShowButton2(bool b) { m_bShowButton2 = b; SetPos(m_rcItem); }

static CDuiString Frame(LPCTSTR file, int width, int height, int i) {
    // The RECT members are LONG, so they are cast to int to match the %d fields in the variable
    // argument list.
    RECT r = CRenderEngine::StripFrame(width, height, i);
    CDuiString s;
    s.Format(L"file='%s' source='%d,%d,%d,%d'", file, (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    return s;
}

void CScrollBarUI::SetStateImage(LPCTSTR pStrPart, LPCTSTR pStrFile, int width, int height) {
    // Four frames are cut from one strip, hence the minimum width of 4. Bad input leaves the
    // present images untouched, as does an unknown part name further down.
    if (!pStrPart || !pStrFile || !*pStrFile || width < 4 || height <= 0) return;
    CDuiString* slots[4] = {nullptr, nullptr, nullptr, nullptr};
    std::wstring part(pStrPart);
    if (part == L"button1") {
        slots[0] = &m_sButton1NormalImage; slots[1] = &m_sButton1HotImage;
        slots[2] = &m_sButton1PushedImage; slots[3] = &m_sButton1DisabledImage;
    } else if (part == L"button2") {
        slots[0] = &m_sButton2NormalImage; slots[1] = &m_sButton2HotImage;
        slots[2] = &m_sButton2PushedImage; slots[3] = &m_sButton2DisabledImage;
    } else if (part == L"thumb") {
        slots[0] = &m_sThumbNormalImage; slots[1] = &m_sThumbHotImage;
        slots[2] = &m_sThumbPushedImage; slots[3] = &m_sThumbDisabledImage;
    } else if (part == L"bk") {
        slots[0] = &m_sBkNormalImage; slots[1] = &m_sBkHotImage;
        slots[2] = &m_sBkPushedImage; slots[3] = &m_sBkDisabledImage;
    } else {
        return;
    }
    // Frame index and slot index must agree: 0 is normal, 1 hot, 2 pushed and 3 disabled, the
    // order in which the slots were filled above.
    for (int i = 0; i < 4; ++i) *slots[i] = Frame(pStrFile, width, height, i);
    Invalidate();
}

// The image setters affect only how a part looks, not where it sits, so they ask for a repaint and
// leave the layout alone.
void CScrollBarUI::SetBkNormalImage(LPCTSTR s) { m_sBkNormalImage = s; Invalidate(); }
void CScrollBarUI::SetBkHotImage(LPCTSTR s) { m_sBkHotImage = s; Invalidate(); }
void CScrollBarUI::SetBkPushedImage(LPCTSTR s) { m_sBkPushedImage = s; Invalidate(); }
void CScrollBarUI::SetBkDisabledImage(LPCTSTR s) { m_sBkDisabledImage = s; Invalidate(); }
void CScrollBarUI::SetButton1NormalImage(LPCTSTR s) { m_sButton1NormalImage = s; Invalidate(); }
void CScrollBarUI::SetButton1HotImage(LPCTSTR s) { m_sButton1HotImage = s; Invalidate(); }
void CScrollBarUI::SetButton1PushedImage(LPCTSTR s) { m_sButton1PushedImage = s; Invalidate(); }
void CScrollBarUI::SetButton1DisabledImage(LPCTSTR s) { m_sButton1DisabledImage = s; Invalidate(); }
void CScrollBarUI::SetButton2NormalImage(LPCTSTR s) { m_sButton2NormalImage = s; Invalidate(); }
void CScrollBarUI::SetButton2HotImage(LPCTSTR s) { m_sButton2HotImage = s; Invalidate(); }
void CScrollBarUI::SetButton2PushedImage(LPCTSTR s) { m_sButton2PushedImage = s; Invalidate(); }
void CScrollBarUI::SetButton2DisabledImage(LPCTSTR s) { m_sButton2DisabledImage = s; Invalidate(); }
void CScrollBarUI::SetThumbNormalImage(LPCTSTR s) { m_sThumbNormalImage = s; Invalidate(); }
void CScrollBarUI::SetThumbHotImage(LPCTSTR s) { m_sThumbHotImage = s; Invalidate(); }
void CScrollBarUI::SetThumbPushedImage(LPCTSTR s) { m_sThumbPushedImage = s; Invalidate(); }
void CScrollBarUI::SetThumbDisabledImage(LPCTSTR s) { m_sThumbDisabledImage = s; Invalidate(); }

void CScrollBarUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    // From here on the layout uses the rectangle the base class stored, which is also the one that
    // painting and later SetPos(m_rcItem) calls use.
    rc = m_rcItem;
    if (!m_bHorizontal) {
        int cx = rc.right - rc.left;
        int cy = rc.bottom - rc.top;
        int b1 = m_bShowButton1 ? cx : 0;
        int b2 = m_bShowButton2 ? cx : 0;
        // Buttons are square until the bar is too short for them. Two buttons then share the
        // length, so a height of 20 with a width of 16 gives 10 each and no track; a single button
        // shrinks to nothing.
        if (cy < b1 + b2) b1 = b2 = cy / 2 * (m_bShowButton1 && m_bShowButton2 ? 1 : 0);
        m_rcButton1 = RECT{rc.left, rc.top, rc.right, rc.top + b1};
        m_rcButton2 = RECT{rc.left, rc.bottom - b2, rc.right, rc.bottom};
        int track = cy - b1 - b2;
        // This early exit also protects the division by m_nRange below. The empty thumb rectangle
        // makes PaintThumb draw nothing and can never be hit by a click.
        if (track <= 0 || m_nRange <= 0) {
            m_rcThumb = RECT{0, 0, 0, 0};
            return;
        }
        // The thumb takes the share of the track that the track has of track plus range, but is at
        // least as long as the bar is wide. Width 16, height 232 and two buttons leave a track of
        // 200; with range 300 the thumb is 200 * 200 / 500 = 80. The 64-bit product avoids
        // overflow on large values.
        int thumb = std::max(cx, (int)((long long)track * track / (track + m_nRange)));
        if (thumb > track) thumb = track;
        // The position is mapped onto the free travel, which is the track minus the thumb. In the
        // same example, position 150 of 300 gives 120 * 150 / 300 = 60, so the thumb starts at 76
        // when the bar starts at 0.
        int top = m_rcButton1.bottom + (int)((long long)(track - thumb) * m_nScrollPos / m_nRange);
        m_rcThumb = RECT{rc.left, top, rc.right, top + thumb};
    } else {
        int cx = rc.right - rc.left;
        int cy = rc.bottom - rc.top;
        int b1 = m_bShowButton1 ? cy : 0;
        int b2 = m_bShowButton2 ? cy : 0;
        if (cx < b1 + b2) b1 = b2 = cx / 2 * (m_bShowButton1 && m_bShowButton2 ? 1 : 0);
        m_rcButton1 = RECT{rc.left, rc.top, rc.left + b1, rc.bottom};
        m_rcButton2 = RECT{rc.right - b2, rc.top, rc.right, rc.bottom};
        int track = cx - b1 - b2;
        if (track <= 0 || m_nRange <= 0) {
            m_rcThumb = RECT{0, 0, 0, 0};
            return;
        }
        // Same calculation as in the vertical case with the axes exchanged; a change to one branch
        // belongs in the other too, since DoEvent relies on the same geometry for both.
        int thumb = std::max(cy, (int)((long long)track * track / (track + m_nRange)));
        if (thumb > track) thumb = track;
        int left = m_rcButton1.right + (int)((long long)(track - thumb) * m_nScrollPos / m_nRange);
        m_rcThumb = RECT{left, rc.top, left + thumb, rc.bottom};
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    // A bar that ignores the mouse passes mouse events to its owner, so the container can still
    // react to them.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner) m_pOwner->DoEvent(event);
        return;
    }
    auto scrollTo = [&](int pos) {
        if (!m_pOwner) {
            SetScrollPos(pos);
            return;
        }
        // The owner scrolls on two axes, so its current position is read first and only this bar's
        // axis is replaced; otherwise a vertical drag would reset the horizontal position.
        SIZE sz = m_pOwner->GetScrollPos();
        if (m_bHorizontal) sz.cx = pos; else sz.cy = pos;
        m_pOwner->SetScrollPos(sz);
    };
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        if (!IsEnabled()) return;
        m_nLastScrollOffset = 0;
        m_nScrollRepeatDelay = 0;
        // The first hit wins, in the order button 1, button 2, thumb, and whatever is left counts
        // as rail. A held button scrolls once at once and then through the timer started here.
        if (::PtInRect(&m_rcButton1, event.ptMouse)) {
            m_uButton1State |= UISTATE_PUSHED;
            if (m_pOwner) { if (m_bHorizontal) m_pOwner->LineLeft(); else m_pOwner->LineUp(); }
            else SetScrollPos(m_nScrollPos - m_nLineSize);
            if (m_pManager) m_pManager->SetTimer(this, DEFAULT_TIMERID, 50);
        } else if (::PtInRect(&m_rcButton2, event.ptMouse)) {
            m_uButton2State |= UISTATE_PUSHED;
            if (m_pOwner) { if (m_bHorizontal) m_pOwner->LineRight(); else m_pOwner->LineDown(); }
            else SetScrollPos(m_nScrollPos + m_nLineSize);
            if (m_pManager) m_pManager->SetTimer(this, DEFAULT_TIMERID, 50);
        } else if (::PtInRect(&m_rcThumb, event.ptMouse)) {
            m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
            // The drag remembers where it began, both mouse and position. MOUSEMOVE measures from
            // this fixed start, so rounding does not add up over many small moves and returning
            // the mouse restores the position.
            m_ptLastMouse = event.ptMouse;
            m_nLastScrollPos = m_nScrollPos;
        } else {
            // A click on the rail pages towards the click.
            bool before = m_bHorizontal ? event.ptMouse.x < m_rcThumb.left : event.ptMouse.y < m_rcThumb.top;
            if (m_pOwner) {
                if (m_bHorizontal) { if (before) m_pOwner->PageLeft(); else m_pOwner->PageRight(); }
                else { if (before) m_pOwner->PageUp(); else m_pOwner->PageDown(); }
            }
        }
        Invalidate();
        return;
    }
    case UIEVENT_BUTTONUP:
        m_nScrollRepeatDelay = 0;
        m_nLastScrollOffset = 0;
        if (m_pManager) m_pManager->KillTimer(this, DEFAULT_TIMERID);
        // A release ends the press wherever the mouse is, because the point is not tested against
        // any part.
        m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        m_uButton1State &= ~UISTATE_PUSHED;
        m_uButton2State &= ~UISTATE_PUSHED;
        Invalidate();
        return;
    case UIEVENT_MOUSEMOVE:
        if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
            int track, moved;
            if (!m_bHorizontal) {
                track = (m_rcButton2.top - m_rcButton1.bottom) - (m_rcThumb.bottom - m_rcThumb.top);
                moved = event.ptMouse.y - m_ptLastMouse.y;
            } else {
                track = (m_rcButton2.left - m_rcButton1.right) - (m_rcThumb.right - m_rcThumb.left);
                moved = event.ptMouse.x - m_ptLastMouse.x;
            }
            // Here track is the free travel of the thumb, the inverse of the mapping in SetPos:
            // with 120 pixels of travel and range 300, moving 30 pixels adds 75. A thumb that
            // fills its track has no travel, and the check avoids dividing by zero.
            if (track > 0) scrollTo(m_nLastScrollPos + (int)((long long)moved * m_nRange / track));
            Invalidate();
        } else {
            UINT t = ::PtInRect(&m_rcThumb, event.ptMouse) ? UISTATE_HOT : 0;
            // Repainting only when the hot bit really changes keeps plain mouse movement from
            // causing constant redraws.
            if ((m_uThumbState & UISTATE_HOT) != t) {
                m_uThumbState = (m_uThumbState & ~UISTATE_HOT) | t;
                Invalidate();
            }
        }
        return;
    case UIEVENT_TIMER:
        if (event.wParam == DEFAULT_TIMERID) {
            ++m_nScrollRepeatDelay;
            // Five ticks are swallowed and the sixth is the first to scroll, about 300 ms after
            // the press at the interval of 50. A quick click therefore moves one line only.
            if (m_nScrollRepeatDelay <= 5) return;  // a short pause before repeating
            if (m_uButton1State & UISTATE_PUSHED) {
                if (m_pOwner) { if (m_bHorizontal) m_pOwner->LineLeft(); else m_pOwner->LineUp(); }
            } else if (m_uButton2State & UISTATE_PUSHED) {
                if (m_pOwner) { if (m_bHorizontal) m_pOwner->LineRight(); else m_pOwner->LineDown(); }
            }
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (m_pOwner) m_pOwner->DoEvent(event);
        return;
    case UIEVENT_MOUSEENTER:
        m_uButton1State |= UISTATE_HOT;
        m_uButton2State |= UISTATE_HOT;
        m_uThumbState |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        // Only the hot bits go. The captured and pushed bits stay, so a drag goes on when the
        // mouse slips off the bar.
        m_uButton1State &= ~UISTATE_HOT;
        m_uButton2State &= ~UISTATE_HOT;
        m_uThumbState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        break;
    }
    if (m_pOwner) m_pOwner->DoEvent(event);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Null strings are turned into empty ones before comparing, since a std::wstring cannot be
    // built from null. Attributes act at once and in the order given: "value" is clamped to the
    // range in force, so 150 set before "range" is raised from the default 100 ends up as 100.
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"button1normalimage") SetButton1NormalImage(v);
    else if (n == L"button1hotimage") SetButton1HotImage(v);
    else if (n == L"button1pushedimage") SetButton1PushedImage(v);
    else if (n == L"button2normalimage") SetButton2NormalImage(v);
    else if (n == L"button2hotimage") SetButton2HotImage(v);
    else if (n == L"button2pushedimage") SetButton2PushedImage(v);
    else if (n == L"thumbnormalimage") SetThumbNormalImage(v);
    else if (n == L"thumbhotimage") SetThumbHotImage(v);
    else if (n == L"thumbpushedimage") SetThumbPushedImage(v);
    else if (n == L"bknormalimage") SetBkNormalImage(v);
    else if (n == L"bkhotimage") SetBkHotImage(v);
    else if (n == L"bkpushedimage") SetBkPushedImage(v);
    else if (n == L"railnormalimage") m_sRailNormalImage = v;
    else if (n == L"thumbcolor") m_dwThumbColor = ParseColor(v);
    else if (n == L"hor") SetHorizontal(ParseBool(v));
    else if (n == L"linesize") SetLineSize(ParseInt(v));
    else if (n == L"range") SetScrollRange(ParseInt(v));
    else if (n == L"value") SetScrollPos(ParseInt(v));
    else if (n == L"showbutton1") SetShowButton1(ParseBool(v));
    else if (n == L"showbutton2") SetShowButton2(ParseBool(v));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // The overlap is kept in m_rcPaint, which the part painters use as their clip, so it must be
    // set before any of them runs. Later parts cover earlier ones: background first, rail image
    // last.
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    PaintBk(hDC);
    PaintButton1(hDC);
    PaintButton2(hDC);
    PaintThumb(hDC);
    PaintRail(hDC);
}

static bool DrawPart(HDC hDC, CPaintManagerUI* pm, const RECT& rc, const RECT& paint, const CDuiString& img) {
    // False tells the caller that no image was drawn, and the painters answer it with plain
    // colours, so a bar without any images is still visible.
    if (img.IsEmpty() || RectEmpty(rc)) return false;
    return CRenderEngine::DrawImageString(hDC, pm, rc, paint, img);
}

static const CDuiString& Pick(UINT state, bool enabled, const CDuiString& n, const CDuiString& h, const CDuiString& p,
                              const CDuiString& d) {
    // Disabled outranks pushed, and pushed outranks hot, but a state with no image falls through
    // to the next. A part that is both pushed and hot with only a hot image set shows that one.
    // The result refers to one of the arguments, so these must outlive its use.
    if (!enabled && !d.IsEmpty()) return d;
    if ((state & UISTATE_PUSHED) && !p.IsEmpty()) return p;
    if ((state & UISTATE_HOT) && !h.IsEmpty()) return h;
    return n;
}

void CScrollBarUI::PaintBk(HDC hDC) {
    // The background has no state of its own and follows the thumb's bits.
    const CDuiString& img = Pick(m_uThumbState, IsEnabled(), m_sBkNormalImage, m_sBkHotImage, m_sBkPushedImage,
                                 m_sBkDisabledImage);
    if (!DrawPart(hDC, m_pManager, m_rcItem, m_rcPaint, img)) CRenderEngine::DrawColor(hDC, m_rcPaint, 0xFFF0F0F0);
}

static void DrawArrow(HDC hDC, const RECT& rc, bool up, bool horizontal, DWORD color) {
    int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    // Four one-pixel lines of width 1, 3, 5 and 7 build the triangle, starting at the tip. Around
    // a centre of 10, the upward arrow fills rows 8 to 11 from the tip down, and the downward one
    // fills the same rows from 11 up. For a horizontal bar, up means pointing left.
    for (int i = 0; i < 4; ++i) {
        RECT r;
        if (!horizontal) {
            int y = up ? cy - 2 + i : cy + 1 - i;
            r = RECT{cx - i, y, cx + i + 1, y + 1};
        } else {
            int x = up ? cx - 2 + i : cx + 1 - i;
            r = RECT{x, cy - i, x + 1, cy + i + 1};
        }
        CRenderEngine::DrawColor(hDC, r, color);
    }
}

void CScrollBarUI::PaintButton1(HDC hDC) {
    if (!m_bShowButton1) return;
    const CDuiString& img = Pick(m_uButton1State, IsEnabled(), m_sButton1NormalImage, m_sButton1HotImage,
                                 m_sButton1PushedImage, m_sButton1DisabledImage);
    if (!DrawPart(hDC, m_pManager, m_rcButton1, m_rcPaint, img)) {
        CRenderEngine::DrawColor(hDC, m_rcButton1, (m_uButton1State & UISTATE_PUSHED) ? 0xFFC8C8C8 : 0xFFE4E4E4);
        DrawArrow(hDC, m_rcButton1, true, m_bHorizontal, 0xFF606060);
    }
}

void CScrollBarUI::PaintButton2(HDC hDC) {
    if (!m_bShowButton2) return;
    const CDuiString& img = Pick(m_uButton2State, IsEnabled(), m_sButton2NormalImage, m_sButton2HotImage,
                                 m_sButton2PushedImage, m_sButton2DisabledImage);
    if (!DrawPart(hDC, m_pManager, m_rcButton2, m_rcPaint, img)) {
        CRenderEngine::DrawColor(hDC, m_rcButton2, (m_uButton2State & UISTATE_PUSHED) ? 0xFFC8C8C8 : 0xFFE4E4E4);
        DrawArrow(hDC, m_rcButton2, false, m_bHorizontal, 0xFF606060);
    }
}

void CScrollBarUI::PaintThumb(HDC hDC) {
    if (RectEmpty(m_rcThumb) || m_nRange <= 0) return;
    const CDuiString& img = Pick(m_uThumbState, IsEnabled(), m_sThumbNormalImage, m_sThumbHotImage,
                                 m_sThumbPushedImage, m_sThumbDisabledImage);
    if (!DrawPart(hDC, m_pManager, m_rcThumb, m_rcPaint, img)) {
        RECT r = m_rcThumb;
        // The plain thumb is drawn 3 pixels narrower on each long side, so a 16-pixel bar shows a
        // 10-pixel thumb. Clicks are still tested against the full m_rcThumb.
        if (!m_bHorizontal) { r.left += 3; r.right -= 3; } else { r.top += 3; r.bottom -= 3; }
        CRenderEngine::DrawColor(hDC, r, (m_uThumbState & UISTATE_PUSHED) ? 0xFF808080 : m_dwThumbColor);
    }
}

void CScrollBarUI::PaintRail(HDC hDC) {
    if (m_sRailNormalImage.IsEmpty() || RectEmpty(m_rcThumb)) return;
    // This image is placed on the thumb rectangle, not along the whole track, so it has to be
    // painted after the thumb to be seen.
    DrawPart(hDC, m_pManager, m_rcThumb, m_rcPaint, m_sRailNormalImage);
}

} // namespace DuiLib
