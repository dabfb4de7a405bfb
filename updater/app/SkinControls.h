// The skinned controls of the progress window. Each paints into a memory surface and copies
// it onto its window leaving out magenta, so that whatever lies under a magenta pixel shows
// through; erasing the background does nothing for the same reason.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "updater/UpdateShared.h"
#include "updater/app/DibImage.h"
#include "updater/app/WinLayer.h"

constexpr COLORREF kSkinKey = RGB(255, 0, 255);

// The region of every pixel of `bitmap` that is not `key`; the caller owns it. Null when the
// bitmap cannot be read.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key);

// The progress bar: a background picture with a fill picture repeated over it and the
// percent written on top. A child dialog of its own template.
class CImgProgress : public CDialogBase, public IProgressBar {
public:
    explicit CImgProgress(HINSTANCE instance);
    ~CImgProgress() override;

    // Loads the background and the fill picture and takes the background's size.
    void LoadBitmaps(HINSTANCE module, LPCWSTR background, LPCWSTR foreground);
    // Any thread: stores the percent of the fraction and asks for a repaint.
    void SetPos(float fraction) override;
    int GetPos() const { return m_position.load(); }
    // Copies of the fill picture that the last paint drew.
    int LastFillCount() const { return m_lastFillCount; }

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

private:
    void Paint(HDC target);
    CDibImage m_background;
    CDibImage m_foreground;
    std::atomic<int> m_position{0};
    int m_lastFillCount = 0;
    zq::UniqueFont m_font;
};

// A push button drawn from a strip of four frames: normal, hover, pressed, disabled.
class BzButton : public CWindowBase {
public:
    BzButton() = default;
    ~BzButton() override;

    void SetBitmap(HINSTANCE module, UINT id);
    void MoveTo(int x, int y);
    void SetCaption(const std::string& caption, COLORREF colour) {
        m_caption = caption;
        m_captionColour = colour;
    }
    int GetState() const { return m_state; }
    bool IsTracking() const { return m_tracking; }

    bool OnReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void DrawItem(const DRAWITEMSTRUCT& item);
    void Paint();
    CDibImage m_strip;
    int m_state = 0;
    bool m_tracking = false;
    int m_mouseX = 0, m_mouseY = 0;
    int m_frameWidth = 0, m_frameHeight = 0;
    std::string m_caption;
    COLORREF m_captionColour = 0;
};

// A label whose window is exactly the pixels of its text.
class CTransparentStatic : public CWindowBase {
public:
    CTransparentStatic();
    ~CTransparentStatic() override;

    void SetText(const std::string& text);   // ANSI (GBK) text
    void SetTextColour(COLORREF colour) { m_textColour = colour; }
    void SetFormat(UINT format) { m_format = format; }
    void SetMultiLine(bool on) { m_multiLine = on; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The text of the last single-line paint, after cutting.
    const std::string& DrawnText() const { return m_drawnText; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    int LineHeight() const;
    void Paint(HDC target);
    zq::UniqueFont m_font;
    COLORREF m_textColour = 0;
    std::string m_text;
    std::vector<std::string> m_lines;
    std::string m_drawnText;
    bool m_regionPending = true;
    UINT m_format = DT_CENTER;
    bool m_multiLine = false;
};
