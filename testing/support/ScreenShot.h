// Test support: saves what the screen shows inside a screen rectangle as a PNG. The screen has
// no alpha, so every pixel is made opaque before saving. One copy for every suite that takes
// screenshots of real windows.
#pragma once
#include <windows.h>

#include "UIlib.h"
#include "common/WinHandles.h"

namespace zqtest {

inline bool SaveScreenRect(const RECT& rc, const wchar_t* pngPath) {
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0) return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    zq::WindowDC screen(nullptr);
    zq::UniqueBitmap bmp(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    zq::MemoryDC mem(CreateCompatibleDC(screen.get()));
    if (!bmp || !mem) return false;
    {
        zq::SelectedObject use(mem.get(), bmp.get());
        BitBlt(mem.get(), 0, 0, cx, cy, screen.get(), rc.left, rc.top, SRCCOPY);
    }
    auto* px = static_cast<DWORD*>(bits);
    for (int i = 0; i < cx * cy; ++i) px[i] |= 0xFF000000u;
    return DuiLib::UITest::SaveBitmap(bmp.get(), pngPath);
}

}  // namespace zqtest
