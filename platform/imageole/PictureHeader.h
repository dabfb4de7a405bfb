// What a picture file's header says, read without decoding any pixel and without Windows, so
// the server can refuse a picture before the decoder allocates for it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace imageole {

constexpr uint32_t kMaxPictureSide = 4096;
constexpr uint64_t kMaxPictureBytes = 32ull * 1024 * 1024;
constexpr uint32_t kMaxPictureFrames = 1000;
// All frames together: the GIF decoder unpacks every frame when it opens a file, so 1000 frames
// of the largest size (16 G pixels) from a few MiB of data must not reach it.
constexpr uint64_t kMaxFramePixels = 4ull * kMaxPictureSide * kMaxPictureSide;

enum class PictureKind { Unknown, Bmp, Gif, Jpeg, Png };

struct PictureHeader {
    PictureKind kind = PictureKind::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    // GIF: image descriptors counted (at most kMaxPictureFrames + 1); others 1.
    uint32_t frames = 0;
    // The areas of all frames counted, added up.
    uint64_t framePixels = 0;
};

// The kind and size of a picture from its bytes, without decoding any pixel. False for
// another kind of file, or a header that is cut off or gives an empty picture.
bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header);
bool WithinLimits(const PictureHeader& header);

// How long frame `frame` of an animation shows, from the GIF frame-delay property (one 32-bit
// count of 1/100 s per frame, `byteLength` bytes): at least 100 ms; 100 ms when the property
// has no value for the frame.
uint32_t FrameDelayMs(const void* value, size_t byteLength, uint32_t frame);

}  // namespace imageole
