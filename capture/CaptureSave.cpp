/*
 * Cuts a rectangle out of a bitmap, places a copy on the clipboard, builds the file path and
 * writes the JPEG through GDI+. Failures come back as an empty Bitmap or false, with no message to
 * the user.
 */
#include "capture/CaptureSave.h"

#include <cwchar>
#include <vector>

namespace grablet {

Bitmap CopyOut(HBITMAP source, const TrackRect& part) {
    zq::WindowDC screen(nullptr);
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    Bitmap out(CreateCompatibleBitmap(screen.get(), part.Width(), part.Height()));
    MemDC from(CreateCompatibleDC(screen.get()));
    MemDC to(CreateCompatibleDC(screen.get()));
    if (!out || !from || !to) return Bitmap();
    // GDI lets a bitmap be selected into only one DC at a time, so source must not be selected
    // elsewhere during this call.
    zq::SelectedObject useFrom(from.get(), source);
    zq::SelectedObject useTo(to.get(), out.get());
    if (!BitBlt(to.get(), 0, 0, part.Width(), part.Height(), from.get(), part.left, part.top, SRCCOPY)) return Bitmap();
    return out;
}

bool PutOnClipboard(HWND owner, HBITMAP bitmap, const TrackRect& size) {
    // The clipboard takes over the handle it is given, so it gets a copy and the caller keeps its
    // bitmap. Only the width and height of size count.
    Bitmap copy = CopyOut(bitmap, {0, 0, size.Width(), size.Height()});
    if (!copy || !OpenClipboard(owner)) return false;
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_BITMAP, copy.get()) != nullptr;
    if (placed) copy.HandOver();  // the clipboard frees it now
    CloseClipboard();
    return placed;
}

std::string CaptureFileName(const std::string& programFolder, const std::string& folder, int64_t seconds) {
    // No separator is put between the two folder parts, so one of them must bring it. Captures
    // into one folder within the same second get the same name.
    return programFolder + folder + "\\ZqIM_Grablet" + std::to_string(seconds) + ".jpg";
}

namespace {
bool FindEncoder(const wchar_t* mime, CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    // The byte size exceeds count times the structure size, because the strings that MimeType
    // points to lie in the same buffer. The CLSID is therefore copied out before the buffer goes.
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mime) == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

bool ToWide(const std::string& ansi, std::wstring& wide) {
    // The explicit length leaves the terminator out of n. Invalid bytes, or an empty path, give 0
    // and so false.
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()), &wide[0], n);
    return true;
}
}  // namespace

bool SaveJpeg(HBITMAP bitmap, const std::string& ansiPath) {
    CLSID jpeg;
    std::wstring path;
    if (!FindEncoder(L"image/jpeg", jpeg) || !ToWide(ansiPath, path)) return false;
    Gdiplus::GpBitmap* made = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &made) != Gdiplus::Ok) return false;
    GdiplusImage image(made);
    return Gdiplus::DllExports::GdipSaveImageToFile(image.get(), path.c_str(), &jpeg, nullptr) == Gdiplus::Ok;
}

}  // namespace grablet
