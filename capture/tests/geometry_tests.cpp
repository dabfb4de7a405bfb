// The tracker's arithmetic: what a point hits, how drags and the minimum size change the
// rectangle, and the cut to the screen.
#include <gtest/gtest.h>

#include "capture/TrackerGeometry.h"

using namespace grablet;

namespace {
std::string Show(const TrackRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}
}  // namespace

// The capture's tracker: style 0x51, handle size 4, on (100, 100, 200, 180). Its frame lies on
// (99, 99)-(200, 180) inclusive; the handles are 4 x 4 squares just past it.
TEST(TrackerHitTest, HandlesInsideAndOutside) {
    struct Case {
        TrackPoint p;
        int hit;
        const char* what;
    } cases[] = {
        {{97, 97}, kHitTopLeft, "top-left handle"},
        {{95, 95}, kHitTopLeft, "top-left handle, far corner"},
        {{202, 96}, kHitTopRight, "top-right handle"},
        {{204, 184}, kHitBottomRight, "bottom-right handle, far corner"},
        {{95, 182}, kHitBottomLeft, "bottom-left handle"},
        {{150, 97}, kHitTop, "top edge handle"},
        {{203, 140}, kHitRight, "right edge handle"},
        {{149, 183}, kHitBottom, "bottom edge handle"},
        {{96, 139}, kHitLeft, "left edge handle"},
        {{150, 140}, kHitMiddle, "inside"},
        {{99, 99}, kHitMiddle, "the frame's top-left pixel"},
        {{200, 180}, kHitMiddle, "the frame's bottom-right pixel"},
        {{10, 10}, kHitNothing, "far outside"},
        {{94, 94}, kHitNothing, "just past the top-left corner"},
        {{205, 185}, kHitNothing, "just past the bottom-right corner"},
        {{205, 96}, kHitNothing, "just right of the top-right handle"},
        {{97, 120}, kHitNothing, "beside the frame, between two handles"},
        {{147, 97}, kHitNothing, "just left of the top edge handle"},
    };
    const TrackRect rects[] = {{100, 100, 200, 180}, {200, 180, 100, 100}, {200, 100, 100, 180}};
    for (unsigned style : {0x51u, 0x11u}) {  // bit 0x40 changes nothing
        for (const TrackRect& r : rects) {
            const unsigned mask = HandleMask(r, 4);
            EXPECT_EQ(mask, kAllHandles) << Show(r);
            for (const Case& c : cases) {
                EXPECT_EQ(HitTest(r, c.p, 4, style, mask), c.hit)
                    << c.what << " at " << c.p.x << "," << c.p.y << " on " << Show(r) << " style " << style;
            }
        }
    }
}

TEST(TrackerHitTest, SmallRectanglesKeepOnlyTheCornersAndNoStyleNoHandles) {
    const TrackRect tiny{300, 300, 304, 304};
    EXPECT_EQ(HandleMask(tiny, 4), 0x0Fu);
    EXPECT_EQ(HitTest(tiny, {301, 297}, 4, 0x51, HandleMask(tiny, 4)), kHitNothing);  // no top handle
    EXPECT_EQ(HitTest(tiny, {297, 297}, 4, 0x51, HandleMask(tiny, 4)), kHitTopLeft);
    // A frame without resize handles has only an inside.
    EXPECT_EQ(HitTest({100, 100, 200, 180}, {97, 97}, 4, kSolidLine, kAllHandles), kHitNothing);
    EXPECT_EQ(HitTest({100, 100, 200, 180}, {100, 100}, 4, kSolidLine, kAllHandles), kHitMiddle);
}

// A drag from the handle's press point, then the minimum of twice the handle size (8).
TEST(TrackerDrag, ResizeMoveAndTheMinimumSize) {
    const TrackRect start{100, 100, 200, 180};
    struct Case {
        int hit;
        TrackPoint from, to;
        bool invert;
        TrackRect want;
        const char* what;
    } cases[] = {
        {kHitMiddle, {150, 140}, {160, 135}, false, {110, 95, 210, 175}, "the inside moves everything"},
        {kHitTop, {150, 97}, {10, 50}, false, {100, 53, 200, 180}, "an edge handle moves one edge"},
        {kHitBottomRight, {204, 184}, {224, 194}, false, {100, 100, 220, 190}, "a corner moves two edges"},
        {kHitBottomRight, {200, 180}, {102, 103}, false, {100, 100, 108, 108}, "shrunk below the minimum"},
        {kHitBottomRight, {200, 180}, {50, 60}, false, {100, 100, 108, 108}, "dragged across, no inversion"},
        {kHitBottomRight, {200, 180}, {50, 60}, true, {100, 100, 50, 60}, "dragged across, inverted"},
        {kHitTopLeft, {100, 100}, {195, 178}, false, {192, 172, 200, 180}, "top-left against the minimum"},
        {kHitRight, {200, 140}, {96, 140}, true, {100, 100, 92, 180}, "inverted but never thinner"},
        {kHitLeft, {100, 140}, {40, 10}, false, {40, 100, 200, 180}, "the left edge ignores vertical motion"},
    };
    for (const Case& c : cases) {
        TrackRect r = DragRect(start, c.hit, c.from, c.to);
        EnforceMinimum(r, c.hit, 8, 8, c.invert);
        EXPECT_EQ(r, c.want) << c.what << ": got " << Show(r);
    }
}

// Each handle dragged far across the opposite side: without inversion only the sides it moves
// stop at the minimum, on their own side of the fixed edges; with it, the rectangle flips.
TEST(TrackerDrag, EveryHandleStopsAtTheMinimum) {
    const TrackRect start{100, 100, 200, 180};
    struct Case {
        int hit;
        TrackPoint from, to;
        TrackRect kept, flipped;
    } cases[] = {
        {kHitTopLeft, {100, 100}, {300, 300}, {192, 172, 200, 180}, {300, 300, 200, 180}},
        {kHitTopRight, {200, 100}, {0, 300}, {100, 172, 108, 180}, {100, 300, 0, 180}},
        {kHitBottomRight, {200, 180}, {0, 0}, {100, 100, 108, 108}, {100, 100, 0, 0}},
        {kHitBottomLeft, {100, 180}, {300, 0}, {192, 100, 200, 108}, {300, 100, 200, 0}},
        {kHitTop, {150, 100}, {-40, 300}, {100, 172, 200, 180}, {100, 300, 200, 180}},
        {kHitRight, {200, 140}, {0, -50}, {100, 100, 108, 180}, {100, 100, 0, 180}},
        {kHitBottom, {150, 180}, {900, 0}, {100, 100, 200, 108}, {100, 100, 200, 0}},
        {kHitLeft, {100, 140}, {300, 900}, {192, 100, 200, 180}, {300, 100, 200, 180}},
        // Onto another monitor left of and above the primary one: the inside moves freely.
        {kHitMiddle, {150, 140}, {-350, -340}, {-400, -380, -300, -300}, {-400, -380, -300, -300}},
    };
    for (const Case& c : cases) {
        for (bool invert : {false, true}) {
            TrackRect r = DragRect(start, c.hit, c.from, c.to);
            EnforceMinimum(r, c.hit, 8, 8, invert);
            EXPECT_EQ(r, invert ? c.flipped : c.kept) << "hit " << c.hit << " invert " << invert << ": " << Show(r);
        }
    }
    // A rectangle already under the minimum (a fresh 4 x 4 press) grows to it when resized.
    TrackRect r = DragRect({300, 300, 304, 304}, kHitBottomRight, {304, 304}, {305, 305});
    EnforceMinimum(r, kHitBottomRight, 8, 8, false);
    EXPECT_EQ(r, (TrackRect{300, 300, 308, 308})) << Show(r);
    // The cut of a selection dragged wholly onto a monitor with negative coordinates is empty.
    EXPECT_TRUE(ClampToScreen({-400, -380, -300, -300}, 1280, 800).IsEmpty());
}

TEST(TrackerScreenCut, ClampAtEachEdgeAndEmptyAfterwards) {
    struct Case {
        TrackRect in, want;
        bool empty;
    } cases[] = {
        {{1180, 700, 1283, 803}, {1180, 700, 1280, 800}, false},  // past the right and bottom edges
        {{1283, 803, 1180, 700}, {1180, 700, 1280, 800}, false},  // the same, drawn backwards
        {{-5, 10, 50, 60}, {0, 10, 50, 60}, false},               // past the left edge
        {{10, -7, 50, 60}, {10, 0, 50, 60}, false},               // past the top edge
        {{-3, -3, 1290, 810}, {0, 0, 1280, 800}, false},          // the whole screen and more
        {{1290, 10, 1300, 20}, {1290, 10, 1280, 20}, true},       // wholly right of the screen
        {{-20, -20, -10, -10}, {0, 0, -10, -10}, true},           // wholly above and left
        {{-1, -1, -1, -1}, {0, 0, -1, -1}, true},                 // the parked rectangle
    };
    for (const Case& c : cases) {
        const TrackRect out = ClampToScreen(c.in, 1280, 800);
        EXPECT_EQ(out.IsEmpty(), c.empty) << Show(c.in);
        if (!c.empty) {
            EXPECT_EQ(out, c.want) << Show(c.in) << " gave " << Show(out);
        }
    }
}

TEST(TrackerSetting, HandleSizeFromTheSystemSetting) {
    EXPECT_EQ(HandleSizeFromSetting(4), 4);
    EXPECT_EQ(HandleSizeFromSetting(7), 7);
    EXPECT_EQ(HandleSizeFromSetting(0), 4);
    EXPECT_EQ(HandleSizeFromSetting(-3), 4);
}
