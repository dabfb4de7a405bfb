// Reading a picture file safely: only local files, and only pictures whose header shows they
// stay within the limits, so a received file cannot make the decoder allocate without bound.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A path on this machine: absolute with a drive letter once made full, not UNC, not a device,
// not a URL, not on a network drive.
bool IsLocalPicturePath(const std::wstring& path);

enum class ReadResult { Ok, NotLocal, Missing, Empty, TooLarge, NotPicture, OverLimits };

// Reads the whole file when it is local, at most kMaxPictureBytes, and a picture within the
// limits. The file may still be open for writing by someone else (a picture being received).
ReadResult ReadPictureFile(const std::wstring& path, std::vector<uint8_t>* bytes, PictureHeader* header);

// How long frame `frame` of an animation shows, from the GIF frame-delay property (one 32-bit
// count of 1/100 s per frame, `byteLength` bytes): at least 100 ms; 100 ms when the property
// has no value for the frame.
uint32_t FrameDelayMs(const void* value, size_t byteLength, uint32_t frame);

}  // namespace imageole
