/*
 * Takes over an existing button window and paints it from a picture strip or, without one, as a
 * gradient. Attach ties the object to the window through a window property and a replaced window
 * procedure; SubclassProc uses that property to find the object and hands messages to OnMessage.
 * OnMessage updates the hover, pressed, focus and enabled flags and invalidates the window, and
 * the following WM_PAINT turns those flags into a frame or colours. Attach must succeed before
 * LoadPicture can. Detach undoes the tie, whichever of object and window goes first.
 */
#include "uninstaller/WinButton.h"

#include <algorithm>

const char CWINButton::kPropName[] = "CWINBUTTON";

namespace {

// Edge colours of the plain look: left, right, top, bottom.
const COLORREF kHoverEdges[4] = {RGB(250, 196, 88), RGB(251, 202, 106), RGB(252, 210, 121),
                                 RGB(229, 151, 0)};
const COLORREF kFocusEdges[4] = {RGB(153, 198, 252), RGB(162, 189, 252), RGB(162, 201, 255),
                                 RGB(162, 201, 255)};

// Colour number i (0..63) of the plain look's vertical gradient.
COLORREF GradientColour(int i, bool hover, bool focused) {
    // The colour darkens as i grows, with blue falling at its own rate. In the plain state i = 0
    // gives (255, 255, 255) and i = 63 gives (234, 234, 243), since 63 / 3 = 21 and 63 / 5 = 12.
    const int a = 255 - i / 4;
    if (hover) return RGB(a, a, focused ? 255 - i / 3 : 255 - i / 5);
    if (focused) return RGB(255 - i / 3, 255 - i / 3, a);
    return RGB(255 - i / 3, 255 - i / 3, 255 - i / 5);
}

// ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour, so no
// brush has to be created for a row.
void FillRow(HDC dc, int left, int right, int y, COLORREF c) {
    RECT row{left, y, right, y + 1};
    SetBkColor(dc, c);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &row, nullptr, 0, nullptr);
}

void EdgeBand(HDC dc, RECT r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    SetBkColor(dc, c);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

}  // namespace

CWINButton::CWINButton() : m_penBorder(CreatePen(PS_SOLID, 1, RGB(255, 255, 255))) {}

CWINButton::~CWINButton() {
    // Must run while the object is still whole: until then the window's property points here and
    // its messages use these members.
    Detach();
    if (m_hToolTip && IsWindow(m_hToolTip)) DestroyWindow(m_hToolTip);
}

// Gives the window back its own procedure and drops our property. Called by the destructor
// and when the window goes first, so neither side is left pointing at the other.
void CWINButton::Detach() {
    if (!m_hWnd) return;
    if (IsWindow(m_hWnd)) {
        // The old procedure is put back only while ours is the current one; if another subclass
        // was installed later, overwriting it would cut that one out of the chain.
        if (m_prevProc &&
            reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &SubclassProc)
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        if (GetPropA(m_hWnd, kPropName) == this) RemovePropA(m_hWnd, kPropName);
    }
    m_hWnd = nullptr;
}

bool CWINButton::Attach(HWND button) {
    // One object serves one window at a time, so a second Attach is refused until Detach has
    // cleared m_hWnd.
    if (!IsWindow(button) || m_hWnd) return false;
    if (!SetPropA(button, kPropName, this)) {
        OutputDebugStringA("SetProp ERROR");
        return false;
    }
    // The property and m_hWnd are both set before the procedure is replaced below, because
    // SubclassProc needs the two to agree from the first message it gets.
    m_hWnd = button;
    m_hParent = GetParent(button);
    m_bEnabled = IsWindowEnabled(button) != FALSE;
    LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE);
    SetWindowLongPtrA(button, GWL_STYLE, style | BS_OWNERDRAW);
    RECT rc;
    GetClientRect(button, &rc);
    // The extra pixel makes up for the region leaving out its right and bottom edge.
    zq::UniqueRegion rgn(CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, 5, 5));
    if (rgn && SetWindowRgn(button, rgn.get(), TRUE)) rgn.release();  // the system owns it now
    m_prevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    return true;
}

bool CWINButton::LoadPicture(HINSTANCE inst, UINT id) {
    // A disabled or unattached button is refused before the picture is touched.
    if (!m_bEnabled || !m_hWnd) return false;
    if (!m_picture.LoadFromResource(inst, id, "PNG")) return false;
    if (!GetObjectA(m_picture.Bitmap(), sizeof(m_bitmap), &m_bitmap)) {
        m_picture.Destroy();
        return false;
    }
    // The strip holds four frames side by side. A width of 400 gives frames of 100; a width of 403
    // also gives 100, and the last three columns are not used.
    const int frameW = m_picture.Width() / 4;
    const int h = m_picture.Height();
    SetWindowPos(m_hWnd, nullptr, 0, 0, frameW, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The window is the union of the first frame's non-key runs, one pixel row at a time.
    zq::UniqueRegion window(CreateRectRgn(0, 0, 0, 0));
    if (!window) {
        OutputDebugStringA("CreateRectRgn wndRgn ERROR");
    } else {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < frameW;) {
                while (x < frameW && m_picture.Pixel(x, y) == kKeyColour) ++x;
                // In a row of two key pixels, two others, one key and one other, the runs are [2,
                // 4) and [5, 6). Key pixels at the end of the row leave x equal to start, and no
                // region is made.
                const int start = x;
                while (x < frameW && m_picture.Pixel(x, y) != kKeyColour) ++x;
                if (x == start) continue;
                const zq::UniqueRegion run(CreateRectRgn(start, y, x, y + 1));
                if (!run) {
                    OutputDebugStringA("CreateRectRgn temp ERROR");
                    continue;
                }
                if (CombineRgn(window.get(), window.get(), run.get(), RGN_OR) == ERROR)
                    OutputDebugStringA("CombineRgn ERROR");
            }
        }
        if (SetWindowRgn(m_hWnd, window.get(), TRUE)) window.release();  // the system owns it now
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
    m_bHasPicture = true;
    return true;
}

void CWINButton::Enable(bool enable) {
    // Set here as well as in WM_ENABLE, so the state is kept even when no window is attached.
    m_bEnabled = enable;
    if (m_hWnd) {
        EnableWindow(m_hWnd, enable ? TRUE : FALSE);
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

int CWINButton::FrameIndex() const {
    // The order is the priority: a disabled button shows frame 3 even if the pressed flag is set,
    // and a pressed one shows 2 while hovered.
    if (!m_bEnabled) return 3;
    if (m_bPressed) return 2;
    if (m_bHover || m_bFocused) return 1;
    return 0;
}

LRESULT CALLBACK CWINButton::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<CWINButton*>(GetPropA(hwnd, kPropName));
    // Without a matching object there is no saved procedure to call, so the message gets the
    // default handling.
    if (!self || self->m_hWnd != hwnd) return DefWindowProcA(hwnd, msg, wp, lp);
    return self->OnMessage(msg, wp, lp);
}

LRESULT CWINButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // Copied because WM_NCDESTROY calls Detach, which clears m_hWnd, and the call at the end still
    // has to pass that message on with the real handle.
    HWND hwnd = m_hWnd;
    WNDPROC prev = m_prevProc;
    switch (msg) {
    case WM_SETFOCUS:
        m_bFocused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_KILLFOCUS:
        m_bFocused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_ENABLE:
        // Follows changes made by any caller of EnableWindow, not just by Enable.
        m_bEnabled = wp != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; OnPaint covers it from a memory bitmap, which avoids a
        // flash between erase and draw.
        return 1;
    case WM_CHAR:
    case WM_CLOSE:
        OutputDebugStringA("WM_CHAR");
        break;
    case WM_DRAWITEM:
        OutputDebugStringA("WM_DRAWITEM");
        break;
    case WM_SETCURSOR:
        // The hand is set here rather than in the "button" class, which every button shares.
        if (m_bHandCursor && m_bEnabled && LOWORD(lp) == HTCLIENT) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (!m_bHover) {
            m_bHover = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            // Windows sends WM_MOUSELEAVE once per request. Leaving clears m_bHover, so the next
            // move into the button asks again.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
            m_bTracking = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSELEAVE:
        m_bTracking = false;
        m_bHover = false;
        // The focus look goes with the hover look, so an enabled, unpressed button returns to
        // frame 0 until focus or the mouse comes back.
        m_bFocused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
        m_bPressed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_LBUTTONUP:
        m_bPressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_NCDESTROY:
        Detach();
        break;
    default:
        break;
    }
    return CallWindowProcA(prev, hwnd, msg, wp, lp);
}

void CWINButton::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    // GetWindowRgn copies the window's region into this one, which must therefore exist
    // beforehand. On failure painting goes on without this clip.
    const zq::UniqueRegion clip(CreateRectRgn(0, 0, 0, 0));
    if (!clip || GetWindowRgn(m_hWnd, clip.get()) == ERROR || SelectClipRgn(dc, clip.get()) == ERROR)
        OutputDebugStringA("SelectClipRgn ERROR");

    RECT client;
    GetClientRect(m_hWnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    zq::MemoryDC mem(CreateCompatibleDC(dc));
    zq::UniqueBitmap bmp(mem ? CreateCompatibleBitmap(dc, w, h) : nullptr);
    if (!mem || !bmp) {
        // Without a memory surface the button is painted straight into the window.
        OutputDebugStringA("Create MemDc ERROR");
        bmp.reset();
        mem.reset();
        if (m_bHasPicture) PaintPicture(dc, client); else PaintPlain(dc, client);
        EndPaint(m_hWnd, &ps);
        return;
    }
    {
        // The inner block ends the selection before the deletions below, as GDI does not delete a
        // bitmap that is still selected into a DC.
        const zq::SelectedObject selected(mem.get(), bmp.get());
        if (m_bHasPicture) PaintPicture(mem.get(), client); else PaintPlain(mem.get(), client);
        BitBlt(dc, 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
    }
    // Freed here rather than by the holders, so that a failure is reported.
    if (!DeleteDC(mem.release())) OutputDebugStringA("DeleteDC(hdcMem) ERROR");
    if (!DeleteObject(bmp.release())) OutputDebugStringA("DeleteObject(bmp) ERROR");
    EndPaint(m_hWnd, &ps);
}

void CWINButton::PaintPicture(HDC dc, const RECT& client) {
    const int frameW = m_picture.Width() / 4;
    // FrameIndex picks the source column: with frames 100 wide, the pressed state reads from x =
    // 200.
    m_picture.KeyedDraw(dc, 0, 0, FrameIndex() * frameW, 0, frameW, m_picture.Height(), kKeyColour);
    PaintText(dc, client);
}

void CWINButton::PaintPlain(HDC dc, const RECT& client) {
    const zq::SelectedObject pen(dc, m_penBorder.get());
    const zq::SelectedObject brush(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, client.left, client.top, client.right, client.bottom, 5, 5);

    RECT inner = client;
    InflateRect(&inner, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    const int innerH = inner.bottom - inner.top;
    // A button smaller than its edges has no inner area, and nothing to divide by.
    if (innerH > 0 && inner.right > inner.left) {
        for (int y = inner.top; y < inner.bottom; ++y) {
            // y counts from the top of the client area, not of the inner one, so the clamp is
            // needed. With a height of 24 and edges of 2, innerH is 20: y = 2 gives 6, and y = 21
            // gives 66, held to 63.
            int i = std::min(63, std::max(0, y * 63 / innerH));
            FillRow(dc, inner.left, inner.right, y, GradientColour(i, m_bHover, m_bFocused));
        }
        if (m_bHover || m_bFocused) {
            const COLORREF* edges = m_bHover ? kHoverEdges : kFocusEdges;
            // The side bands come first and the top and bottom ones after, so the latter own the
            // corners. Hover colours win when the button is also focused.
            EdgeBand(dc, {inner.left, inner.top, inner.left + 3, inner.bottom}, edges[0]);
            EdgeBand(dc, {inner.right - 3, inner.top, inner.right, inner.bottom}, edges[1]);
            EdgeBand(dc, {inner.left, inner.top, inner.right, inner.top + 2}, edges[2]);
            EdgeBand(dc, {inner.left, inner.bottom - 2, inner.right, inner.bottom}, edges[3]);
            if (m_bFocused && !m_bHover) DrawFocusRect(dc, &inner);
        }
    }
    if (m_hIcon) {
        ICONINFO info{};
        if (GetIconInfo(m_hIcon, &info)) {
            const int x = inner.left + (m_bPressed ? 5 : 4);
            const int y = (client.bottom - client.top) / 2 - static_cast<int>(info.yHotspot) +
                          (m_bPressed ? 1 : 0);
            // GetIconInfo hands out copies of the icon's bitmaps.
            const zq::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
            DrawIconEx(dc, x, y, m_hIcon, 0, 0, 0, nullptr, DI_NORMAL);
        }
    }
    RECT textRc = inner;
    if (m_bPressed) {
        // A pressed caption is centred in the client area moved by 2 pixels right and down, which
        // makes it appear to sink.
        textRc = client;
        OffsetRect(&textRc, 2, 2);
    }
    PaintText(dc, textRc);
}

void CWINButton::PaintText(HDC dc, RECT rc) {
    char now[256] = {};
    GetWindowTextA(m_hWnd, now, sizeof(now));
    // The last non-empty caption is kept, so clearing the window's text leaves the earlier caption
    // on the button.
    if (now[0]) lstrcpynA(m_text, now, sizeof(m_text));
    if (!m_text[0]) return;
    const zq::SelectedObject font(dc, m_hFont.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_bEnabled ? m_textColour : GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, m_text, -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}
