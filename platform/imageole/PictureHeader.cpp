/*
 * Recognises PNG, GIF, JPEG and BMP data and works out size, frame count and total frame area from
 * the headers. ReadPictureHeader tries the readers in turn on a local result and copies it out
 * only on success; WithinLimits then judges that result. The data may be cut off anywhere, so the
 * readers compare lengths before they touch bytes. FrameDelayMs stands apart: it turns an
 * animation's delay table into milliseconds.
 */
#include "platform/imageole/PictureHeader.h"

#include <cstring>

namespace imageole {
namespace {

// Built byte by byte, so neither alignment nor the machine's byte order matters: 2C 01 gives 300
// here and 11265 in Be16. The caller checks the length first.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

bool ReadPng(const uint8_t* d, size_t n, PictureHeader* h) {
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 24 || std::memcmp(d, kSig, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    h->width = Be32(d + 16);
    h->height = Be32(d + 20);
    h->frames = 1;
    return true;
}

// Sub-blocks follow until an empty one; false when the data ends first.
bool SkipSubBlocks(const uint8_t* d, size_t n, size_t* p) {
    while (*p < n) {
        const size_t len = d[(*p)++];
        if (len == 0) return true;
        *p += len;
    }
    return false;
}

bool ReadGif(const uint8_t* d, size_t n, PictureHeader* h) {
    if (n < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return false;
    h->width = Le16(d + 6);
    h->height = Le16(d + 8);
    size_t p = 13;
    // The low three flag bits give the colour table's size: 7 skips 3 << 8 = 768 bytes.
    if (d[10] & 0x80) p += 3u << ((d[10] & 7) + 1);
    // Counting ends just past a limit: 1001 frames are enough for WithinLimits to refuse the file.
    uint32_t frames = 0;
    // Only block lengths are read: no pixel data is decompressed to count the frames.
    while (p < n && frames <= kMaxPictureFrames && h->framePixels <= kMaxFramePixels) {
        const uint8_t block = d[p++];
        if (block == 0x3B) break;
        if (block == 0x21) {
            // Steps over the extension's label byte, then its sub-blocks.
            if (++p > n || !SkipSubBlocks(d, n, &p)) break;
        } else if (block == 0x2C) {
            if (p + 10 > n) break;
            const uint32_t w = Le16(d + p + 4), hh = Le16(d + p + 6);
            // The frame's size replaces a smaller one from the file's header, so WithinLimits
            // refuses the file even when that header looks modest.
            if (w > kMaxPictureSide || hh > kMaxPictureSide) {   // a frame larger than the limit
                h->width = w > h->width ? w : h->width;
                h->height = hh > h->height ? hh : h->height;
                h->frames = frames + 1;
                return true;
            }
            h->framePixels += uint64_t(w) * hh;
            const uint8_t flags = d[p + 8];
            p += 9;
            if (flags & 0x80) p += 3u << ((flags & 7) + 1);
            ++frames;
            if (++p > n || !SkipSubBlocks(d, n, &p)) break;   // the LZW code size, then the data
        } else {
            break;
        }
    }
    // A file cut off inside a frame's data still counts that frame, because the count rises before
    // the data is skipped.
    h->frames = frames;
    return frames > 0;
}

bool ReadJpeg(const uint8_t* d, size_t n, PictureHeader* h) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t p = 2;
    while (p + 4 <= n) {
        if (d[p] != 0xFF) return false;
        while (p < n && d[p] == 0xFF) ++p;   // fill bytes
        if (p >= n) return false;
        const uint8_t marker = d[p++];
        // These markers have no length field, so the search goes on at the very next byte.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA || p + 2 > n) return false;   // no frame header before the scan
        const size_t len = Be16(d + p);
        if (len < 2) return false;
        // C4, C8 and CC lie in the same range but describe no frame; their contents would be
        // misread as a size.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (len < 7 || p + 7 > n) return false;
            h->height = Be16(d + p + 3);
            h->width = Be16(d + p + 5);
            h->frames = 1;
            return true;
        }
        // The length includes its own two bytes, so this lands on the next marker.
        p += len;
    }
    return false;
}

bool ReadBmp(const uint8_t* d, size_t n, PictureHeader* h) {
    if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
    const uint32_t infoSize = Le32(d + 14);
    if (infoSize == 12) {
        h->width = Le16(d + 18);
        h->height = Le16(d + 20);
    } else {
        if (infoSize < 40 || n < 26) return false;
        // 64 bits let the lowest height, -2147483648, be negated without overflow.
        const int64_t w = int32_t(Le32(d + 18));
        int64_t hh = int32_t(Le32(d + 22));
        if (hh < 0) hh = -hh;   // top-down rows
        if (w <= 0) return false;
        h->width = w > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(w);
        h->height = hh > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(hh);
    }
    h->frames = 1;
    return true;
}

}  // namespace

bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header) {
    PictureHeader h;
    if (!data || !header) return false;
    if (ReadPng(data, size, &h)) h.kind = PictureKind::Png;
    else if (ReadGif(data, size, &h)) h.kind = PictureKind::Gif;
    else if (ReadJpeg(data, size, &h)) h.kind = PictureKind::Jpeg;
    else if (ReadBmp(data, size, &h)) h.kind = PictureKind::Bmp;
    else return false;
    if (h.width == 0 || h.height == 0) return false;
    if (h.kind != PictureKind::Gif) h.framePixels = uint64_t(h.width) * h.height;
    *header = h;
    return true;
}

bool WithinLimits(const PictureHeader& h) {
    return h.width <= kMaxPictureSide && h.height <= kMaxPictureSide && h.frames >= 1 &&
           h.frames <= kMaxPictureFrames && h.framePixels <= kMaxFramePixels;
}

uint32_t FrameDelayMs(const void* value, size_t byteLength, uint32_t frame) {
    constexpr uint32_t kShortest = 100;
    // Only whole entries count: 10 bytes hold two, so frame 2 gets 100 ms.
    if (!value || byteLength / 4 <= frame) return kShortest;
    uint32_t hundredths = 0;
    std::memcpy(&hundredths, static_cast<const uint8_t*>(value) + size_t(frame) * 4, 4);
    // An entry of 12 gives 120 ms; an entry of 5 gives 50 and is raised to 100.
    const uint64_t ms = uint64_t(hundredths) * 10;
    if (ms < kShortest) return kShortest;
    return ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(ms);
}

}  // namespace imageole
