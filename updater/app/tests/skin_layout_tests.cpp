#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "updater/app/SkinLayout.h"

TEST(ProgressBar, PercentOfAFraction) {
    const struct { float fraction; int percent; } cases[] = {
        {0.0f, 0}, {0.5f, 50}, {0.29f, 29}, {0.985f, 98}, {0.98f, 98}, {0.99f, 100}, {1.0f, 100},
        {-0.5f, -50}, {NAN, 0}, {1e30f, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.fraction), c.percent) << c.fraction;
}

TEST(ProgressBar, FillLeavesOneBackgroundPixelAtEachEnd) {
    EXPECT_EQ(ProgressFillCount(50, 542, 1), 269);   // copies at x = 1 .. 269
    EXPECT_EQ(ProgressFillCount(100, 542, 1), 540);  // pixels 1 .. 540 of 542
    EXPECT_EQ(ProgressFillCount(0, 542, 1), 0);
    EXPECT_EQ(ProgressFillCount(-50, 542, 1), 0);
    EXPECT_EQ(ProgressFillCount(100, 542, 0), 0);    // no fill picture: nothing to divide by
    EXPECT_EQ(ProgressFillCount(100, 0, 1), 0);
    EXPECT_EQ(ProgressFillCount(100, 540, 10), 52);
}

TEST(TransparentLabel, TrailingHighBytes) {
    const std::string s = "ab\xD6\xD0\xCE";
    EXPECT_EQ(CountTrailingHighBytes(s, 4), 3);
    EXPECT_EQ(CountTrailingHighBytes(s, 3), 2);
    EXPECT_EQ(CountTrailingHighBytes(s, 1), 0);
    EXPECT_EQ(CountTrailingHighBytes(s, 5), 0);
    EXPECT_EQ(CountTrailingHighBytes(s, -1), 0);
    EXPECT_EQ(CountTrailingHighBytes("", 0), 0);
}

TEST(TransparentLabel, SingleLineIsCutAtACharacterBoundary) {
    // Width 100 with the 12-pixel font: 8 characters a line.
    const int perLine = LabelCharsPerLine(100, 12);
    ASSERT_EQ(perLine, 8);
    // 40 bytes: the first 10 are kept, and the 10th is the lead byte of "字", so it goes too.
    const std::string text = "abcde中文字" + std::string(29, 'x');
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(LabelSingleLineText(text, perLine), "abcde中文...");
    EXPECT_EQ(LabelSingleLineText("abcdefghij中文字", perLine), "abcdefghij...");
    EXPECT_EQ(LabelSingleLineText("short", perLine), "short");
    // Too narrow for any piece, or no font height at all: never a negative cut.
    EXPECT_EQ(LabelSingleLineText("abcdefgh", 2), "...");
    EXPECT_EQ(LabelCharsPerLine(100, 0), 0);
    EXPECT_EQ(LabelSingleLineText("abcdefgh", 0), "abcdefgh");
}

TEST(TransparentLabel, MultiLineCutting) {
    // 8 characters a line: pieces of 14 bytes, a cut lead byte moves to the next line.
    const std::string text = "0123456789abc中文字尾巴";
    std::vector<std::string> lines = LabelLines(text, 8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0123456789abc");
    EXPECT_EQ(lines[1], "中文字尾巴");
    EXPECT_TRUE(LabelLines(text, 3).empty());
    EXPECT_TRUE(LabelLines("", 8).empty());
    EXPECT_EQ(LabelLines("short", 8), std::vector<std::string>{"short"});
}

TEST(BitmapButton, FrameForOwnerDraw) {
    ButtonDrawInput hover;
    hover.focus = true;
    hover.stripLoaded = true;
    hover.stripWidth = 64;
    hover.stripHeight = 18;
    hover.mouseX = 5;
    hover.mouseY = 5;
    hover.tracking = true;
    EXPECT_EQ(ButtonFrameFor(hover), 1);
    ButtonDrawInput pressed = hover;
    pressed.selected = true;
    EXPECT_EQ(ButtonFrameFor(pressed), 2);
    ButtonDrawInput away = pressed;
    away.mouseX = 64;
    EXPECT_EQ(ButtonFrameFor(away), 0);
    ButtonDrawInput unfocused = pressed;
    unfocused.focus = false;
    EXPECT_EQ(ButtonFrameFor(unfocused), 0);
    ButtonDrawInput noStrip = pressed;
    noStrip.stripLoaded = false;
    EXPECT_EQ(ButtonFrameFor(noStrip), 0);
    ButtonDrawInput disabled = pressed;
    disabled.disabled = true;
    EXPECT_EQ(ButtonFrameFor(disabled), 3);
}

namespace {
std::vector<PixelRun> Runs(const std::vector<std::uint8_t>& bits, int w, int h, int bpp,
                           const std::uint32_t* table = nullptr) {
    return KeyedPixelRuns(bits.data(), w, h, bpp, table, 0xFF00FF);
}
}  // namespace

TEST(WindowRegion, RunsOfNonKeyPixelsInEachDepth) {
    // Rows top-down: row 0 = key, x, x  row 1 = x, key, x  (each row padded to 4 bytes).
    const std::vector<PixelRun> expected = {{1, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}};
    const std::uint8_t M24[3] = {0xFF, 0x00, 0xFF}, X24[3] = {0x10, 0x20, 0x30};
    std::vector<std::uint8_t> b24;
    for (const std::uint8_t* px : {M24, X24, X24}) b24.insert(b24.end(), px, px + 3);
    b24.resize(12);
    for (const std::uint8_t* px : {X24, M24, X24}) b24.insert(b24.end(), px, px + 3);
    b24.resize(24);
    EXPECT_EQ(Runs(b24, 3, 2, 24), expected);

    // 16 bits, 5-6-5: magenta is 0xF81F; 0x7C1F (magenta in 5-5-5) is another colour.
    std::vector<std::uint8_t> b16 = {0x1F, 0xF8, 0x1F, 0x7C, 0x00, 0x00, 0, 0,
                                     0x00, 0x00, 0x1F, 0xF8, 0x00, 0x00, 0, 0};
    EXPECT_EQ(Runs(b16, 3, 2, 16), expected);

    // 32 bits, 0x00RRGGBB; the unused top byte does not count.
    std::vector<std::uint8_t> b32 = {0xFF, 0x00, 0xFF, 0xFF, 1, 2, 3, 0, 1, 2, 3, 0,
                                     4, 5, 6, 0, 0xFF, 0x00, 0xFF, 0x00, 4, 5, 6, 0};
    EXPECT_EQ(Runs(b32, 3, 2, 32), expected);

    // 8 bits through the colour table.
    std::uint32_t table[256] = {};
    table[7] = 0xFF00FF;
    std::vector<std::uint8_t> b8 = {7, 1, 1, 0, 1, 7, 2, 0};
    EXPECT_EQ(Runs(b8, 3, 2, 8, table), expected);
    EXPECT_TRUE(Runs(b8, 3, 2, 8, nullptr).empty());
}

TEST(WindowRegion, WholeRowsAndUnknownDepths) {
    std::vector<std::uint8_t> opaque(4 * 4 * 2, 0);
    std::vector<PixelRun> runs = Runs(opaque, 4, 2, 32);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (PixelRun{0, 1, 4, 2}));
    EXPECT_TRUE(Runs(opaque, 4, 2, 4).empty());
    EXPECT_TRUE(Runs(opaque, 0, 2, 32).empty());
}
