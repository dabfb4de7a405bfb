// A small picture holder: a PNG from the program's resources decoded by GDI+ into a 32-bit
// premultiplied top-down DIB, drawn with its alpha channel or with a colour key, and read
// pixel by pixel (the image buttons shape their windows from it).
#pragma once
#include <windows.h>
#include <objidl.h>

#include "common/WinHandles.h"

class ZqImage {
public:
    ZqImage() = default;
    ~ZqImage() { Destroy(); }
    ZqImage(const ZqImage&) = delete;
    ZqImage& operator=(const ZqImage&) = delete;

    bool LoadFromResource(HINSTANCE inst, UINT id, const char* type = "PNG");
    bool LoadFromStream(IStream* stream);
    void Destroy();

    bool IsNull() const { return !bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Bitmap() const { return bitmap_.get(); }

    // The whole picture at (x, y), blended over the destination by its alpha channel.
    bool AlphaDraw(HDC dst, int x, int y) const;
    // The part (sx, sy, w, h) at (x, y); pixels of the key colour are left out.
    bool KeyedDraw(HDC dst, int x, int y, int sx, int sy, int w, int h, COLORREF key) const;
    // The stored (premultiplied) colour of one pixel; CLR_INVALID outside the picture.
    COLORREF Pixel(int x, int y) const;

private:
    zq::UniqueBitmap bitmap_;
    const BYTE* bits_ = nullptr;  // BGRA rows, top-down, width_ * 4 bytes each
    int width_ = 0;
    int height_ = 0;
};
