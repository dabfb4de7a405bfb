/*
 * Computes what the skinned controls show, without touching a window or a device context. The
 * functions keep no state, and out-of-range input gets a defined result such as 0, an empty list
 * or the unchanged text. Both label cutters use CountTrailingHighBytes to avoid splitting a
 * double-byte character.
 */
#include "updater/app/SkinLayout.h"

#include <cmath>
#include <cstring>

int ProgressPercent(float fraction) {
    // The product is rounded to float before it is truncated, so that a percent the caller
    // divided by 100 comes back whole (29 / 100.0 shows 29, not 28).
    double scaled = static_cast<double>(fraction) * 100.0;
    // A value that no int holds is not a position; keep the cast defined.
    if (std::isnan(scaled)) return 0;
    // Infinity is caught here as well and ends up as 100.
    if (scaled > 1e9) scaled = 1e9;
    if (scaled < -1e9) scaled = -1e9;
    int percent = static_cast<int>(static_cast<float>(scaled));
    // 0.985 gives 98, while 0.99 already gives 100.
    return percent >= 99 ? 100 : percent;
}

int ProgressFillCount(int percent, int backWidth, int fillWidth) {
    if (fillWidth <= 0 || backWidth <= 0) return 0;
    int covered = static_cast<int>(percent / 100.0 * backWidth);
    // Two copies are held back: at 50 percent of 300 pixels with a fill of 10, 150 / 10 - 2 gives
    // 13. Small percents go below zero and are raised to 0 at the end.
    int count = covered / fillWidth - 2;
    int most = backWidth / fillWidth;
    if (count > most) count = most;
    return count < 0 ? 0 : count;
}

int CountTrailingHighBytes(const std::string& s, int index) {
    if (s.empty() || index < 0 || index >= static_cast<int>(s.size())) return 0;
    int count = 0;
    for (int i = index; i >= 0 && static_cast<unsigned char>(s[i]) >= 0x80; --i) ++count;
    return count;
}

int LabelCharsPerLine(int clientWidth, int lineHeight) {
    return lineHeight > 0 ? clientWidth / lineHeight : 0;
}

std::string LabelSingleLineText(const std::string& text, int perLine) {
    if (perLine <= 0 || static_cast<int>(text.size()) / 2 < perLine) return text;
    int keep = 2 * perLine - 6;
    std::string piece = keep > 0 ? text.substr(0, static_cast<std::size_t>(keep)) : std::string();
    // One ASCII letter followed by double-byte characters leaves 13 high bytes in a piece of 14,
    // so the halved last character is dropped.
    if (!piece.empty() && CountTrailingHighBytes(piece, static_cast<int>(piece.size()) - 1) % 2 == 1)
        piece.pop_back();
    return piece + "...";
}

std::vector<std::string> LabelLines(const std::string& text, int perLine) {
    std::vector<std::string> lines;
    std::string rest = text;
    // At least 4 characters a line make each piece 5 bytes or longer, so the rest shrinks on every
    // pass and the loop ends.
    while (!rest.empty() && perLine >= 4) {
        if (static_cast<int>(rest.size()) / 2 < perLine) {
            lines.push_back(rest);
            break;
        }
        // With 10 characters a line, 40 bytes of double-byte text become lines of 18, 18 and 4
        // bytes.
        std::string piece = rest.substr(0, static_cast<std::size_t>(2 * perLine - 2));
        if (CountTrailingHighBytes(piece, static_cast<int>(piece.size()) - 1) % 2 == 1)
            piece.pop_back();
        rest.erase(0, piece.size());
        lines.push_back(piece);
    }
    return lines;
}

// Pressed and hover need the focus and a last mouse point within the strip, and pressed wins over
// hover. Disabled overrides everything.
int ButtonFrameFor(const ButtonDrawInput& in) {
    int frame = 0;
    if (in.focus && in.stripLoaded && in.mouseX >= 0 && in.mouseX < in.stripWidth && in.mouseY >= 0 &&
        in.mouseY < in.stripHeight) {
        if (in.selected)
            frame = 2;
        else if (in.tracking)
            frame = 1;
    }
    if (in.disabled) frame = 3;
    return frame;
}

std::vector<PixelRun> KeyedPixelRuns(const std::uint8_t* bits, int width, int height, int bitsPerPixel,
                                     const std::uint32_t* colourTable, std::uint32_t key) {
    std::vector<PixelRun> runs;
    if (!bits || width <= 0 || height <= 0) return runs;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return runs;
    if (bitsPerPixel == 8 && !colourTable) return runs;

    // The key has red in its low byte, while the pixels have blue there, so it is repacked.
    // Magenta becomes 0xFF00FF, or 0xF81F in 5-6-5.
    const std::uint32_t r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
    const std::uint32_t rgbKey = (r << 16) | (g << 8) | b;
    const std::uint32_t key565 = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
    runs.reserve(static_cast<std::size_t>(height));

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + stride * static_cast<std::size_t>(y);
        auto differs = [&](int x) {
            switch (bitsPerPixel) {
            case 8: return (colourTable[row[x]] & 0xFFFFFF) != rgbKey;
            case 16: {
                std::uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
                return v != key565;
            }
            case 24: {
                const std::uint8_t* p = row + 3 * x;
                return ((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]) != rgbKey;
            }
            default: {
                std::uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                // The top byte is no colour and is left out of the comparison.
                return (v & 0xFFFFFF) != rgbKey;
            }
            }
        };
        int x = 0;
        while (x < width) {
            while (x < width && !differs(x)) ++x;
            if (x >= width) break;
            int start = x;
            while (x < width && differs(x)) ++x;
            // The right edge is exclusive, as in a RECT: in a row of 6 with the key at 0 and 3,
            // the runs are 1 to 3 and 4 to 6.
            runs.push_back(PixelRun{start, y, x, y + 1});
        }
    }
    return runs;
}
