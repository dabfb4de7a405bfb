// A decoded picture file, shared by every object of the thread that shows the same file (same
// full path, size and time of writing), so a face shown a hundred times is decoded once.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/WinHandles.h"
#include "platform/imageole/PictureFile.h"

namespace imageole {

class SharedPicture {
public:
    // The thread's picture for the file, decoded on first use. Null with the reason when the
    // file cannot be shown (see ReadPictureFile; NotPicture also when GDI+ cannot decode it).
    static std::shared_ptr<SharedPicture> Open(const std::wstring& path, ReadResult* why);

    ~SharedPicture();
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    UINT FrameCount() const { return UINT(m_delays.size()); }
    UINT FrameDelayMs(UINT frame) const { return frame < m_delays.size() ? m_delays[frame] : 100; }
    GUID RawFormat() const { return m_format; }

    // Draws frame `frame` scaled into `dest` of the DC on the colour `back`. Frames drawn once
    // at a size are kept (within a budget for the whole process), so every object showing the
    // file copies them.
    bool Render(UINT frame, HDC dc, const RECT& dest, COLORREF back);
    // Writes the first frame in the format of `encoder`; formats without transparency get the
    // picture on `back`.
    HRESULT Save(const std::wstring& path, const CLSID& encoder, bool opaque, COLORREF back);

private:
    SharedPicture() = default;
    bool Decode(std::vector<uint8_t> bytes);
    // Draws frame `frame` scaled into `dest` of the DC (over what is there).
    bool Draw(UINT frame, HDC dc, const RECT& dest);

    zq::ComPtr<IStream> m_stream;   // GDI+ reads from it for the image's lifetime
    std::unique_ptr<Gdiplus::Image> m_image;
    UINT m_width = 0, m_height = 0;
    std::vector<UINT> m_delays;     // one per frame; a still picture has one frame
    GUID m_format = {};
    UINT m_selected = 0;
    // frame, width, height, back colour -> the frame drawn so
    std::map<std::tuple<UINT, LONG, LONG, COLORREF>, zq::UniqueBitmap> m_rendered;
    uint64_t m_renderedPixels = 0;
};

// A bottom-up 32-bit DIB section of cx x cy pixels; empty when it cannot be made.
zq::UniqueBitmap NewBitmap32(LONG cx, LONG cy);

// The GDI+ encoder for a file name's extension (".jpg", ".PNG", ...); false for none.
bool EncoderForPath(const std::wstring& path, CLSID* encoder, bool* opaque);

}  // namespace imageole
