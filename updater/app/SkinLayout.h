// The arithmetic of the updater's skinned controls, apart from the drawing so that it is
// checked under the sanitizers: the progress bar's percent and fill, the label's cutting of
// GBK text, the button's frame choice and the pixel runs that become a window region.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The percent that the progress bar stores for a fraction: truncated toward zero, and 99 or
// more shown as 100. Negative values pass through (as the bar has always taken them).
int ProgressPercent(float fraction);

// How many copies of the fill picture the bar draws side by side, starting at x = 1, for a
// percent over a background of `backWidth` pixels: the fill leaves one background pixel at
// each end. Never negative; 0 when the fill picture has no width.
int ProgressFillCount(int percent, int backWidth, int fillWidth);

// The number of consecutive bytes of 0x80 or more that end at `index`, counted backwards;
// 0 for an empty text or an index outside it. Odd at the end of a cut GBK text means that
// its last byte is the first half of a double-byte character.
int CountTrailingHighBytes(const std::string& s, int index);

// Characters of a label line: client width over line height; 0 when the height is not
// positive (no font), which the label treats as "the text fits".
int LabelCharsPerLine(int clientWidth, int lineHeight);

// The single-line text that the label draws: the whole text when it fits, else its start
// cut at a character boundary and followed by "...".
std::string LabelSingleLineText(const std::string& text, int perLine);

// The multi-line label's lines; none for an empty text or fewer than 4 characters a line.
std::vector<std::string> LabelLines(const std::string& text, int perLine);

// The frame (0 normal, 1 hover, 2 pressed, 3 disabled) that the bitmap button draws for an
// owner-draw request.
struct ButtonDrawInput {
    bool focus = false, selected = false, disabled = false;
    bool stripLoaded = false;
    int stripWidth = 0, stripHeight = 0;
    int mouseX = 0, mouseY = 0;  // last mouse point, client coordinates
    bool tracking = false;
};
int ButtonFrameFor(const ButtonDrawInput& in);

// One rectangle of a region: a run of pixels of one row that differ from the key colour.
struct PixelRun {
    int left, top, right, bottom;
};
inline bool operator==(const PixelRun& a, const PixelRun& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs of the pixels that differ from `key` (a COLORREF 0x00BBGGRR), over pixel rows in
// top-down order, each row padded to 4 bytes. Depths 8 (with a 256-entry table of
// 0x00RRGGBB), 16 (5-6-5), 24 and 32; another depth gives no runs.
std::vector<PixelRun> KeyedPixelRuns(const std::uint8_t* bits, int width, int height, int bitsPerPixel,
                                     const std::uint32_t* colourTable, std::uint32_t key);
