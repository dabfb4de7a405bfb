/*
 * Works out the tracker's rectangles with plain integers and keeps no state. Handles, mask, hit
 * test and repaint area all start from FrameRect, so what is drawn, hit and repainted agree, even
 * for a reversed rectangle. A drag step is DragRect followed by EnforceMinimum, which needs the
 * same hit code to know which edges moved.
 */
#include "capture/TrackerGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace grablet {

TrackRect Normalized(TrackRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

TrackRect Inflated(TrackRect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Normalising comes first because growing a reversed rectangle would pull its edges together: left
// 20 and right 10 would become 19 and 11.
TrackRect FrameRect(const TrackRect& r) { return Inflated(Normalized(r), 1); }

TrackRect HandleRect(const TrackRect& r, int handle, int size, unsigned style) {
    const bool outside = (style & kResizeOutside) != 0;
    if (!outside && !(style & kResizeInside)) return {};
    const TrackRect o = FrameRect(r);
    const int s = size;
    // Centres the edge handles on the frame: for left 10, right 50 and size 4 the frame is 9 to
    // 51, so mx is 9 + 38 / 2 = 28 and the handle covers 28 to 32.
    const int mx = o.left + (o.Width() - s) / 2, my = o.top + (o.Height() - s) / 2;
    // Outside, a handle lies just past the frame; inside, just within it.
    const int west = outside ? o.left - s : o.left;
    const int east = outside ? o.right : o.right - s;
    const int north = outside ? o.top - s : o.top;
    const int south = outside ? o.bottom : o.bottom - s;
    TrackPoint at;
    switch (handle) {
        case kHitTopLeft: at = {west, north}; break;
        case kHitTopRight: at = {east, north}; break;
        case kHitBottomRight: at = {east, south}; break;
        case kHitBottomLeft: at = {west, south}; break;
        case kHitTop: at = {mx, north}; break;
        case kHitRight: at = {east, my}; break;
        case kHitBottom: at = {mx, south}; break;
        case kHitLeft: at = {west, my}; break;
        default: return {};
    }
    return {at.x, at.y, at.x + s, at.y + s};
}

unsigned HandleMask(const TrackRect& r, int size) {
    const TrackRect o = FrameRect(r);
    unsigned mask = 0x0F;  // the corners always
    // A side needs room for three handles, measured on the frame: at size 4 a selection 10 wide
    // has a frame of 12 and shows them, one 9 wide does not.
    if (o.Width() >= 3 * size) mask |= (1u << kHitTop) | (1u << kHitBottom);
    if (o.Height() >= 3 * size) mask |= (1u << kHitLeft) | (1u << kHitRight);
    return mask;
}

int HitTest(const TrackRect& r, TrackPoint p, int size, unsigned style, unsigned mask) {
    // Corners have the lowest codes, so they win where handles overlap. Without a handle style the
    // rectangles are empty and contain no point.
    for (int h = kHitTopLeft; h <= kHitLeft; ++h) {
        if ((mask & (1u << h)) && HandleRect(r, h, size, style).Contains(p)) return h;
    }
    return FrameRect(r).Contains(p) ? kHitMiddle : kHitNothing;
}

// Handles outside the frame reach exactly one handle size beyond it, so this margin covers them.
TrackRect TrackerArea(const TrackRect& r, int size) { return Inflated(FrameRect(r), size); }

TrackRect DragRect(const TrackRect& start, int hit, TrackPoint from, TrackPoint to) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    TrackRect r = start;
    switch (hit) {
        case kHitMiddle: r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; break;
        case kHitTopLeft: r.left += dx; r.top += dy; break;
        case kHitTopRight: r.right += dx; r.top += dy; break;
        case kHitBottomRight: r.right += dx; r.bottom += dy; break;
        case kHitBottomLeft: r.left += dx; r.bottom += dy; break;
        case kHitTop: r.top += dy; break;
        case kHitRight: r.right += dx; break;
        case kHitBottom: r.bottom += dy; break;
        case kHitLeft: r.left += dx; break;
        // With no part hit, the start rectangle comes back unchanged.
        default: break;
    }
    return r;
}

namespace {
// Moves `moved` so that it lies at least `minimum` from `fixed`; `sign` is +1 when the moved
// edge belongs past the fixed one (right, bottom) and -1 when before it (left, top).
void KeepApart(int& moved, int fixed, int sign, int minimum, bool allowInvert) {
    // Example with a left edge, fixed 100, sign -1 and minimum 8: moved 95 gives span 5 and is
    // pushed to 92. Moved 103 gives span -3: it becomes 108 with inversion and 92 without.
    const int span = (moved - fixed) * sign;  // positive while the rectangle is the right way round
    if (allowInvert) {
        if (std::abs(span) < minimum) moved = fixed + sign * (span < 0 ? -minimum : minimum);
    } else if (span < minimum) {
        moved = fixed + sign * minimum;
    }
}
}  // namespace

void EnforceMinimum(TrackRect& r, int hit, int minWidth, int minHeight, bool allowInvert) {
    switch (hit) {
        case kHitTopLeft: case kHitBottomLeft: case kHitLeft:
            KeepApart(r.left, r.right, -1, minWidth, allowInvert); break;
        case kHitTopRight: case kHitBottomRight: case kHitRight:
            KeepApart(r.right, r.left, +1, minWidth, allowInvert); break;
        default: break;
    }
    // A second switch, since a corner moves one edge on each axis; the inside matches neither and
    // keeps its size.
    switch (hit) {
        case kHitTopLeft: case kHitTopRight: case kHitTop:
            KeepApart(r.top, r.bottom, -1, minHeight, allowInvert); break;
        case kHitBottomLeft: case kHitBottomRight: case kHitBottom:
            KeepApart(r.bottom, r.top, +1, minHeight, allowInvert); break;
        default: break;
    }
}

TrackRect ClampToScreen(TrackRect r, int width, int height) {
    r = Normalized(r);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    // Not normalised again: left 2000, right 2100 on a width of 1920 ends as 2000 to 1920, which
    // IsEmpty reports as empty, while swapping would make it a real area.
    return r;
}

int HandleSizeFromSetting(int value) { return value > 0 ? value : kDefaultHandleSize; }

}  // namespace grablet
