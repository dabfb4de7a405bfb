/*
 * Loads a picture through the GDI+ flat API, keeps its image handle, frame count and per-frame
 * delays, and draws the selected frame. Load starts from an empty object and fills this state in
 * steps; a step that fails leaves the object empty again. Draw goes through SelectFrame, which
 * changes the active frame inside the image itself, so a later Draw with -1 shows the frame chosen
 * last.
 */
#include "family/ui/AnimatedPicture.h"

#include <gdiplus.h>

#include <cstring>

using namespace Gdiplus::DllExports;

namespace FamilyUi {

namespace {
constexpr PROPID kFrameDelayTag = 0x5100;
constexpr int kMinDelayMs = 100;
// The time dimension of animated GIFs: {6AEDBD6D-3FB5-418A-83A6-7F45229DC872}.
const GUID kTimeDimension = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

Gdiplus::GpImage* Img(const gdip::Image& p) { return static_cast<Gdiplus::GpImage*>(p.get()); }
}  // namespace

// The header holds the handle as void*, so the cast back to the GDI+ type, and the need for the
// GDI+ headers, stay here.
void gdip::ImageTraits::Free(Type p) { GdipDisposeImage(static_cast<Gdiplus::GpImage*>(p)); }
void gdip::GraphicsTraits::Free(Type p) { GdipDeleteGraphics(static_cast<Gdiplus::GpGraphics*>(p)); }

AnimatedPicture::~AnimatedPicture() { Free(); }

void AnimatedPicture::Free() {
    m_image.reset();
    m_frameCount = 0;
    m_currentFrame = 0;
    m_delays.clear();
}

std::vector<int> AnimatedPicture::DelaysFromProperty(const void* values, UINT bytes, UINT frames) {
    std::vector<int> delays(frames, kMinDelayMs);
    // Each value takes four bytes and a trailing part is ignored: 10 bytes hold two delays, and a
    // third frame keeps the preset 100.
    const UINT held = values ? bytes / 4 : 0;
    for (UINT i = 0; i < frames && i < held; ++i) {
        unsigned v;
        std::memcpy(&v, static_cast<const unsigned char*>(values) + i * 4, 4);
        // Widened before multiplying so a large value cannot wrap: 5 gives 50 and is raised to
        // 100, 25 gives 250, and 214748365 gives 2147483650, which is cut to the largest int.
        const long long ms = static_cast<long long>(v) * 10;
        delays[i] = ms < kMinDelayMs ? kMinDelayMs : (ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    }
    return delays;
}

bool AnimatedPicture::Load(const std::wstring& path) {
    Free();
    if (path.empty()) return false;
    Gdiplus::GpImage* image = nullptr;
    if (GdipLoadImageFromFile(path.c_str(), &image) != Gdiplus::Ok || !image) return false;
    // The holder takes ownership before any later step can fail, so the Free calls below also
    // dispose of the image.
    m_image.reset(image);
    UINT dims = 0;
    if (GdipImageGetFrameDimensionsCount(image, &dims) != Gdiplus::Ok || dims == 0) {
        Free();
        return false;
    }
    std::vector<GUID> ids(dims);
    UINT frames = 0;
    if (GdipImageGetFrameDimensionsList(image, ids.data(), dims) != Gdiplus::Ok ||
        GdipImageGetFrameCount(image, &ids[0], &frames) != Gdiplus::Ok) {
        Free();
        return false;
    }
    m_frameCount = frames;
    if (frames <= 1) return true;  // a still picture
    UINT size = 0;
    if (GdipGetPropertyItemSize(image, kFrameDelayTag, &size) != Gdiplus::Ok || size == 0) {
        Free();
        return false;
    }
    // GDI+ puts the item header and its values into this one block, and item->value points back
    // into it, so the delays must be copied out before buf goes.
    std::vector<unsigned char> buf(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buf.data());
    if (GdipGetPropertyItem(image, kFrameDelayTag, size, item) != Gdiplus::Ok) {
        Free();
        return false;
    }
    // The values are read only within both the item's own length and the bytes GDI+ gave.
    UINT bytes = item->length;
    const size_t room = size > sizeof(Gdiplus::PropertyItem) ? size - sizeof(Gdiplus::PropertyItem) : 0;
    const auto* values = static_cast<const unsigned char*>(item->value);
    if (values < buf.data() || values > buf.data() + size) bytes = 0;
    else if (bytes > room) bytes = static_cast<UINT>(room);
    m_delays = DelaysFromProperty(values, bytes, frames);
    return true;
}

int AnimatedPicture::GetFrameDelay(int frame) const {
    if (m_frameCount <= 1 || m_delays.empty()) return 0;
    if (frame == -1) frame = m_currentFrame;
    if (frame < 0 || static_cast<UINT>(frame) >= m_delays.size()) return 0;
    return m_delays[frame];
}

void AnimatedPicture::SelectFrame(int frame) {
    if (!m_image || m_frameCount < 2 || frame < 0 || static_cast<UINT>(frame) >= m_frameCount) return;
    // The remembered frame moves only when GDI+ accepts the switch, so it keeps matching the
    // image.
    if (GdipImageSelectActiveFrame(Img(m_image), &kTimeDimension, frame) == Gdiplus::Ok) m_currentFrame = frame;
}

SIZE AnimatedPicture::GetSize() const {
    UINT w = 0, h = 0;
    if (m_image) {
        GdipGetImageWidth(Img(m_image), &w);
        GdipGetImageHeight(Img(m_image), &h);
    }
    return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

bool AnimatedPicture::Draw(int frame, const RECT& rect, HDC hdc) {
    if (!m_image || !hdc) return false;
    // An index out of range leaves the selection alone, and the current frame is drawn.
    if (frame != -1) SelectFrame(frame);
    Gdiplus::GpGraphics* created = nullptr;
    if (GdipCreateFromHDC(hdc, &created) != Gdiplus::Ok || !created) return false;
    gdip::Graphics graphics(created);
    return GdipDrawImageRectI(created, Img(m_image), rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top) == Gdiplus::Ok;
}

}  // namespace FamilyUi
