// The picture server's header checks on any bytes a received file may hold: no read outside
// them, and what they report fits the bytes that were there.
#include "fuzz/FuzzCheck.h"
#include "platform/imageole/PictureHeader.h"

using namespace imageole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PictureHeader h;
    if (!ReadPictureHeader(data, size, &h)) return 0;
    FUZZ_CHECK(h.kind != PictureKind::Unknown);
    FUZZ_CHECK(h.width > 0 && h.height > 0 && h.frames >= 1);
    // A frame takes at least its ten-byte descriptor: no more frames than the bytes hold, and
    // counting ends one frame past the limit.
    FUZZ_CHECK(h.frames <= kMaxPictureFrames + 1 && h.frames <= size / 10 + 1);
    if (h.kind != PictureKind::Gif) FUZZ_CHECK(h.frames == 1 && h.framePixels == uint64_t(h.width) * h.height);
    if (WithinLimits(h)) {
        FUZZ_CHECK(h.width <= kMaxPictureSide && h.height <= kMaxPictureSide);
        FUZZ_CHECK(h.frames <= kMaxPictureFrames && h.framePixels <= kMaxFramePixels);
    }
    // The answer depends on the bytes only.
    PictureHeader again;
    FUZZ_CHECK(ReadPictureHeader(data, size, &again) && again.width == h.width && again.height == h.height &&
               again.frames == h.frames);
    return 0;
}
