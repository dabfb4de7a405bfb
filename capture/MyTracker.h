// The selection tracker of the capture dialog: the standard eight handles and inside, with
// the library's cursors, one colour for the frame and the handles, and a drag loop that
// hands every message to its window first, so the window's own mouse handlers keep running
// while a handle is dragged. Drawing a new frame only invalidates its window: the window
// paints the selection itself.
#pragma once
#include <windows.h>

#include "capture/GrabletHolders.h"
#include "capture/TrackerGeometry.h"

namespace grablet {

class CMyTracker {
public:
    // Cursors come from `resources`, the library's module.
    explicit CMyTracker(HINSTANCE resources);

    // In this order, as the tracker's operations are laid out.
    virtual void DrawTrackerRect(const RECT* rect, HWND wnd);
    virtual void AdjustRect(int hit, RECT* rect);
    virtual void OnChangedRect(const RECT& old);
    virtual unsigned GetHandleMask() const;
    virtual ~CMyTracker();
    virtual int GetHandleSize(const RECT* rect) const;

    CMyTracker(const CMyTracker&) = delete;
    CMyTracker& operator=(const CMyTracker&) = delete;

    void SetColor(COLORREF colour);
    COLORREF Color() const { return m_colour; }

    // Frame and handles of the current rectangle.
    void Draw(HDC dc) const;
    int HitTest(POINT client) const;
    // The repaint area of the current rectangle: frame and handles included.
    RECT TrackerArea() const;
    // Sets the cursor of the part under the pointer; false when the pointer is over none.
    bool SetCursor(HWND wnd, UINT nHitTest) const;
    // Moves or resizes the rectangle from a press at `client` until the button is released:
    // true when it changed. Escape, the right button or a lost capture put it back.
    bool Track(HWND wnd, POINT client, bool allowInvert = false);

    RECT m_rect{};
    unsigned m_nStyle = 0;
    SIZE m_sizeMin{};
    int m_nHandleSize = kDefaultHandleSize;
    bool m_allowInvert = false;  // of the drag under way

private:
    HCURSOR CursorFor(int hit) const;

    COLORREF m_colour = RGB(0, 0, 0);
    Pen m_solidPen;
    Pen m_dottedPen;
    HCURSOR m_cursors[9] = {};  // shared resource cursors, never destroyed
};

TrackRect ToTrack(const RECT& r);
RECT ToRect(const TrackRect& r);

}  // namespace grablet
