/*
 * Loads a bitmap resource and draws all or part of it, stretched when the source and target sizes
 * differ. Loading drops the old image first and keeps the new one only once its size is known, so
 * a failed load leaves the object empty, and drawing it then does nothing.
 */
#include "updater/app/DibImage.h"

bool CDibImage::LoadFromResource(HINSTANCE module, LPCWSTR name) {
    Destroy();
    zq::UniqueBitmap loaded(static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!loaded) return false;
    BITMAP info{};
    if (!GetObjectW(loaded.get(), sizeof info, &info)) return false;
    m_bitmap = std::move(loaded);
    m_width = info.bmWidth;
    m_height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}

void CDibImage::Destroy() {
    m_bitmap.reset();
    m_width = m_height = 0;
}

void CDibImage::Draw(HDC dc, int x, int y) const { Draw(dc, x, y, m_width, m_height, 0, 0, m_width, m_height); }

void CDibImage::Draw(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (!m_bitmap || !dc) return;
    const zq::MemoryDC source(CreateCompatibleDC(dc));
    if (!source) return;
    // Declared after source and so destroyed before it, which ends the selection while the memory
    // DC still exists.
    const zq::SelectedObject selected(source.get(), m_bitmap.get());
    if (w == sw && h == sh) {
        BitBlt(dc, x, y, w, h, source.get(), sx, sy, SRCCOPY);
    } else {
        int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, w, h, source.get(), sx, sy, sw, sh, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
}
