/*
 * Decodes a picture through GDI+ into a 32-bit DIB section and draws it with GDI. LoadFromResource
 * copies the resource into a stream and hands it to LoadFromStream, which converts the pixels to
 * premultiplied alpha and stores the finished bitmap. The drawing methods select that bitmap into
 * a temporary DC, while Pixel reads its memory directly. Both loaders empty the object first, so a
 * failed load leaves no picture.
 */
#include "uninstaller/ZqImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <gdiplus.h>

#include "common/WinHandles.h"

namespace {

// GDI+ is started once for the process and left running: pictures are decoded at any time
// during the program's life, and the process ends right after its window.
bool EnsureGdiplus() {
    // The static is initialised once, even with several threads calling. A failed start is
    // remembered too, and later loads then fail.
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

struct GpImageDispose {
    void operator()(Gdiplus::GpBitmap* b) const { Gdiplus::DllExports::GdipDisposeImage(b); }
};

// A memory DC holding the picture's bitmap for the time of one draw.
class SelectedBitmap {
public:
    SelectedBitmap(HDC like, HBITMAP bmp) : dc_(CreateCompatibleDC(like)), selected_(dc_.get(), bmp) {}
    HDC get() const { return dc_.get(); }
private:
    // Must stay declared before selected_: members are built in this order and destroyed in
    // reverse, so the selection ends before its DC is deleted.
    zq::MemoryDC dc_;
    zq::SelectedObject selected_;
};

}  // namespace

bool ZqImage::LoadFromResource(HINSTANCE inst, UINT id, const char* type) {
    Destroy();
    HRSRC res = FindResourceA(inst, MAKEINTRESOURCEA(id), type);
    if (!res) return false;
    DWORD size = SizeofResource(inst, res);
    HGLOBAL loaded = LoadResource(inst, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return false;
    // The stream needs memory of its own: resource memory is read-only and not a global block.
    zq::UniqueGlobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy) return false;
    void* dst = GlobalLock(copy.get());
    if (!dst) return false;
    std::memcpy(dst, data, size);
    GlobalUnlock(copy.get());
    zq::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(copy.get(), TRUE, stream.put()))) return false;
    copy.release();  // the stream frees the block now
    return LoadFromStream(stream.get());
}

bool ZqImage::LoadFromStream(IStream* stream) {
    using namespace Gdiplus;
    Destroy();
    if (!stream || !EnsureGdiplus()) return false;
    GpBitmap* raw = nullptr;
    if (DllExports::GdipCreateBitmapFromStream(stream, &raw) != Ok || !raw) return false;
    std::unique_ptr<GpBitmap, GpImageDispose> gp(raw);
    UINT w = 0, h = 0;
    // The size limit also keeps the byte offsets below in range: 16384 * 16384 * 4 is 2^30, which
    // fits a 32-bit UINT.
    if (DllExports::GdipGetImageWidth(gp.get(), &w) != Ok ||
        DllExports::GdipGetImageHeight(gp.get(), &h) != Ok || w == 0 || h == 0 ||
        w > 16384 || h > 16384)
        return false;

    GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    BitmapData locked{};
    // Premultiplied pixels are what AlphaBlend requires for AC_SRC_ALPHA in AlphaDraw.
    if (DllExports::GdipBitmapLockBits(gp.get(), &rect, ImageLockModeRead, PixelFormat32bppPARGB,
                                       &locked) != Ok)
        return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    info.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    zq::UniqueBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (dib && bits) {
        const BYTE* src = static_cast<const BYTE*>(locked.Scan0);
        BYTE* out = static_cast<BYTE*>(bits);
        // Copied row by row because the locked data has its own stride, which may include padding
        // or be negative; a 32-bit DIB row is exactly w * 4 bytes.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(out + y * w * 4, src + static_cast<ptrdiff_t>(y) * locked.Stride, w * 4);
        GdiFlush();
    }
    // Runs whether or not the DIB was created, so the lock is released before the failure return.
    DllExports::GdipBitmapUnlockBits(gp.get(), &locked);
    if (!dib || !bits) return false;
    bitmap_ = std::move(dib);
    // Points into memory owned by bitmap_, so the two are set and cleared together.
    bits_ = static_cast<const BYTE*>(bits);
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    return true;
}

void ZqImage::Destroy() {
    bitmap_.reset();
    bits_ = nullptr;
    width_ = height_ = 0;
}

bool ZqImage::AlphaDraw(HDC dst, int x, int y) const {
    if (!bitmap_ || !dst) return false;
    SelectedBitmap src(dst, bitmap_.get());
    if (!src.get()) return false;
    // The constant alpha of 255 leaves the blending to the per-pixel alpha alone.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return AlphaBlend(dst, x, y, width_, height_, src.get(), 0, 0, width_, height_, blend) != FALSE;
}

bool ZqImage::KeyedDraw(HDC dst, int x, int y, int sx, int sy, int w, int h, COLORREF key) const {
    if (!bitmap_ || !dst || w <= 0 || h <= 0) return false;
    // Clamp the source part to the picture so a wrong frame never reads outside it.
    w = std::min(w, width_ - sx);
    // In a picture 400 wide, asking for 100 columns from sx = 350 draws 50; from sx = 400 nothing
    // is left and the call returns false.
    h = std::min(h, height_ - sy);
    if (sx < 0 || sy < 0 || w <= 0 || h <= 0) return false;
    SelectedBitmap src(dst, bitmap_.get());
    if (!src.get()) return false;
    return TransparentBlt(dst, x, y, w, h, src.get(), sx, sy, w, h, key) != FALSE;
}

COLORREF ZqImage::Pixel(int x, int y) const {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    // Bytes lie as blue, green, red, alpha, hence the reversed order in RGB. In a picture 10 wide,
    // pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Alpha is ignored, and a fully transparent
    // pixel reads as black.
    const BYTE* p = bits_ + (static_cast<size_t>(y) * width_ + x) * 4;
    return RGB(p[2], p[1], p[0]);
}
