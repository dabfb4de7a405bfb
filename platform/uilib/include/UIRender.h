// Drawing primitives, image strings and the rich-text markup of labels.
#pragma once
#include "UIManager.h"

namespace DuiLib {

// A parsed image string: either a plain file name, or  file='..' source='l,t,r,b'
// dest='l,t,r,b' corner='l,t,r,b' fade='0..255' hole='true' xtiled='true' ytiled='true'
// mask='#FFRRGGBB'.
struct UILIB_API TDrawInfo {
    CDuiString sFile;
    RECT rcSource = {0, 0, 0, 0};  // all zero: the whole image
    RECT rcDest = {0, 0, 0, 0};    // relative to the control; all zero: the control
    RECT rcCorner = {0, 0, 0, 0};
    BYTE uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;
    bool bHasSource = false;
    bool bHasDest = false;
};

// One run of laid-out rich text (used by tests and by the painter).
struct UILIB_API THtmlRun {
    enum Kind { Text, Image, NewLine };
    Kind kind = Text;
    CDuiString sText;    // Text: the characters; Image: the image path
    DWORD dwColor = 0;   // 0: the control's text colour
    int iFont = -1;      // -1: the control's font
    int nImageCount = 1; // {i file n m}: image cut into n pictures, picture m
    int nImageIndex = 0;
    bool bBold = false, bUnderline = false, bItalic = false;
};

class UILIB_API CRenderEngine {
public:
    static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
    // Decodes PNG, JPEG, GIF or BMP (through GDI+) into a premultiplied 32-bit DIB.
    static TImageInfo* LoadImage(LPCTSTR pstrPath);
    static void FreeImage(TImageInfo* pImage);

    static bool ParseImageString(LPCTSTR pStrImage, TDrawInfo& info);
    // Draws an image string into rcItem, clipped to rcPaint. False when the image is
    // missing or cannot be decoded.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify = NULL);
    static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint,
                          const RECT& rcBmpPart, const RECT& rcCorners, bool alphaChannel,
                          BYTE uFade = 255, bool hole = false, bool xtiled = false, bool ytiled = false);
    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                             int nSteps);
    static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize,
                              DWORD dwPenColor);
    // Plain text with DT_* flags; iFont is a skin font id of pManager (-1 default).
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                         DWORD dwTextColor, int iFont, UINT uStyle);
    // Rich text: <c #rrggbb>..</c>, <b>..</b>, <u>..</u>, <i>..</i>, <n> (new line),
    // {i file}, {i file n m}, {f n}. "<<" and "{{" are literal brackets. Unknown tags are
    // dropped, unclosed ones run to the end. With DT_CALCRECT rc receives the extent.
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                             DWORD dwTextColor, int iFont, UINT uStyle);
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont,
                            UINT uStyle);

    // Parses rich-text markup into runs (pure, no drawing).
    static std::vector<THtmlRun> ParseHtml(LPCTSTR pstrText);
    // Whether an inline image path may be loaded: relative, no drive, no UNC, no "..".
    static bool IsSafeResourcePath(LPCTSTR pstrPath);
    // Colour from "#RRGGBB", "#AARRGGBB" or "0xAARRGGBB"; alpha FF when not given.
    static DWORD ParseColor(LPCTSTR pstrValue);
    // The frame rectangle i (0 normal, 1 hot, 2 pushed, 3 disabled) of a 4-frame strip.
    static RECT StripFrame(int width, int height, int i);

    static HBITMAP CreateARGB32Bitmap(HDC hDC, int cx, int cy, BYTE** pBits);
    // Saves an HBITMAP as PNG through GDI+.
    static bool SaveBitmapPng(HBITMAP hBitmap, LPCTSTR pstrFile);
};

// Makes text safe to format into rich-text markup: "<" becomes "<<" and "{" becomes "{{",
// so server text (names, signatures, notices) can never become a tag.
UILIB_API CDuiString EscapeMarkup(LPCTSTR pstrText);

} // namespace DuiLib
