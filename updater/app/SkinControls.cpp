/*
 * Paints the skinned controls and shapes the label's window. The paint routines compose a picture
 * in a MemorySurface and then copy it out without the key colour, while sizes, frame choices and
 * text cuts come from the SkinLayout functions. Setters store state and invalidate; drawing
 * follows in the window's messages, except that the button also paints at once when hovering
 * starts or ends. The label additionally turns its finished surface into a window region through
 * BitmapToRegion, once after each text change.
 */
#include "updater/app/SkinControls.h"

#include <cstdio>

#include "updater/app/SkinLayout.h"
#include "updater/app/resource.h"

namespace {

// A client rectangle starts at (0, 0), so right and bottom serve as width and height. It stays all
// zero if the call fails.
RECT ClientRect(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc;
}

// Selects the surface's bitmap out while the region is read from it: GetDIBits wants a
// bitmap that no device context holds.
HRGN RegionOfSurface(const MemorySurface& surface, COLORREF key) {
    // Declared before the selection below so that it is destroyed after it: the surface gets its
    // own bitmap back first, and GDI does not delete a bitmap that is still selected.
    const zq::UniqueBitmap stand(CreateCompatibleBitmap(surface.dc(), 1, 1));
    if (!stand) return nullptr;
    const zq::SelectedObject standIn(surface.dc(), stand.get());
    return BitmapToRegion(surface.bitmap(), key);
}

}  // namespace

// Copies the pixels into a top-down buffer, lets KeyedPixelRuns find the stretches that are not
// the key, and packs these as rectangles for ExtCreateRegion. The bitmap must not be selected into
// a device context during the call.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight == 0)
        return nullptr;
    const int width = info.bmWidth;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    int depth = info.bmBitsPixel * info.bmPlanes;
    // The pixels are read in the bitmap's own depth; depths of less than a byte come as 32.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) depth = 32;

    // GetDIBits writes the palette of an 8-bit bitmap right behind the header, so all 256 entries
    // need room here. The 16-bit masks use the same place.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } bmi{};
    bmi.header.biSize = sizeof(BITMAPINFOHEADER);
    bmi.header.biWidth = width;
    bmi.header.biHeight = -height;  // rows from the top of the picture down
    bmi.header.biPlanes = 1;
    bmi.header.biBitCount = static_cast<WORD>(depth);
    bmi.header.biCompression = BI_RGB;
    if (depth == 16) {
        // 5-6-5, the packing the key is compared in.
        bmi.header.biCompression = BI_BITFIELDS;
        DWORD* masks = reinterpret_cast<DWORD*>(bmi.colours);
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
    }
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which take 32 bytes.
    // KeyedPixelRuns computes the same stride, and the two must stay equal.
    const std::size_t stride = ((static_cast<std::size_t>(width) * depth + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height));

    int rows = 0;
    {
        const zq::MemoryDC ic(CreateICW(L"DISPLAY", nullptr, nullptr, nullptr));  // freed like a memory DC
        if (!ic) return nullptr;
        rows = GetDIBits(ic.get(), bitmap, 0, static_cast<UINT>(height), bits.data(),
                         reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS);
    }
    // Rows that were not read would still be zero and would count as black pixels, so a partial
    // read gives no region at all.
    if (rows != height) return nullptr;

    // Palette entries repacked as 0x00RRGGBB, the form KeyedPixelRuns compares with. The table is
    // used at depth 8 only.
    std::uint32_t table[256] = {};
    if (depth == 8)
        for (int i = 0; i < 256; ++i)
            table[i] = (std::uint32_t(bmi.colours[i].rgbRed) << 16) | (std::uint32_t(bmi.colours[i].rgbGreen) << 8) |
                       bmi.colours[i].rgbBlue;

    std::vector<PixelRun> runs = KeyedPixelRuns(bits.data(), width, height, depth, table, key);
    // ExtCreateRegion expects one continuous block, the header followed directly by nCount
    // rectangles.
    std::vector<std::uint8_t> block(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(runs.size());
    data->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    SetRect(&data->rdh.rcBound, 0, 0, width, height);
    RECT* rects = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < runs.size(); ++i)
        SetRect(&rects[i], runs[i].left, runs[i].top, runs[i].right, runs[i].bottom);
    return ExtCreateRegion(nullptr, static_cast<DWORD>(block.size()), data);
}

// ---------------------------------------------------------------- progress bar

CImgProgress::CImgProgress(HINSTANCE instance)
    : CDialogBase(instance, IDD_PROGRESS),
      m_font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, L"宋体")) {}

// Destroys the window while the pictures and the font that Paint uses still exist.
CImgProgress::~CImgProgress() { DestroyWindow(); }

// Moves the window to (0, 0) of its parent, so placing the bar elsewhere has to come after this
// call. Without a background picture the window keeps its size.
void CImgProgress::LoadBitmaps(HINSTANCE module, LPCWSTR background, LPCWSTR foreground) {
    m_background.LoadFromResource(module, background);
    m_foreground.LoadFromResource(module, foreground);
    if (m_hWnd && !m_background.IsNull())
        MoveWindow(m_hWnd, 0, 0, m_background.GetWidth(), m_background.GetHeight(), TRUE);
}

void CImgProgress::SetPos(float fraction) {
    // Stored before the invalidation, so the paint that follows finds the new percent.
    m_position = ProgressPercent(fraction);
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

INT_PTR CImgProgress::DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    switch (msg) {
    case WM_ERASEBKGND:
        handled = true;
        return TRUE;
    case WM_PAINT:
        PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
        handled = true;
        return 0;
    default:
        return CDialogBase::DialogProc(msg, wp, lp, handled);
    }
}

void CImgProgress::Paint(HDC target) {
    RECT rc = ClientRect(m_hWnd);
    MemorySurface surface(target, rc.right, rc.bottom);
    if (!surface.ok()) return;
    // Read once, so that the fill and the written number agree even if another thread calls SetPos
    // during the paint.
    const int position = m_position.load();
    // Stays 0 when either picture is missing; the percent text is drawn regardless.
    m_lastFillCount = 0;
    if (!m_background.IsNull() && !m_foreground.IsNull()) {
        m_background.Draw(surface.dc(), 0, 0);
        const int fillWidth = m_foreground.GetWidth();
        m_lastFillCount = ProgressFillCount(position, m_background.GetWidth(), fillWidth);
        // With a background 300 wide and a fill 10 wide, 50 percent gives 13 copies, at x = 1, 11
        // and so on up to 121.
        for (int i = 0; i < m_lastFillCount; ++i) m_foreground.Draw(surface.dc(), i * fillWidth + 1, 0);
    }
    // ProgressPercent yields at most 100 and at least -1000000000, whose 12 characters with the
    // percent sign still fit.
    wchar_t text[16];
    swprintf(text, 16, L"%d%%", position);
    SelectedObject font(surface.dc(), m_font.get());
    SetTextColor(surface.dc(), RGB(0xFF, 0xF5, 0xC1));
    DrawTextW(surface.dc(), text, -1, &rc, DT_CENTER | DT_VCENTER);
    surface.CopyKeyed(target, 0, 0, kSkinKey);
}

// ---------------------------------------------------------------- bitmap button

BzButton::~BzButton() {
    if (m_hWnd) KillTimer(m_hWnd, 1);
}

void BzButton::PreSubclassWindow() {
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // The button types are values of one field, not separate flags, so the old type is cleared
    // first. Owner-draw makes the system request drawing through WM_DRAWITEM, which
    // OnReflectedMessage answers.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The strip holds four frames side by side, so a strip 400 wide gives frames of 100. The window
// takes the size of one frame and goes to (0, 0), which means MoveTo has to follow. When loading
// fails, the earlier frame size stays.
void BzButton::SetBitmap(HINSTANCE module, UINT id) {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    if (m_strip.LoadFromResource(module, id)) {
        m_frameWidth = m_strip.GetWidth() / 4;
        m_frameHeight = m_strip.GetHeight();
        if (m_hWnd) MoveWindow(m_hWnd, 0, 0, m_frameWidth, m_frameHeight, TRUE);
    }
}

// Applies the frame size as well. Before a successful SetBitmap that size is 0 by 0, and the
// window would shrink to nothing.
void BzButton::MoveTo(int x, int y) {
    if (m_hWnd) MoveWindow(m_hWnd, x, y, m_frameWidth, m_frameHeight, TRUE);
}

bool BzButton::OnReflectedMessage(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
    if (msg != WM_DRAWITEM) return false;
    // For WM_DRAWITEM alone, lp points to a DRAWITEMSTRUCT; other messages have left above.
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
    result = TRUE;
    return true;
}

// Works the frame out afresh for each request, replacing the state that WindowProc set. A hovered
// button without focus therefore goes back to frame 0 here.
void BzButton::DrawItem(const DRAWITEMSTRUCT& item) {
    ButtonDrawInput in;
    in.focus = (item.itemState & ODS_FOCUS) != 0;
    in.selected = (item.itemState & ODS_SELECTED) != 0;
    in.disabled = (item.itemState & ODS_DISABLED) != 0;
    in.stripLoaded = !m_strip.IsNull();
    in.stripWidth = m_strip.GetWidth();
    in.stripHeight = m_strip.GetHeight();
    in.mouseX = m_mouseX;
    in.mouseY = m_mouseY;
    in.tracking = m_tracking;
    m_state = ButtonFrameFor(in);
    Paint();
}

void BzButton::Paint() {
    const zq::WindowDC window(m_hWnd);
    if (!window) return;
    const HDC dc = window.get();
    RECT rc = ClientRect(m_hWnd);
    MemorySurface surface(dc, rc.right, rc.bottom);
    if (!surface.ok()) return;
    // Whatever the strip and the caption leave uncovered keeps the key colour and is not copied to
    // the window.
    surface.Fill(kSkinKey);
    // Stretches one frame over the client area. With frames of 100, state 2 takes the strip's
    // pixels from x = 200.
    if (m_state >= 0 && m_state <= 3 && !m_strip.IsNull())
        m_strip.Draw(surface.dc(), 0, 0, rc.right, rc.bottom, m_state * m_frameWidth, 0, m_frameWidth, m_frameHeight);
    if (!m_caption.empty()) {
        SetTextColor(surface.dc(), m_captionColour);
        DrawTextA(surface.dc(), m_caption.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    surface.CopyKeyed(dc, 0, 0, kSkinKey);
}

// Follows the pointer to show the hover frame. Entry is seen in WM_MOUSEMOVE; leaving sends no
// such message to the button, so a timer checks for it while m_tracking is set.
LRESULT BzButton::WindowProc(UINT msg, WPARAM, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE;
    case WM_MOUSEMOVE: {
        // The cast keeps the sign: -1 arrives as 65535 in the low word.
        const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
        if (!m_tracking && !m_strip.IsNull() && x >= 0 && x < m_strip.GetWidth() && y >= 0 &&
            y < m_strip.GetHeight()) {
            m_tracking = true;
            m_state = 1;
            POINT cursor{};
            GetCursorPos(&cursor);
            RECT window{};
            GetWindowRect(m_hWnd, &window);
            // The message's point may be out of date, so the present cursor position decides
            // whether to paint. If the pointer has already left, the timer still starts and its
            // next tick ends the tracking.
            const bool inside = PtInRect(&window, cursor) != FALSE;
            if (inside) Paint();
            SetTimer(m_hWnd, 1, 10, nullptr);
            if (!inside) return 0;
        }
        m_mouseX = x;
        m_mouseY = y;
        return Default();
    }
    case WM_TIMER: {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT window{};
        GetWindowRect(m_hWnd, &window);
        // Both the cursor and the window rectangle are in screen coordinates.
        if (!PtInRect(&window, cursor) && m_tracking) {
            KillTimer(m_hWnd, 1);
            m_tracking = false;
            // The disabled frame stays, since leaving the button does not enable it.
            if (m_state != 3) m_state = 0;
            Paint();
        }
        return Default();
    }
    default:
        return Default();
    }
}

// ---------------------------------------------------------------- transparent label

CTransparentStatic::CTransparentStatic()
    : m_font(CreateFontA(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_STROKE_PRECIS,
                         CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, "新宋体")) {}

CTransparentStatic::~CTransparentStatic() { UnsubclassWindow(); }

// A negative lfHeight gives the character height, so -12 yields 12. Without a font the result is
// 0, and LabelCharsPerLine then reports 0 too.
int CTransparentStatic::LineHeight() const {
    LOGFONTW lf{};
    if (!m_font || !GetObjectW(m_font.get(), sizeof lf, &lf)) return 0;
    return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

// Multi-line text is split here and not in Paint, using the client width of this moment.
// SetMultiLine and the window's final size must therefore come first; without a window the width
// is 0 and no lines result.
void CTransparentStatic::SetText(const std::string& text) {
    m_text = text;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    if (m_multiLine && !m_text.empty()) {
        RECT rc = m_hWnd ? ClientRect(m_hWnd) : RECT{};
        m_lines = LabelLines(m_text, LabelCharsPerLine(rc.right - rc.left, LineHeight()));
    }
    m_regionPending = true;
}

LRESULT CTransparentStatic::WindowProc(UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE;
    case WM_PAINT:
        PaintWindow(m_hWnd, [this](HDC dc) { Paint(dc); });
        return 0;
    default:
        return Default();
    }
}

void CTransparentStatic::Paint(HDC target) {
    RECT rc = ClientRect(m_hWnd);
    MemorySurface surface(target, rc.right, rc.bottom);
    if (!surface.ok()) return;
    surface.Fill(kSkinKey);
    SelectedObject font(surface.dc(), m_font.get());
    const int lineHeight = LineHeight();
    SetTextColor(surface.dc(), m_textColour);
    if (!m_text.empty()) {
        const int perLine = LabelCharsPerLine(rc.right - rc.left, lineHeight);
        // At 120 pixels and a line height of 12 a line has 10 characters. A text of 19 bytes
        // counts as 9 and is drawn whole, while 20 bytes count as 10 and are split or shortened.
        if (perLine <= 0 || static_cast<int>(m_text.size()) / 2 < perLine) {
            m_drawnText = m_text;
            DrawTextA(surface.dc(), m_text.c_str(), -1, &rc, m_format);
        } else if (m_multiLine) {
            for (std::size_t i = 0; i < m_lines.size(); ++i) {
                // Line i covers one line height from i * lineHeight, so at height 12 the third
                // line spans 24 to 36. Format 0 aligns left and top, whatever m_format says.
                RECT line{rc.left, rc.top + static_cast<int>(i) * lineHeight, rc.right,
                          rc.top + static_cast<int>(i + 1) * lineHeight};
                DrawTextA(surface.dc(), m_lines[i].c_str(), -1, &line, 0);
            }
        } else {
            m_drawnText = LabelSingleLineText(m_text, perLine);
            DrawTextA(surface.dc(), m_drawnText.c_str(), -1, &rc, m_format);
        }
    }
    // Has to run after the text is drawn, because the region is read from the surface's pixels.
    if (m_regionPending) {
        zq::UniqueRegion region(RegionOfSurface(surface, kSkinKey));
        if (region && SetWindowRgn(m_hWnd, region.get(), TRUE)) region.release();  // the system owns it now
        // Cleared even on failure, so the region is not rebuilt in every paint; the next SetText
        // asks for it again.
        m_regionPending = false;
    }
    surface.CopyKeyed(target, 0, 0, kSkinKey);
}
