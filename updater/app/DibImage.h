// A picture held as a DIB section: loaded from a bitmap resource and drawn at its own size.
#pragma once
#include <windows.h>

#include "common/WinHandles.h"

class CDibImage {
public:
    CDibImage() = default;
    ~CDibImage() { Destroy(); }
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // Loads a bitmap resource (by number or name) as a DIB section; false when there is none.
    bool LoadFromResource(HINSTANCE module, LPCWSTR name);
    bool LoadFromResource(HINSTANCE module, UINT id) { return LoadFromResource(module, MAKEINTRESOURCEW(id)); }
    void Destroy();

    bool IsNull() const { return !m_bitmap; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    HBITMAP GetBitmap() const { return m_bitmap.get(); }

    // Draws the whole picture with its top-left corner at (x, y).
    void Draw(HDC dc, int x, int y) const;
    // Draws the part (sx, sy, sw, sh) of the picture into the rectangle (x, y, w, h).
    void Draw(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;

private:
    zq::UniqueBitmap m_bitmap;
    int m_width = 0, m_height = 0;
};
