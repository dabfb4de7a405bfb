/*
 * Draws the UI with GDI: solid fills, lines, frames, gradients, images, plain text and text with
 * inline markup, and loads and saves bitmaps through GDI+. Images take two steps: an attribute
 * string is parsed into a TDrawInfo, then DrawImageString fetches the bitmap and passes resolved
 * rectangles to DrawImage, which cuts it into a centre and eight border pieces. Markup takes
 * three: ParseHtml makes styled runs, LayoutHtml measures and wraps them into lines, and
 * DrawHtmlText aligns and paints those lines. Loaded pixels are stored with premultiplied alpha
 * because AlphaBlend needs that form, so any new source of bitmaps has to keep to it.
 */
#include "Internal.h"
#include <algorithm>
#include <gdiplus.h>

namespace DuiLib {
using namespace detail;

DWORD CRenderEngine::AdjustColor(DWORD dwColor, short, short, short) { return dwColor; }

DWORD CRenderEngine::ParseColor(LPCTSTR v) { return detail::ParseColor(v); }

// Treats the image as four equal frames side by side and returns the one at index i, clamped to
// 0..3. For width 100, height 20 and i = 5 the result is {75, 0, 100, 20}. The division truncates,
// so a width of 102 gives 25-pixel frames and the last two columns are not used.
RECT CRenderEngine::StripFrame(int width, int height, int i) {
    int w = width / 4;
    if (i < 0) i = 0;
    if (i > 3) i = 3;
    return RECT{i * w, 0, (i + 1) * w, height};
}

// The caller owns the returned bitmap and must delete it. The pixel pointer belongs to the bitmap
// and is valid only as long as it exists; if creation fails, both come back null.
HBITMAP CRenderEngine::CreateARGB32Bitmap(HDC hDC, int cx, int cy, BYTE** pBits) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = cx;
    // The negative height puts row 0 at the start of the buffer, so LoadImage can copy rows in the
    // order GDI+ delivers them.
    bmi.bmiHeader.biHeight = -cy;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP h = ::CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
    if (pBits) *pBits = static_cast<BYTE*>(bits);
    return h;
}

// Returns a new TImageInfo that must be released with FreeImage, or null when the path is empty,
// the file is absent or the image can't be decoded. The pixels are copied into a separate DIB, so
// the GDI+ object, which keeps the file locked, can be deleted before returning.
TImageInfo* CRenderEngine::LoadImage(LPCTSTR pstrPath) {
    if (!pstrPath || !*pstrPath) return nullptr;
    if (::GetFileAttributes(pstrPath) == INVALID_FILE_ATTRIBUTES) return nullptr;
    EnsureGdiplus();
    Gdiplus::Bitmap* src = Gdiplus::Bitmap::FromFile(pstrPath);
    if (!src) return nullptr;
    TImageInfo* info = nullptr;
    // FromFile can return an object even when decoding failed, so the status has to be checked as
    // well as the pointer.
    if (src->GetLastStatus() == Gdiplus::Ok) {
        int cx = (int)src->GetWidth(), cy = (int)src->GetHeight();
        Gdiplus::Rect r(0, 0, cx, cy);
        Gdiplus::BitmapData data = {};
        // PixelFormat32bppPARGB makes GDI+ convert whatever the file holds to premultiplied 32-bit
        // pixels. Without that, half-transparent edges would come out too bright in AlphaBlend.
        if (cx > 0 && cy > 0 && src->LockBits(&r, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
            BYTE* bits = nullptr;
            HBITMAP hbmp = CreateARGB32Bitmap(NULL, cx, cy, &bits);
            if (hbmp) {
                bool alpha = false;
                for (int y = 0; y < cy; ++y) {
                    // The source row is found through Stride, which GDI+ chooses, while a
                    // destination row is exactly cx * 4 bytes because 32-bit rows need no padding.
                    const BYTE* s = static_cast<const BYTE*>(data.Scan0) + (ptrdiff_t)y * data.Stride;
                    BYTE* d = bits + (ptrdiff_t)y * cx * 4;
                    memcpy(d, s, (size_t)cx * 4);
                    // The scan stops at the first pixel that isn't fully opaque, but the row copy
                    // above continues for every row. An image with no such pixel keeps
                    // alphaChannel false and can take the cheaper opaque path in DrawImage.
                    for (int x = 0; x < cx && !alpha; ++x)
                        if (s[x * 4 + 3] != 0xFF) alpha = true;
                }
                info = new TImageInfo;
                info->hBitmap = hbmp;
                info->pBits = bits;
                info->nX = cx;
                info->nY = cy;
                info->alphaChannel = alpha;
                info->sPath = pstrPath;
            }
            src->UnlockBits(&data);
        }
    }
    delete src;
    return info;
}

void CRenderEngine::FreeImage(TImageInfo* p) {
    if (!p) return;
    if (p->hBitmap) ::DeleteObject(p->hBitmap);
    delete p;
}

// ------------------------------------------------------------------ image strings
static bool ReadQuoted(const wchar_t*& p, std::wstring& out) {
    while (*p == L' ') ++p;
    if (*p != L'\'' && *p != L'"') return false;
    wchar_t q = *p++;
    out.clear();
    while (*p && *p != q) out += *p++;
    if (*p != q) return false;
    ++p;
    return true;
}

// Writes name='value' pairs over whatever info already holds, so it serves both the base string
// and a later modifier. A repeated key takes its last value and an unknown key is skipped with its
// value. Parsing ends at the first malformed pair, while the pairs before it stay applied.
static void ApplyImageAttrs(LPCTSTR str, TDrawInfo& info) {
    const wchar_t* p = str;
    while (p && *p) {
        while (*p == L' ' || *p == L',') ++p;
        std::wstring key;
        while (*p && *p != L'=' && *p != L' ') key += *p++;
        while (*p == L' ') ++p;
        if (*p != L'=') break;
        ++p;
        std::wstring val;
        if (!ReadQuoted(p, val)) break;
        if (key == L"file" || key == L"res") info.sFile = val.c_str();
        else if (key == L"source") { info.rcSource = ParseRect(val.c_str()); info.bHasSource = true; }
        else if (key == L"dest") { info.rcDest = ParseRect(val.c_str()); info.bHasDest = true; }
        else if (key == L"corner") info.rcCorner = ParseRect(val.c_str());
        else if (key == L"fade") info.uFade = (BYTE)std::min(255, std::max(0, ParseInt(val.c_str())));
        else if (key == L"hole") info.bHole = ParseBool(val.c_str());
        else if (key == L"xtiled") info.bTiledX = ParseBool(val.c_str());
        else if (key == L"ytiled") info.bTiledY = ParseBool(val.c_str());
    }
}

// Resets info first, so nothing from an earlier parse survives. It returns false for empty input
// and for an attribute string that names no file; the plain form returns true without checking
// that the file exists.
bool CRenderEngine::ParseImageString(LPCTSTR pStrImage, TDrawInfo& info) {
    info = TDrawInfo();
    if (!pStrImage || !*pStrImage) return false;
    const wchar_t* p = pStrImage;
    while (*p == L' ') ++p;
    // Attribute form when it starts with  name='  ; otherwise the whole text is a file name.
    const wchar_t* eq = wcschr(p, L'=');
    bool attrForm = eq && (eq[1] == L'\'' || eq[1] == L'"');
    if (attrForm) {
        // The text before the first '=' must be letters only, so that a file name which happens to
        // contain =' is still read as a name. With "my pic='1'.png" the space fails the test and
        // the whole text becomes the file.
        for (const wchar_t* k = p; k < eq; ++k)
            if (!iswalpha(*k)) { attrForm = false; break; }
    }
    if (!attrForm) {
        info.sFile = p;
        return true;
    }
    ApplyImageAttrs(p, info);
    return !info.sFile.IsEmpty();
}

// Draws rcBmpPart into rc as nine pieces: corners keep their size, edges stretch along one
// direction and the centre stretches or tiles. With rc 100 wide, a 20-wide source and 4-pixel
// corners, source columns 4..16 fill destination columns 4..96. All-zero corners leave just the
// centre, a plain stretch.
void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool alphaChannel, BYTE uFade, bool hole, bool xtiled,
                              bool ytiled) {
    if (!hBitmap) return;
    RECT rcTest = {};
    if (!::IntersectRect(&rcTest, &rc, &rcPaint)) return;
    const zq::MemoryDC clone(::CreateCompatibleDC(hDC));
    const HDC hCloneDC = clone.get();
    const zq::SelectedObject selected(hCloneDC, hBitmap);
    ::SetStretchBltMode(hDC, HALFTONE);
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, uFade, AC_SRC_ALPHA};
    // The opaque copies ignore both per-pixel alpha and fade, so either one forces AlphaBlend. An
    // opaque image with a fade still works because its stored alpha bytes are all 255.
    bool blend = alphaChannel || uFade < 255;
    auto blit = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
        RECT d = {dx, dy, dx + dw, dy + dh}, t;
        // rcPaint only decides whether a piece is drawn at all. A piece that touches it is drawn
        // whole, so exact clipping has to come from the clip region of hDC.
        if (!::IntersectRect(&t, &d, &rcPaint)) return;
        if (blend) ::AlphaBlend(hDC, dx, dy, dw, dh, hCloneDC, sx, sy, sw, sh, bf);
        else if (dw == sw && dh == sh) ::BitBlt(hDC, dx, dy, dw, dh, hCloneDC, sx, sy, SRCCOPY);
        else ::StretchBlt(hDC, dx, dy, dw, dh, hCloneDC, sx, sy, sw, sh, SRCCOPY);
    };
    const RECT& s = rcBmpPart;
    const RECT& c = rcCorners;
    int dl = rc.left + c.left, dt = rc.top + c.top, dr = rc.right - c.right, db = rc.bottom - c.bottom;
    int sl = s.left + c.left, st = s.top + c.top, sr = s.right - c.right, sb = s.bottom - c.bottom;
    // With hole set the centre is left out and only the border pieces are drawn.
    if (!hole) {
        if (!xtiled && !ytiled) {
            blit(dl, dt, dr - dl, db - dt, sl, st, sr - sl, sb - st);
        } else {
            int tw = sr - sl, th = sb - st;
            // A zero or negative tile size would keep the loops from advancing, so it is ruled out
            // before they start.
            if (tw > 0 && th > 0) {
                for (int y = dt; y < db; y += (ytiled ? th : db - dt)) {
                    int h = ytiled ? std::min(th, db - y) : db - dt;
                    // A direction that isn't tiled steps by the full extent and runs once. The
                    // last tile is cropped, not squeezed: 12-pixel tiles from 4 to 96 end with one
                    // at 88 that is 8 wide and takes only 8 source columns.
                    for (int x = dl; x < dr; x += (xtiled ? tw : dr - dl)) {
                        int w = xtiled ? std::min(tw, dr - x) : dr - dl;
                        blit(x, y, w, h, sl, st, xtiled ? w : tw, ytiled ? h : th);
                    }
                }
            }
        }
    }
    if (c.left || c.top || c.right || c.bottom) {
        blit(rc.left, rc.top, c.left, c.top, s.left, s.top, c.left, c.top);
        blit(dl, rc.top, dr - dl, c.top, sl, s.top, sr - sl, c.top);
        blit(dr, rc.top, c.right, c.top, sr, s.top, c.right, c.top);
        blit(rc.left, dt, c.left, db - dt, s.left, st, c.left, sb - st);
        blit(dr, dt, c.right, db - dt, sr, st, c.right, sb - st);
        blit(rc.left, db, c.left, c.bottom, s.left, sb, c.left, c.bottom);
        blit(dl, db, dr - dl, c.bottom, sl, sb, sr - sl, c.bottom);
        blit(dr, db, c.right, c.bottom, sr, sb, c.right, c.bottom);
    }
}

static const TImageInfo* FindImage(CPaintManagerUI* pm, LPCTSTR file) {
    if (pm) return pm->GetImageEx(file);
    CPaintManagerUI tmp;  // cache is process-wide; a temporary manager only looks it up
    return tmp.GetImageEx(file);
}

// Returns false when the string is invalid or the image isn't found, and true once it is found,
// even if nothing needs painting. Callers can thus tell a missing image from one outside the paint
// area.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify) {
    TDrawInfo info;
    if (!ParseImageString(pStrImage, info)) return false;
    // The modifier must come after ParseImageString, which resets info. Its attributes override
    // those of the base string, the file included.
    if (pStrModify && *pStrModify) ApplyImageAttrs(pStrModify, info);
    const TImageInfo* img = FindImage(pManager, info.sFile);
    if (!img) return false;
    RECT src = info.bHasSource ? info.rcSource : RECT{0, 0, img->nX, img->nY};
    // Reading beyond the bitmap is avoided by cutting the right and bottom of the source to the
    // image size: source '0,0,50,50' on a 32x32 image becomes 0,0,32,32.
    if (src.right > img->nX) src.right = img->nX;
    if (src.bottom > img->nY) src.bottom = img->nY;
    RECT dst = rcItem;
    // dest is relative to the item's top left corner. Its right and bottom are cut to the item,
    // and since the source stays the same, the image is squeezed into the smaller area.
    if (info.bHasDest) {
        dst = RECT{rcItem.left + info.rcDest.left, rcItem.top + info.rcDest.top, rcItem.left + info.rcDest.right,
                   rcItem.top + info.rcDest.bottom};
        if (dst.right > rcItem.right) dst.right = rcItem.right;
        if (dst.bottom > rcItem.bottom) dst.bottom = rcItem.bottom;
    }
    RECT clip = {};
    if (!::IntersectRect(&clip, &rcItem, &rcPaint)) return true;
    DrawImage(hDC, img->hBitmap, dst, clip, src, info.rcCorner, img->alphaChannel, info.uFade, info.bHole,
              info.bTiledX, info.bTiledY);
    return true;
}

// ------------------------------------------------------------------ primitives
void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    if (color == 0 || RectEmpty(rc)) return;
    BYTE a = (BYTE)(color >> 24);
    if (a == 0 || a == 255) {
        const zq::UniqueBrush br(::CreateSolidBrush(ArgbToColorRef(color)));
        ::FillRect(hDC, &rc, br.get());
        return;
    }
    const zq::MemoryDC memory(::CreateCompatibleDC(hDC));
    const HDC mem = memory.get();
    BYTE* bits = nullptr;
    const zq::UniqueBitmap bmp(CreateARGB32Bitmap(hDC, 1, 1, &bits));
    if (!bmp) return;
    // The bytes are in blue, green, red, alpha order and premultiplied. For 0x80FF0000 alpha is
    // 128 and red is 255 * 128 / 255 = 128, which gives 0, 0, 128, 128.
    bits[0] = (BYTE)((color & 0xFF) * a / 255);
    bits[1] = (BYTE)(((color >> 8) & 0xFF) * a / 255);
    bits[2] = (BYTE)(((color >> 16) & 0xFF) * a / 255);
    bits[3] = a;
    // Declared after the DC and the bitmap, so it is destroyed before them; GDI won't properly
    // delete a bitmap that is still selected.
    const zq::SelectedObject selected(mem, bmp.get());
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, 1, 1, bf);
}

// GradientFill takes 16-bit channels, so each 8-bit value moves to the high byte and 0xFF becomes
// 0xFF00. The alpha of c1 and c2 isn't read.
void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD c1, DWORD c2, bool bVertical, int) {
    TRIVERTEX v[2] = {};
    v[0].x = rc.left; v[0].y = rc.top;
    v[0].Red = (COLOR16)(((c1 >> 16) & 0xFF) << 8); v[0].Green = (COLOR16)(((c1 >> 8) & 0xFF) << 8);
    v[0].Blue = (COLOR16)((c1 & 0xFF) << 8); v[0].Alpha = 0xFF00;
    v[1].x = rc.right; v[1].y = rc.bottom;
    v[1].Red = (COLOR16)(((c2 >> 16) & 0xFF) << 8); v[1].Green = (COLOR16)(((c2 >> 8) & 0xFF) << 8);
    v[1].Blue = (COLOR16)((c2 & 0xFF) << 8); v[1].Alpha = 0xFF00;
    GRADIENT_RECT gr = {0, 1};
    ::GradientFill(hDC, v, 2, &gr, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

// LineTo leaves out the end point, so the pixel at right, bottom isn't part of a thin line.
void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    const zq::UniquePen pen(::CreatePen(PS_SOLID, nSize, ArgbToColorRef(dwPenColor)));
    const zq::SelectedObject selected(hDC, pen.get());
    ::MoveToEx(hDC, rc.left, rc.top, NULL);
    ::LineTo(hDC, rc.right, rc.bottom);
}

// Builds the border inwards as nSize rings of one pixel: for 0,0,10,10 and size 2 the second ring
// is 1,1,9,9. It goes through DrawColor, so translucent colours work, and it stops once the rings
// use up the rectangle.
void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    if (nSize <= 0) return;
    for (int i = 0; i < nSize; ++i) {
        RECT r = {rc.left + i, rc.top + i, rc.right - i, rc.bottom - i};
        if (RectEmpty(r)) break;
        DrawColor(hDC, RECT{r.left, r.top, r.right, r.top + 1}, dwPenColor);
        DrawColor(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dwPenColor);
        // The vertical sides leave out the top and bottom rows, which the horizontal strips
        // already cover; otherwise a translucent colour would be blended twice in the corners.
        DrawColor(hDC, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, dwPenColor);
        DrawColor(hDC, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, dwPenColor);
    }
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor) {
    const zq::UniquePen pen(::CreatePen(PS_SOLID, nSize, ArgbToColorRef(dwPenColor)));
    const zq::SelectedObject selectedPen(hDC, pen.get());
    // The hollow brush keeps RoundRect from filling the inside, so only the outline is painted.
    const zq::SelectedObject selectedBrush(hDC, ::GetStockObject(HOLLOW_BRUSH));
    ::RoundRect(hDC, rc.left, rc.top, rc.right, rc.bottom, width, height);
}

static HFONT FontOf(CPaintManagerUI* pm, int iFont) {
    if (pm) return pm->GetFont(iFont);
    return (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle) {
    if (!pstrText) return;
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, ArgbToColorRef(dwTextColor));
    // DT_NOPREFIX shows '&' as it is instead of underlining the next letter. With DT_CALCRECT in
    // uStyle the call changes rc and draws nothing.
    const zq::SelectedObject selected(hDC, FontOf(pManager, iFont));
    ::DrawText(hDC, pstrText, -1, &rc, uStyle | DT_NOPREFIX);
}

// ------------------------------------------------------------------ rich text
CDuiString EscapeMarkup(LPCTSTR pstrText) {
    std::wstring out;
    for (const wchar_t* p = pstrText; p && *p; ++p) {
        out += *p;
        if (*p == L'<' || *p == L'{') out += *p;
    }
    return CDuiString(out);
}

// CON, PRN, AUX, NUL, COM1..9 and LPT1..9 name a device in every folder and with any
// extension (trailing spaces before it included).
static bool IsDeviceName(const std::wstring& part) {
    // Cutting at the first dot, not the last, makes "com1.tar.gz" compare as COM1.
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (auto& c : base) c = (wchar_t)towupper(c);
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

// Accepts only relative paths that can't climb out of their folder, judging by the text alone
// without looking at the disk. Any ".." part is refused, even in "img/../a.png", which would stay
// inside. Empty parts and "." are allowed.
bool CRenderEngine::IsSafeResourcePath(LPCTSTR p) {
    if (!p || !*p) return false;
    if (IsAbsolutePath(p)) return false;  // drive, root or UNC
    std::wstring s(p);
    for (auto& c : s)
        if (c == L'/') c = L'\\';
    if (s.find(L':') != std::wstring::npos) return false;  // streams, devices
    size_t start = 0;
    // The comparison is <= so that the last part is checked too; after it, start becomes size + 1
    // and the loop ends.
    while (start <= s.size()) {
        size_t end = s.find(L'\\', start);
        if (end == std::wstring::npos) end = s.size();
        std::wstring part = s.substr(start, end - start);
        if (part == L"..") return false;
        // Trailing dots and spaces are dropped by the path rules, so "..." or ".. " may
        // still climb out.
        if (part != L"." && !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos) return false;
        if (IsDeviceName(part)) return false;
        start = end + 1;
    }
    return true;
}

// Turns markup into a flat list of runs in reading order. Every style change first flushes the
// collected text, so a run has one style throughout: "a<b>c</b>" gives "a" plain and "c" bold.
// Unclosed styles last to the end and surplus closing tags do nothing.
std::vector<THtmlRun> CRenderEngine::ParseHtml(LPCTSTR pstrText) {
    std::vector<THtmlRun> runs;
    std::vector<DWORD> colors;
    // These are depths, not flags, so in "<b><b>x</b>y</b>" the y is still bold. Colours nest
    // through a stack in the same way, while a font tag simply replaces the current font.
    int font = -1, bold = 0, underline = 0, italic = 0;
    std::wstring text;
    auto flush = [&]() {
        if (text.empty()) return;
        THtmlRun r;
        r.kind = THtmlRun::Text;
        r.sText = text.c_str();
        // Colour 0 stands for "none set", which LayoutHtml replaces with the caller's text colour.
        r.dwColor = colors.empty() ? 0 : colors.back();
        r.iFont = font;
        r.bBold = bold > 0;
        r.bUnderline = underline > 0;
        r.bItalic = italic > 0;
        runs.push_back(r);
        text.clear();
    };
    const wchar_t* p = pstrText;
    while (p && *p) {
        wchar_t ch = *p;
        // This test has to come before tag parsing. "<<b>" yields one '<' and then plain "b>", so
        // it shows as "<b>" without turning bold on.
        if ((ch == L'<' || ch == L'{') && p[1] == ch) {  // escaped bracket
            text += ch;
            p += 2;
            continue;
        }
        if (ch != L'<' && ch != L'{') {
            text += ch;
            ++p;
            continue;
        }
        wchar_t close = (ch == L'<') ? L'>' : L'}';
        const wchar_t* end = wcschr(p + 1, close);
        if (!end) {  // not a tag: show the rest as it is
            text += p;
            break;
        }
        std::wstring tag(p + 1, end);
        p = end + 1;
        // Split into the name and its argument.
        size_t b = tag.find_first_not_of(L' ');
        if (b == std::wstring::npos) continue;
        tag = tag.substr(b);
        size_t sp = tag.find(L' ');
        std::wstring name = tag.substr(0, sp);
        std::wstring arg = sp == std::wstring::npos ? std::wstring() : tag.substr(sp + 1);
        while (!arg.empty() && arg.back() == L' ') arg.pop_back();
        while (!arg.empty() && arg.front() == L' ') arg.erase(arg.begin());
        if (ch == L'<') {
            if (name == L"c") { flush(); colors.push_back(detail::ParseColor(arg.c_str())); }
            else if (name == L"/c") { flush(); if (!colors.empty()) colors.pop_back(); }
            else if (name == L"b") { flush(); ++bold; }
            else if (name == L"/b") { flush(); if (bold) --bold; }
            else if (name == L"u") { flush(); ++underline; }
            else if (name == L"/u") { flush(); if (underline) --underline; }
            else if (name == L"i") { flush(); ++italic; }
            else if (name == L"/i") { flush(); if (italic) --italic; }
            else if (name == L"n") {
                flush();
                THtmlRun r;
                r.kind = THtmlRun::NewLine;
                runs.push_back(r);
            }
            // anything else: an unknown tag, dropped
        } else {
            if (name == L"i") {
                flush();
                THtmlRun r;
                r.kind = THtmlRun::Image;
                // {i file [n m]}: the file name may not contain spaces.
                size_t s2 = arg.find(L' ');
                std::wstring file = arg.substr(0, s2);
                r.sText = file.c_str();
                if (s2 != std::wstring::npos) {
                    int n = 1, m = 0;
                    if (swscanf(arg.c_str() + s2, L"%d %d", &n, &m) >= 1) {
                        // A count below 1 becomes 1 because LayoutHtml divides the image width by
                        // it, and an index outside the count falls back to 0. "4 2" picks the
                        // third of four frames, "4 9" the first.
                        r.nImageCount = n > 0 ? n : 1;
                        r.nImageIndex = (m >= 0 && m < r.nImageCount) ? m : 0;
                    }
                }
                if (!file.empty()) runs.push_back(r);
            } else if (name == L"f") {
                flush();
                // An argument that isn't a number gives font 0, while an empty one returns to the
                // base font.
                font = arg.empty() ? -1 : (int)wcstol(arg.c_str(), NULL, 10);
            } else if (name == L"/f") {
                flush();
                font = -1;
            }
        }
    }
    flush();
    return runs;
}

namespace {
// One measured item on a line, with font and colour already resolved so that painting needs no
// further lookup. Text pieces have no img, image pieces have no font, and img is borrowed, not
// owned.
struct Piece {
    THtmlRun::Kind kind;
    std::wstring text;
    HFONT font;
    DWORD color;
    const TImageInfo* img;
    RECT src;
    int cx, cy, ascent;
};
struct Line {
    std::vector<Piece> pieces;
    int cx = 0, cy = 0, ascent = 0;
};
} // namespace

// Breaks the runs into lines no wider than maxWidth where possible, then sets each line's height.
// DT_SINGLELINE turns off wrapping and ignores line break tags. There is always at least one line,
// even for empty text.
static std::vector<Line> LayoutHtml(HDC hDC, CPaintManagerUI* pm, int maxWidth, LPCTSTR text, DWORD baseColor,
                                    int baseFont, UINT uStyle) {
    std::vector<Line> lines(1);
    bool wrap = !(uStyle & DT_SINGLELINE);
    HFONT baseHFont = FontOf(pm, baseFont);
    for (const THtmlRun& r : CRenderEngine::ParseHtml(text)) {
        if (r.kind == THtmlRun::NewLine) {
            if (wrap) lines.emplace_back();
            continue;
        }
        if (r.kind == THtmlRun::Image) {
            if (!CRenderEngine::IsSafeResourcePath(r.sText)) continue;  // never outside the skin folder
            const TImageInfo* img = FindImage(pm, r.sText);
            if (!img) continue;
            // Frames lie side by side: a 64-wide image with 4 frames and index 2 uses source
            // columns 32..48.
            int w = img->nX / r.nImageCount;
            Piece pc{THtmlRun::Image, L"", NULL, 0, img, RECT{w * r.nImageIndex, 0, w * (r.nImageIndex + 1), img->nY},
                     w, img->nY, img->nY};
            // An image wider than maxWidth still goes on an empty line, since moving it further
            // down wouldn't help.
            if (wrap && lines.back().cx + w > maxWidth && !lines.back().pieces.empty()) lines.emplace_back();
            lines.back().pieces.push_back(pc);
            lines.back().cx += w;
            continue;
        }
        HFONT f = r.iFont >= 0 ? FontOf(pm, r.iFont) : baseHFont;
        // Run styles are added to those of the chosen font, so a base font that is already bold
        // stays bold. Finding the variant takes a manager; without one the style is ignored.
        if ((r.bBold || r.bUnderline || r.bItalic) && pm) {
            TFontInfo* fi = pm->GetFontInfo(f);
            f = pm->GetFont(fi->sFontName, fi->iSize, fi->bBold || r.bBold, fi->bUnderline || r.bUnderline,
                            fi->bItalic || r.bItalic);
        }
        const zq::SelectedObject selected(hDC, f);
        TEXTMETRIC tm = {};
        ::GetTextMetrics(hDC, &tm);
        DWORD color = r.dwColor ? r.dwColor : baseColor;
        std::wstring rest = r.sText.Str();
        while (!rest.empty()) {
            // Adding to lines can move its storage and invalidate this reference, so each path
            // that adds a line does so as its last step and the next pass fetches the reference
            // again.
            Line& ln = lines.back();
            int room = maxWidth - ln.cx;
            int fit = (int)rest.size();
            SIZE sz = {};
            if (wrap) {
                ::GetTextExtentExPoint(hDC, rest.c_str(), (int)rest.size(), room > 0 ? room : 0, &fit, NULL, &sz);
                if (fit < (int)rest.size()) {
                    // At least one character is placed on an empty line even if it is too wide.
                    // Otherwise a very narrow maxWidth would add empty lines forever.
                    if (fit == 0 && ln.pieces.empty()) fit = 1;
                    if (fit == 0) { lines.emplace_back(); continue; }
                    // Prefer breaking after a space for Latin words.
                    int sp = -1;
                    for (int i = fit; i > 0; --i)
                        if (rest[(size_t)i - 1] == L' ') { sp = i; break; }
                    // Steps back to the last space only if the next character is non-space and
                    // below 0x2E80; from there on, as in Chinese text, a break may fall between
                    // any two characters. If 8 characters of "hello world" fit, the break moves to
                    // 6, leaving "hello " here and "world" for the next line. A word with no space
                    // before it is cut where it stops fitting.
                    if (sp > 0 && rest[(size_t)fit] > 0x20 && rest[(size_t)fit] < 0x2E80) fit = sp;
                }
            }
            std::wstring part = rest.substr(0, (size_t)fit);
            ::GetTextExtentPoint32(hDC, part.c_str(), (int)part.size(), &sz);
            ln.pieces.push_back(Piece{THtmlRun::Text, part, f, color, nullptr, RECT{}, (int)sz.cx, (int)tm.tmHeight,
                                      (int)tm.tmAscent});
            ln.cx += sz.cx;
            rest.erase(0, (size_t)fit);
            if (!rest.empty()) lines.emplace_back();
        }
    }
    // The base font's metrics give a height to lines without pieces, so two line breaks in a row
    // leave a visible gap.
    TEXTMETRIC tm = {};
    {
        const zq::SelectedObject selected(hDC, baseHFont);
        ::GetTextMetrics(hDC, &tm);
    }
    for (Line& ln : lines) {
        int maxAscent = 0, maxDescent = 0;
        for (auto& pc : ln.pieces) {
            maxAscent = std::max(maxAscent, pc.ascent);
            // Ascent and descent are maximised separately so that mixed fonts share a baseline.
            // Text with ascent 12 and height 16 beside a 20-pixel image gives 20 + 4 = 24.
            maxDescent = std::max(maxDescent, pc.cy - pc.ascent);
        }
        if (ln.pieces.empty()) { maxAscent = tm.tmAscent; maxDescent = tm.tmDescent; }
        ln.ascent = maxAscent;
        ln.cy = maxAscent + maxDescent;
    }
    return lines;
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                                 int iFont, UINT uStyle) {
    if (!pstrText) return;
    int maxWidth = rc.right - rc.left;
    std::vector<Line> lines = LayoutHtml(hDC, pManager, maxWidth, pstrText, dwTextColor, iFont, uStyle);
    int totalH = 0, maxW = 0;
    for (auto& ln : lines) {
        totalH += ln.cy;
        maxW = std::max(maxW, ln.cx);
    }
    // Measuring returns before anything is painted and shrinks or grows rc to the content. The
    // incoming width still matters, as it is the wrap limit.
    if (uStyle & DT_CALCRECT) {
        rc.right = rc.left + maxW;
        rc.bottom = rc.top + totalH;
        return;
    }
    int y = rc.top;
    // Text taller than rc starts at the top whichever vertical style is set, so its first lines
    // stay visible.
    if ((uStyle & DT_VCENTER) && totalH < rc.bottom - rc.top) y = rc.top + (rc.bottom - rc.top - totalH) / 2;
    else if ((uStyle & DT_BOTTOM) && totalH < rc.bottom - rc.top) y = rc.bottom - totalH;
    ClipScope clip(hDC, rc);
    ::SetBkMode(hDC, TRANSPARENT);
    for (auto& ln : lines) {
        int x = rc.left;
        if (uStyle & DT_CENTER) x = rc.left + (maxWidth - ln.cx) / 2;
        else if (uStyle & DT_RIGHT) x = rc.right - ln.cx;
        for (auto& pc : ln.pieces) {
            if (pc.kind == THtmlRun::Image) {
                // Images are centred in the line instead of standing on the baseline: a 20-pixel
                // image in a 24-pixel line starts 2 pixels down.
                int iy = y + (ln.cy - pc.cy) / 2;
                RECT d = {x, iy, x + pc.cx, iy + pc.cy};
                DrawImage(hDC, pc.img->hBitmap, d, rc, pc.src, RECT{0, 0, 0, 0}, pc.img->alphaChannel);
            } else {
                const zq::SelectedObject selected(hDC, pc.font);
                ::SetTextColor(hDC, ArgbToColorRef(pc.color));
                ::TextOut(hDC, x, y + ln.ascent - pc.ascent, pc.text.c_str(), (int)pc.text.size());
            }
            x += pc.cx;
        }
        y += ln.cy;
        if (y >= rc.bottom) break;
    }
}

// Measures the text as a single line in the given font; markup tags count as ordinary characters,
// and null gives 0 x 0.
SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT) {
    SIZE sz = {0, 0};
    if (!pstrText) return sz;
    const zq::SelectedObject selected(hDC, FontOf(pManager, iFont));
    ::GetTextExtentPoint32(hDC, pstrText, lstrlen(pstrText), &sz);
    return sz;
}

bool CRenderEngine::SaveBitmapPng(HBITMAP hBitmap, LPCTSTR pstrFile) {
    if (!hBitmap || !pstrFile) return false;
    EnsureGdiplus();
    UINT num = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&num, &size);
    if (size == 0) return false;
    // The buffer is sized in bytes, not as num structures, because GDI+ also stores the strings
    // the entries point to in it. It must stay alive while MimeType is read.
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(num, size, codecs);
    CLSID clsid = {};
    bool found = false;
    for (UINT i = 0; i < num; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) { clsid = codecs[i].Clsid; found = true; }
    if (!found) return false;
    // The GDI+ object is a wrapper that is deleted here; hBitmap itself stays with the caller.
    Gdiplus::Bitmap* bmp = Gdiplus::Bitmap::FromHBITMAP(hBitmap, NULL);
    if (!bmp) return false;
    bool ok = bmp->Save(pstrFile, &clsid, NULL) == Gdiplus::Ok;
    delete bmp;
    return ok;
}

} // namespace DuiLib
