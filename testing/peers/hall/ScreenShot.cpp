/*
 * Copies the primary screen, or the part of it inside a given rectangle, into a memory bitmap and
 * writes that as PNG.
 */
#include "testing/peers/hall/ScreenShot.h"

#include "UIlib.h"
#include "common/WinHandles.h"

bool SaveScreenPng(const std::wstring& file, const RECT* area) {
    RECT rc = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (area) IntersectRect(&rc, &rc, area);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    zq::MemoryDC memory(CreateCompatibleDC(screen));
    zq::UniqueBitmap bitmap(CreateCompatibleBitmap(screen, w, h));
    const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI cannot delete a bitmap still selected.
    SelectObject(memory.get(), old);
    ReleaseDC(nullptr, screen);
    return DuiLib::CRenderEngine::SaveBitmapPng(bitmap.get(), file.c_str());
}
