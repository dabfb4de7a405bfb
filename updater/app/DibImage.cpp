#include "updater/app/DibImage.h"

bool CDibImage::LoadFromResource(HINSTANCE module, LPCWSTR name) {
    Destroy();
    HANDLE loaded = LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!loaded) return false;
    BITMAP info{};
    if (!GetObjectW(loaded, sizeof info, &info)) {
        DeleteObject(loaded);
        return false;
    }
    m_bitmap = static_cast<HBITMAP>(loaded);
    m_width = info.bmWidth;
    m_height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}

void CDibImage::Destroy() {
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_width = m_height = 0;
}

void CDibImage::Draw(HDC dc, int x, int y) const { Draw(dc, x, y, m_width, m_height, 0, 0, m_width, m_height); }

void CDibImage::Draw(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (!m_bitmap || !dc) return;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, m_bitmap);
    if (w == sw && h == sh) {
        BitBlt(dc, x, y, w, h, source, sx, sy, SRCCOPY);
    } else {
        int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, w, h, source, sx, sy, sw, sh, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
    SelectObject(source, old);
    DeleteDC(source);
}
