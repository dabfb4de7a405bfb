// CWINButton: a Win32 push button drawn from a four-frame PNG strip (normal, hover or focus,
// pressed, disabled), shaped to the strip's non-magenta pixels, with a drawn gradient look
// when it has no picture.
#pragma once
#include <windows.h>
#include "common/WinHandles.h"
#include "uninstaller/ZqImage.h"

class CWINButton {
public:
    CWINButton();
    virtual ~CWINButton();
    CWINButton(const CWINButton&) = delete;
    CWINButton& operator=(const CWINButton&) = delete;

    bool Attach(HWND button);
    bool LoadPicture(HINSTANCE inst, UINT id);
    void Enable(bool enable);

    // Set by the owner before the first hover: show the hand cursor over the enabled button.
    bool m_bHandCursor = false;

    HWND Window() const { return m_hWnd; }
    bool HasPicture() const { return m_bHasPicture; }
    bool IsHover() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }
    bool IsFocused() const { return m_bFocused; }
    // Which frame of the strip the button shows now: 3 disabled, 2 pressed, 1 hover or focus, 0.
    int FrameIndex() const;
    const ZqImage& Picture() const { return m_picture; }

    static const COLORREF kKeyColour = RGB(255, 0, 255);
    static const char kPropName[];

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    void Detach();
    void OnPaint();
    void PaintPicture(HDC dc, const RECT& client);
    void PaintPlain(HDC dc, const RECT& client);
    void PaintText(HDC dc, RECT rc);

    HWND m_hToolTip = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hParent = nullptr;
    WNDPROC m_prevProc = nullptr;
    HICON m_hIcon = nullptr;
    ZqImage m_picture;
    BITMAP m_bitmap{};
    COLORREF m_textColour = RGB(0, 0, 0);
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bEnabled = true;
    bool m_bFocused = false;
    bool m_bHasPicture = false;
    char m_text[256] = {};
    zq::UniqueFont m_hFont;
    zq::UniquePen m_penBorder;
    bool m_bTracking = false;
};
