// What the server reads of a picture file before it lets GDI+ decode it.
#include "platform/imageole/PictureHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace imageole;

namespace {

using Bytes = std::vector<uint8_t>;

// Ends after the header's 13 data bytes, 29 bytes in all, with no checksum or pixel data, so a
// reader that needs more than the header fails these cases. Cutting it to 23 bytes takes the last
// byte of the height.
Bytes Png(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores both sizes with the high byte first, width before height.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    b.insert(b.end(), {8, 6, 0, 0, 0});
    return b;
}

// A GIF of a 2 x 2 screen with a two-colour table; each frame a descriptor of w x h, a
// graphic control extension before it, its code size and one data block.
Bytes Gif(int frames, uint16_t frameW = 2, uint16_t frameH = 2, bool end = true) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // The reader has to step over this block to reach the first frame.
    b.insert(b.end(), {0x21, 0xFE, 3, 'z', 'q', '!', 0});   // a comment
    for (int i = 0; i < frames; ++i) {
        b.insert(b.end(), {0x21, 0xF9, 4, 0, 5, 0, 0, 0});
        // The data block is the same two bytes for every frame size; only the descriptor claims
        // the pixels. Cutting four bytes off Gif(2) removes the trailer, the block's end and its
        // data, but leaves the second descriptor whole, so that frame still counts.
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(frameW), uint8_t(frameW >> 8), uint8_t(frameH),
                           uint8_t(frameH >> 8), 0, 2, 2, 0x4C, 0x01, 0});
    }
    if (end) b.push_back(0x3B);
    return b;
}

Bytes Jpeg(uint8_t sof, uint16_t w, uint16_t h) {
    // The table segment's marker 0xC4 lies among the frame markers' values but carries no size, so
    // it must be skipped by its length. The last 0xFF but one is a fill byte before the frame
    // marker. Cutting at 16 ends the bytes right after the table.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F', 0xFF, 0xC4, 0, 4, 0x12, 0x34, 0xFF, 0xFF};
    // JPEG puts the height before the width, high byte first: 640 x 480 is written 0x01E0, 0x0280.
    b.insert(b.end(), {sof, 0, 11, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    return b;
}

Bytes Bmp(uint32_t infoSize, int32_t w, int32_t h) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put32(14, infoSize);
    // The 12-byte core header has 16-bit sizes at 18 and 20; the longer one has signed 32-bit
    // sizes at 18 and 22, where a negative height means rows stored top-down.
    if (infoSize == 12) {
        b[18] = uint8_t(w);
        b[19] = uint8_t(w >> 8);
        b[20] = uint8_t(h);
        b[21] = uint8_t(h >> 8);
    } else {
        put32(18, uint32_t(w));
        put32(22, uint32_t(h));
    }
    return b;
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

struct HeaderCase {
    const char* what;
    Bytes bytes;
    // False means the reader must refuse the bytes; the fields after it are then not compared.
    bool read;
    PictureKind kind;
    // For a GIF, frames is where counting stopped, which may be below the number in the file.
    uint32_t w, h, frames;
    bool within;
};

TEST(PictureHeader, KindSizeAndFramesComeFromTheHeaderAlone) {
    // Four GIF frames of 4096 x 4096 make 67,108,864 pixels and pass; the fifth exceeds the budget
    // and ends the count. The size stays the screen's 2 x 2 there, but a frame wider than 4096
    // reports its own width and stops the count at 1. The lowest BMP height has no positive
    // int32_t counterpart, so its magnitude is expected unsigned.
    const HeaderCase cases[] = {
        {"png", Png(16, 9), true, PictureKind::Png, 16, 9, 1, true},
        {"png at the limit", Png(4096, 4096), true, PictureKind::Png, 4096, 4096, 1, true},
        {"png too wide", Png(4097, 1), true, PictureKind::Png, 4097, 1, 1, false},
        {"png too tall", Png(1, 0x80000000u), true, PictureKind::Png, 1, 0x80000000u, 1, false},
        {"png without width", Png(0, 5), false, PictureKind::Unknown, 0, 0, 0, false},
        {"png cut in its header", Cut(Png(16, 16), 23), false, PictureKind::Unknown, 0, 0, 0, false},
        {"gif", Gif(1), true, PictureKind::Gif, 2, 2, 1, true},
        {"gif of 1000 frames", Gif(1000), true, PictureKind::Gif, 2, 2, 1000, true},
        {"gif of 1001 frames", Gif(1001), true, PictureKind::Gif, 2, 2, 1001, false},
        {"gif counting stops past the limit", Gif(5000), true, PictureKind::Gif, 2, 2, 1001, false},
        {"gif frame larger than its screen", Gif(2, 5000, 2), true, PictureKind::Gif, 5000, 2, 1, false},
        {"gif of full-size frames up to four pictures' worth", Gif(4, 4096, 4096), true, PictureKind::Gif, 2, 2, 4, true},
        {"gif of full-size frames beyond", Gif(5, 4096, 4096), true, PictureKind::Gif, 2, 2, 5, false},
        {"gif counting stops past the pixel budget", Gif(1000, 4096, 4096), true, PictureKind::Gif, 2, 2, 5, false},
        {"gif cut in its second frame", Cut(Gif(2), Gif(2).size() - 4), true, PictureKind::Gif, 2, 2, 2, true},
        {"gif without trailer", Gif(3, 2, 2, false), true, PictureKind::Gif, 2, 2, 3, true},
        {"gif without frames", Gif(0), false, PictureKind::Unknown, 0, 0, 0, false},
        {"jpeg baseline", Jpeg(0xC0, 640, 480), true, PictureKind::Jpeg, 640, 480, 1, true},
        {"jpeg progressive", Jpeg(0xC2, 12, 34), true, PictureKind::Jpeg, 12, 34, 1, true},
        {"jpeg too tall", Jpeg(0xC0, 16, 5000), true, PictureKind::Jpeg, 16, 5000, 1, false},
        {"jpeg whose scan comes first", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1},
         false, PictureKind::Unknown, 0, 0, 0, false},
        {"jpeg cut before its frame", Cut(Jpeg(0xC0, 16, 16), 16), false, PictureKind::Unknown, 0, 0, 0, false},
        {"bmp", Bmp(40, 30, 20), true, PictureKind::Bmp, 30, 20, 1, true},
        {"bmp top-down", Bmp(40, 30, -20), true, PictureKind::Bmp, 30, 20, 1, true},
        {"bmp top-down at the lowest height", Bmp(40, 3, INT32_MIN), true, PictureKind::Bmp, 3, 0x80000000u, 1, false},
        {"bmp core header", Bmp(12, 7, 8), true, PictureKind::Bmp, 7, 8, 1, true},
        {"bmp of negative width", Bmp(40, -3, 8), false, PictureKind::Unknown, 0, 0, 0, false},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, false, PictureKind::Unknown, 0, 0, 0, false},
        {"nothing", Bytes{}, false, PictureKind::Unknown, 0, 0, 0, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        PictureHeader h;
        ASSERT_EQ(ReadPictureHeader(c.bytes.data(), c.bytes.size(), &h), c.read);
        if (!c.read) continue;
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.width, c.w);
        EXPECT_EQ(h.height, c.h);
        EXPECT_EQ(h.frames, c.frames);
        // Reading and limits are separate answers: an oversized picture is still read
        // successfully, and only this check turns it down.
        EXPECT_EQ(WithinLimits(h), c.within);
    }
}

TEST(PictureHeader, FrameDelaysAreReadWithinThePropertyAndAtLeast100Ms) {
    // Delays in hundredths of a second: 5 gives 50 ms and is raised to 100, 11 gives 110. The last
    // would overflow 32 bits when multiplied by 10, so the result is expected to stay at the
    // maximum instead of wrapping.
    const uint32_t values[] = {0, 5, 20, 10, 11, 0xFFFFFFFFu};
    // The length counts bytes, so frame 2 needs (2 + 1) * 4 = 12 of them.
    struct Case { size_t length; uint32_t frame; uint32_t ms; } cases[] = {
        {sizeof(values), 0, 100}, {sizeof(values), 1, 100}, {sizeof(values), 2, 200}, {sizeof(values), 3, 100},
        {sizeof(values), 4, 110}, {sizeof(values), 5, 0xFFFFFFFFu},
        {sizeof(values), 6, 100},   // no value for the frame
        {11, 2, 100},               // the third value is cut short by the property's size
        {12, 2, 200}, {0, 0, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameDelayMs(values, c.length, c.frame), c.ms) << c.length << " " << c.frame;
    // A null property gives the default even when its length claims values.
    EXPECT_EQ(FrameDelayMs(nullptr, 24, 0), 100u);
}

}  // namespace
