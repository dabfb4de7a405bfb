// The selection tracker's arithmetic, apart from any window: where the eight handles lie,
// what a point hits, how a drag moves or resizes the rectangle, the minimum size, and the
// cut of a rectangle to the screen. Built in both trees, so it is tested natively.
#pragma once

namespace grablet {

struct TrackPoint {
    int x = 0, y = 0;
};

// Edges as a window rectangle holds them: right and bottom lie just past the last pixel.
// A rectangle drawn from bottom-right to top-left is "reversed" until normalised.
struct TrackRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(TrackPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const TrackRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TrackRect& o) const { return !(*this == o); }
};

// The tracker's style bits. Only the frame line and where the handles sit change anything;
// the other bits of a style value have no effect.
enum TrackStyle : unsigned {
    kSolidLine = 0x01,
    kDottedLine = 0x02,
    kResizeInside = 0x08,
    kResizeOutside = 0x10,
};

// Hit codes: the four corners, the four edges, the inside, nothing.
enum TrackHit : int {
    kHitNothing = -1,
    kHitTopLeft = 0,
    kHitTopRight = 1,
    kHitBottomRight = 2,
    kHitBottomLeft = 3,
    kHitTop = 4,
    kHitRight = 5,
    kHitBottom = 6,
    kHitLeft = 7,
    kHitMiddle = 8,
};

constexpr unsigned kAllHandles = 0xFF;  // bit n: handle n is shown

TrackRect Normalized(TrackRect r);
TrackRect Inflated(TrackRect r, int by);

// The frame is drawn one pixel outside the rectangle, so the selected pixels stay visible.
TrackRect FrameRect(const TrackRect& r);

// The square of handle `handle` (0 to 7) of size `size`; empty when the style has no handles.
TrackRect HandleRect(const TrackRect& r, int handle, int size, unsigned style);

// Which handles a rectangle shows: the edge handles only where the side leaves room for them.
unsigned HandleMask(const TrackRect& r, int size);

// The handle under the point first, then the inside (frame included), else kHitNothing.
int HitTest(const TrackRect& r, TrackPoint p, int size, unsigned style, unsigned mask);

// Everything a press can change, with its frame and handles: what must be repainted.
TrackRect TrackerArea(const TrackRect& r, int size);

// The rectangle after dragging `hit` from `from` to `to`, starting from the normalised `start`:
// the inside moves the whole rectangle, a corner its two edges, an edge handle its one edge.
TrackRect DragRect(const TrackRect& start, int hit, TrackPoint from, TrackPoint to);

// Keeps the sides that `hit` moves at least the minimum apart. Without inversion the moved edge
// stays on its own side of the fixed one; with it, the rectangle may flip but not shrink.
void EnforceMinimum(TrackRect& r, int hit, int minWidth, int minHeight, bool allowInvert);

// The part of a rectangle that lies on a screen of the given size (empty when none does).
TrackRect ClampToScreen(TrackRect r, int width, int height);

// The handle size from the system's setting; a value that is not positive keeps the default.
int HandleSizeFromSetting(int value);
constexpr int kDefaultHandleSize = 4;

}  // namespace grablet
