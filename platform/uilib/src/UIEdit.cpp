/*
 * Implements a single-line edit control that paints itself while idle and lays a native Win32 edit
 * window over itself while focused. Gaining the focus creates a CEditWnd, which takes text, font
 * and limits from the control; losing it copies the text back and closes the window. While
 * m_pWindow is set the native window holds the current text, so GetText reads it there and
 * PaintText draws nothing. Control and window point at each other, and the link is cut on both
 * sides before either goes away. The window object deletes itself in OnFinalMessage.
 */
#include "Internal.h"

namespace DuiLib {
using namespace detail;

// The native edit window that sits over a focused CEditUI.
class CEditWnd : public CWindowWnd {
public:
    CEditWnd() : m_pOwner(nullptr), m_bClosing(false) {}
    void Init(CEditUI* pOwner);
    RECT CalPos();
    LPCTSTR GetWindowClassName() const override { return L"ZqUIEditWnd"; }
    // Builds on the system edit class, so typing, caret and selection are native, while messages
    // pass through HandleMessage first.
    LPCTSTR GetSuperClassName() const override { return WC_EDIT; }
    void OnFinalMessage(HWND) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Detaches from the owner (the control is going away or losing focus).
    void Detach() { m_pOwner = nullptr; }

    // Null once detached; message handlers must test it, since the window can outlive the link to
    // its control.
    CEditUI* m_pOwner;
    zq::UniqueBrush m_hBkBrush;
    // Set when closing has begun and the text has been taken over, so that WM_KILLFOCUS does not
    // copy it again.
    bool m_bClosing;
};

void CEditWnd::Init(CEditUI* pOwner) {
    // Must come first, because CalPos reads everything through the owner.
    m_pOwner = pOwner;
    RECT rc = CalPos();
    // Created without WS_VISIBLE, so the window appears only after font, limit and text are set
    // and does not flicker.
    UINT style = WS_CHILD | ES_AUTOHSCROLL;
    if (pOwner->IsPasswordMode()) style |= ES_PASSWORD;
    if (pOwner->IsNumberOnly()) style |= ES_NUMBER;
    if (pOwner->IsReadOnly()) style |= ES_READONLY;
    UINT align = pOwner->GetTextStyle();
    // Centre wins if both flags are present; left needs no flag.
    if (align & DT_CENTER) style |= ES_CENTER;
    else if (align & DT_RIGHT) style |= ES_RIGHT;
    Create(pOwner->GetManager()->GetPaintWindow(), NULL, style, 0, rc);
    // The caller, CEditUI::DoEvent, notices the missing handle and disposes of this object.
    if (!m_hWnd) return;
    HFONT hFont = pOwner->GetManager()->GetFont(pOwner->GetFont());
    ::SendMessage(m_hWnd, WM_SETFONT, (WPARAM)hFont, TRUE);
    ::SendMessage(m_hWnd, EM_LIMITTEXT, pOwner->GetMaxChar(), 0);
    // Set before the text goes in, so the text is never shown unmasked. Of the calls that follow,
    // SetFocus has to stay last: it can trigger messages that begin closing this very window.
    if (pOwner->IsPasswordMode()) ::SendMessage(m_hWnd, EM_SETPASSWORDCHAR, pOwner->GetPasswordChar(), 0);
    ::SetWindowText(m_hWnd, pOwner->m_sText);
    ::SendMessage(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ::SendMessage(m_hWnd, EM_SETSEL, 0, -1);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    ::SetFocus(m_hWnd);
}

// Fits the window to one text line, centred in the padded control. A control from 0 to 30 with
// padding 3 leaves 3 to 27; with a 16 pixel font the line goes from 3 + (24 - 16) / 2 = 7 to 23.
RECT CEditWnd::CalPos() {
    RECT rc = m_pOwner->GetPos();
    RECT pad = m_pOwner->GetTextPadding();
    rc.left += pad.left;
    rc.top += pad.top;
    rc.right -= pad.right;
    rc.bottom -= pad.bottom;
    HFONT hFont = m_pOwner->GetManager()->GetFont(m_pOwner->GetFont());
    TFontInfo* fi = m_pOwner->GetManager()->GetFontInfo(hFont);
    int h = fi ? fi->tm.tmHeight : 14;
    // A control no taller than the line keeps its padded rectangle.
    if (rc.bottom - rc.top > h) {
        rc.top += (rc.bottom - rc.top - h) / 2;
        rc.bottom = rc.top + h;
    }
    return rc;
}

void CEditWnd::OnFinalMessage(HWND) {
    // The owner may already have opened a newer window, so its pointer is cleared just when it
    // still names this one.
    if (m_pOwner && m_pOwner->m_pWindow == this) m_pOwner->m_pWindow = nullptr;
    // The object was made with new and ends here; nothing may touch it after this call.
    delete this;
}

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_KILLFOCUS) {
        LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        // Skipped when the control has detached or closing is under way, as CloseNative has then
        // already saved the text.
        if (m_pOwner && !m_bClosing) {
            CEditUI* owner = m_pOwner;
            int len = ::GetWindowTextLength(m_hWnd);
            // One extra character makes room for the terminator GetWindowText writes; the resize
            // below cuts it off again.
            std::wstring text((size_t)len + 1, L'\0');
            ::GetWindowText(m_hWnd, &text[0], len + 1);
            text.resize((size_t)len);
            // Stored directly: SetText would send the text back to the native window, as m_pWindow
            // still points here.
            owner->m_sText = text.c_str();
            // Both pointers are cleared before the manager's focus changes, so the owner's
            // UIEVENT_KILLFOCUS handling finds no window and does not close it a second time.
            owner->m_pWindow = nullptr;
            m_pOwner = nullptr;
            owner->Invalidate();
            // Focus went elsewhere: the control is no longer being edited.
            if (owner->GetManager() && owner->GetManager()->GetFocus() == owner && (HWND)wParam != owner->GetManager()->GetPaintWindow())
                owner->GetManager()->SetFocus(nullptr);
        }
        // The close is posted, not carried out, because the window is still in the middle of a
        // focus change.
        m_bClosing = true;
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return lRes;
    }
    if (uMsg == WM_CLOSE) {
        ::DestroyWindow(m_hWnd);
        return 0;
    }
    // Drops the WM_COMMAND notifications reflected back to the edit; "textchanged" is sent from
    // WM_CHAR below instead.
    if (m_pOwner && uMsg == OCM__BASE + WM_COMMAND) return 0;
    // The text stays in the native window at this point; a "return" handler still gets the current
    // text, because GetText reads it from there.
    if (uMsg == WM_KEYDOWN && m_pOwner && (wParam == VK_RETURN)) {
        if (m_pOwner->GetManager()) m_pOwner->GetManager()->SendNotify(m_pOwner, L"return");
        return 0;
    }
    if (uMsg == WM_CHAR && (wParam == VK_RETURN || wParam == VK_TAB)) return 0;  // no beep
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    // Sent after the native edit has processed the character, so a handler that calls GetText sees
    // the new text.
    if (uMsg == WM_CHAR && m_pOwner && m_pOwner->GetManager()) {
        m_pOwner->GetManager()->SendNotify(m_pOwner, L"textchanged");
    }
    return lRes;
}

// ------------------------------------------------------------------ CEditUI
CEditUI::CEditUI()
    : m_pWindow(nullptr), m_uMaxChar(255), m_bReadOnly(false), m_bPasswordMode(false), m_bNumberOnly(false),
      m_cPasswordChar(L'*'), m_uButtonState(0), m_dwEditbkColor(0xFFFFFFFF) {
    // The same padding insets the native window in CalPos and the painted text in PaintText, so
    // both occupy the same area.
    SetTextPadding(RECT{4, 3, 4, 3});
    SetBkColor(0xFFFFFFFF);
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

CEditUI::~CEditUI() {
    if (m_pWindow) {
        CEditWnd* w = m_pWindow;
        // Cleared and detached before DestroyWindow, whose messages would otherwise reach a
        // half-destroyed control. The CEditWnd is not deleted here, since it deletes itself in
        // OnFinalMessage.
        m_pWindow = nullptr;
        w->Detach();
        if (::IsWindow(w->GetHWND())) ::DestroyWindow(w->GetHWND());
    }
}

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    // The result travels as a void pointer, so it must be exactly a CEditUI pointer for the
    // receiver's cast to work.
    if (pstrName && wcscmp(pstrName, L"Edit") == 0) return static_cast<CEditUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

// A disabled edit is neither a tab stop nor asks for a cursor.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP) : 0; }

void CEditUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // UIEVENT_MOUSELEAVE is ignored while disabled, so a hot flag left set here could stay on
    // after the mouse has gone.
    if (!IsEnabled()) m_uButtonState = 0;
}

// Updates both copies, so idle painting and a running edit agree. No layout is requested, unlike
// in the base: EstimateSize here does not depend on the text.
void CEditUI::SetText(LPCTSTR pstrText) {
    m_sText = pstrText;
    if (m_pWindow) ::SetWindowText(m_pWindow->GetHWND(), m_sText);
    Invalidate();
}

CDuiString CEditUI::GetText() const {
    // While editing, m_sText still holds the text from before the edit, so the native window is
    // asked.
    if (m_pWindow && ::IsWindow(m_pWindow->GetHWND())) {
        int len = ::GetWindowTextLength(m_pWindow->GetHWND());
        std::wstring t((size_t)len + 1, L'\0');
        ::GetWindowText(m_pWindow->GetHWND(), &t[0], len + 1);
        t.resize((size_t)len);
        return CDuiString(t);
    }
    return m_sText;
}

void CEditUI::SetMaxChar(UINT uMax) {
    // The stored value is for the next native window; the message adjusts one already open.
    // EM_LIMITTEXT restrains typing and does not shorten text set by the program.
    m_uMaxChar = uMax;
    if (m_pWindow) ::SendMessage(m_pWindow->GetHWND(), EM_LIMITTEXT, m_uMaxChar, 0);
}

UINT CEditUI::GetMaxChar() { return m_uMaxChar; }
void CEditUI::SetReadOnly(bool b) {
    m_bReadOnly = b;
    if (m_pWindow) ::SendMessage(m_pWindow->GetHWND(), EM_SETREADONLY, b, 0);
    Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }
// Password mode, password character and number-only are read when the native window is created, so
// a change during editing takes effect the next time it opens. Idle painting follows at once.
void CEditUI::SetPasswordMode(bool b) { m_bPasswordMode = b; Invalidate(); }
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }
void CEditUI::SetPasswordChar(TCHAR c) { m_cPasswordChar = c; }
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }
void CEditUI::SetNumberOnly(bool b) { m_bNumberOnly = b; }
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }
void CEditUI::SetNormalImage(LPCTSTR s) { m_sNormalImage = s; Invalidate(); }
void CEditUI::SetHotImage(LPCTSTR s) { m_sHotImage = s; Invalidate(); }
void CEditUI::SetFocusedImage(LPCTSTR s) { m_sFocusedImage = s; Invalidate(); }
void CEditUI::SetDisabledImage(LPCTSTR s) { m_sDisabledImage = s; Invalidate(); }
void CEditUI::SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

void CEditUI::SetSel(long nStartChar, long nEndChar) {
    // Selection exists in the native window alone; without one the call does nothing and is not
    // remembered.
    if (m_pWindow) ::SendMessage(m_pWindow->GetHWND(), EM_SETSEL, nStartChar, nEndChar);
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

HWND CEditUI::GetNativeWindow() const { return m_pWindow ? m_pWindow->GetHWND() : NULL; }

void CEditUI::SetPos(RECT rc) {
    // Must run first, because CalPos derives the native window's place from the new position.
    CControlUI::SetPos(rc);
    if (m_pWindow && ::IsWindow(m_pWindow->GetHWND())) {
        RECT r = m_pWindow->CalPos();
        ::SetWindowPos(m_pWindow->GetHWND(), NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CEditUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    // The native window does not follow the control's visibility flags. Giving up the focus lets
    // UIEVENT_KILLFOCUS close it, so it does not stay on screen over a hidden control.
    if (!IsVisible() && m_pWindow && m_pManager) m_pManager->SetFocus(nullptr);
}

void CEditUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (!IsVisible() && m_pWindow && m_pManager) m_pManager->SetFocus(nullptr);
}

SIZE CEditUI::EstimateSize(SIZE szAvailable) {
    // A height of 0 means automatic: a 16 pixel font gives 16 + 8 = 24, and with no font data 14 +
    // 8 = 22. The width is passed on as it is.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* fi = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (fi ? fi->tm.tmHeight : 14) + 8};
    }
    return CControlUI::EstimateSize(szAvailable);
}

// Takes the control's m_pWindow by reference, so that clearing w also clears the member. A null
// window makes the call harmless, which covers the case where WM_KILLFOCUS has already cleaned up.
static void CloseNative(CEditUI* self, CEditWnd*& w) {
    if (!w) return;
    CEditWnd* wnd = w;
    HWND h = wnd->GetHWND();
    if (::IsWindow(h)) {
        int len = ::GetWindowTextLength(h);
        std::wstring t((size_t)len + 1, L'\0');
        ::GetWindowText(h, &t[0], len + 1);
        t.resize((size_t)len);
        // Saves the text while the window still exists; the window itself goes away later, when
        // the posted message arrives.
        self->SetText(t.c_str());
    }
    // From here on the window is on its own: detached and marked as closing, it neither writes
    // back to the control nor saves its text again.
    w = nullptr;
    wnd->Detach();
    wnd->m_bClosing = true;
    if (::IsWindow(h)) ::PostMessage(h, WM_CLOSE, 0, 0);
}

void CEditUI::DoEvent(TEventUI& event) {
    // With the mouse switched off, mouse events pass to the parent as if this control were not
    // there; a root falls back to the label's handling.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CLabelUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        if (IsEnabled()) {
            ::SetCursor(::LoadCursor(NULL, IDC_IBEAM));
            return;
        }
        break;
    case UIEVENT_WINDOWSIZE:
        // Resizing the host ends the edit. The window exists just if a manager was present when
        // the focus arrived, so the pointer is used directly.
        if (m_pWindow) m_pManager->SetFocus(nullptr);
        return;
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        // An open window is kept, so a repeated focus event does not create a second one.
        if (IsEnabled() && !m_pWindow && m_pManager && m_pManager->GetPaintWindow()) {
            // Giving the native window the focus sends the host window WM_KILLFOCUS; a host that
            // hides itself then takes the focus away again and closes the new window at once.
            CEditWnd* wnd = new CEditWnd;
            // Stored before Init, because messages sent during Init can come back to this control
            // and must find the window.
            m_pWindow = wnd;
            wnd->Init(this);
            if (!wnd->GetHWND()) {
                // Re-entry may have changed m_pWindow already, so it is cleared just when it still
                // names this window.
                if (m_pWindow == wnd) m_pWindow = nullptr;
                delete wnd;
            }
        }
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        // Clears m_pWindow as well, so the repaint below lets PaintText draw the saved text.
        CloseNative(this, m_pWindow);
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && m_pManager) {
            // Taking the focus opens the native window, which is why m_pWindow is tested after
            // this line and not before.
            if (m_pManager->GetFocus() != this) m_pManager->SetFocus(this);
            if (m_pWindow) {
                // Passes the click on, so that the caret lands under the mouse at the first click.
                // The point goes from host to screen to native coordinates: host (50, 20) over a
                // window at (14, 7) arrives as (36, 13).
                POINT pt = event.ptMouse;
                ::ClientToScreen(m_pManager->GetPaintWindow(), &pt);
                ::ScreenToClient(m_pWindow->GetHWND(), &pt);
                ::SendMessage(m_pWindow->GetHWND(), WM_LBUTTONDOWN, event.wParam, MAKELPARAM(pt.x, pt.y));
            }
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) { m_uButtonState &= ~UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        // Consumed here, so the parent does not see moves and releases over the edit.
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    // Names specific to the edit come first; everything else goes up the chain of base classes.
    if (n == L"readonly") SetReadOnly(ParseBool(v));
    else if (n == L"numberonly") SetNumberOnly(ParseBool(v));
    else if (n == L"password") SetPasswordMode(ParseBool(v));
    else if (n == L"maxchar") SetMaxChar((UINT)ParseInt(v));
    else if (n == L"normalimage") SetNormalImage(v);
    else if (n == L"hotimage") SetHotImage(v);
    else if (n == L"focusedimage") SetFocusedImage(v);
    else if (n == L"disabledimage") SetDisabledImage(v);
    else if (n == L"nativebkcolor") SetNativeEditBkColor(ParseColor(v));
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintStatusImage(HDC hDC) {
    // The images are tried by priority: disabled, focused, hot, normal. An image that cannot be
    // drawn returns false and lets the next one have its turn.
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
    if (m_bFocused && !m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
    if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
    if (m_pWindow) return;  // the native window shows the text
    if (m_sText.IsEmpty()) return;
    CDuiString shown = m_sText;
    if (m_bPasswordMode) {
        // One mask character for each stored character: "abc" is drawn as "***", and the real text
        // does not reach the renderer.
        std::wstring p((size_t)m_sText.GetLength(), m_cPasswordChar);
        shown = p.c_str();
    }
    // A colour of 0 means unset. Enabled text then takes the manager's default, or opaque black
    // without a manager; disabled text takes a fixed grey.
    DWORD color = IsEnabled() ? (m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000))
                              : (m_dwDisabledTextColor ? m_dwDisabledTextColor : 0xFFA7A6AA);
    // The padded rectangle bounds the text. Of m_uTextStyle just the centre and right flags are
    // used below; a single, vertically centred line is fixed, to match the native window.
    RECT rc = {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
               m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    ClipScope clip(hDC, m_rcPaint);
    // Edit text is never markup: it is what the user (or a server) typed.
    CRenderEngine::DrawText(hDC, m_pManager, rc, shown, color, m_iFont, DT_SINGLELINE | DT_VCENTER | (m_uTextStyle & (DT_CENTER | DT_RIGHT)));
}

} // namespace DuiLib
