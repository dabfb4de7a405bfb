/*
 * Loads picture files once per thread, and draws, caches and saves their frames through GDI+. Open
 * looks for a living picture under the file's key, and otherwise reads the bytes and has Decode
 * build the image and its frame delays. Render serves frames from bitmaps it keeps, and turns to
 * Draw for a new one or when the budgets are spent. Draw and Save share the image's single active
 * frame, which m_selected tracks. EncoderForPath supplies the encoder and the opaque flag that
 * Save takes.
 */
#include "platform/imageole/SharedPicture.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace imageole {
namespace {

// Key: thread, full path in upper case, size and time of writing. GDI+ images are not shared
// across threads.
using CacheKey = std::tuple<DWORD, std::wstring, ULONGLONG, ULONGLONG>;
std::mutex g_cacheLock;
// The map holds weak pointers, so it never keeps a picture alive: the last user's shared_ptr
// decides that. Hold g_cacheLock for every access.
std::map<CacheKey, std::weak_ptr<SharedPicture>>& Cache() {
    static std::map<CacheKey, std::weak_ptr<SharedPicture>> cache;
    return cache;
}

bool KeyFor(const std::wstring& path, CacheKey* key) {
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return false;
    // The first call returns the room needed with the terminating null, the second the length
    // without it: for C:\a.gif n is 9 and m is 8. If m is not below n, the path did not fit and
    // there is no key.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(n ? n : 1, L'\0');
    const DWORD m = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (m == 0 || m >= n) return false;
    full.resize(m);
    CharUpperBuffW(&full[0], DWORD(full.size()));
    // With size and write time in the key, a file that was overwritten misses the old entry and is
    // decoded anew.
    const ULONGLONG size = ULONGLONG(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    const ULONGLONG written = ULONGLONG(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    *key = CacheKey(GetCurrentThreadId(), full, size, written);
    return true;
}

// Frames kept drawn, for the whole process: a received animation is a few bytes per frame
// however large its frames draw, and every picture of a chat stays shown. 32 MiB and 1024 GDI
// bitmaps at most; frames beyond are drawn each time.
constexpr uint64_t kRenderedPixelBudget = 8ull * 1024 * 1024;
constexpr uint32_t kRenderedBitmapBudget = 1024;
// One file takes at most half of it, so the faces keep theirs beside a large animation.
constexpr uint64_t kRenderedPixelsPerFile = kRenderedPixelBudget / 2;
std::atomic<uint64_t> g_renderedPixels{0};
std::atomic<uint32_t> g_renderedBitmaps{0};

}  // namespace

std::shared_ptr<SharedPicture> SharedPicture::Open(const std::wstring& path, ReadResult* why) {
    ReadResult dummy;
    if (!why) why = &dummy;
    CacheKey key;
    // A path without a key is still read below, but its picture is neither looked up nor stored.
    const bool keyed = IsLocalPicturePath(path) && KeyFor(path, &key);
    if (keyed) {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        auto it = Cache().find(key);
        if (it != Cache().end()) {
            // lock() yields null once the last user has gone; the file is then read again and its
            // entry replaced.
            if (auto shared = it->second.lock()) {
                *why = ReadResult::Ok;
                return shared;
            }
        }
    }
    // Reading and decoding run outside the lock, so a slow file does not hold up other threads.
    // Another thread cannot store the same key meanwhile, as the thread id is part of it.
    std::vector<uint8_t> bytes;
    PictureHeader header;
    *why = ReadPictureFile(path, &bytes, &header);
    if (*why != ReadResult::Ok) return nullptr;
    std::shared_ptr<SharedPicture> picture(new SharedPicture());
    if (!picture->Decode(std::move(bytes))) {
        *why = ReadResult::NotPicture;
        return nullptr;
    }
    if (keyed) {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        auto& cache = Cache();
        // Expired entries are swept out at each insertion, which keeps the map from growing with
        // files no longer shown.
        for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
        cache[key] = picture;
    }
    return picture;
}

SharedPicture::~SharedPicture() {
    // Gives this picture's share back to the process-wide budgets; each entry of m_rendered was
    // counted as one bitmap.
    g_renderedPixels -= m_renderedPixels;
    g_renderedBitmaps -= uint32_t(m_rendered.size());
    m_image.reset();   // before the stream it reads from
}

// The image keeps reading from the stream after loading, so the bytes go into global memory that
// the stream owns and the stream stays in m_stream for the picture's life. False means the object
// must not be used, and Open then drops it.
bool SharedPicture::Decode(std::vector<uint8_t> bytes) {
    zq::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!memory) return false;
    void* p = GlobalLock(memory.get());
    if (!p) return false;
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(p));
    GlobalUnlock(memory.get());
    // TRUE makes the stream free the memory with its last reference. Ownership passes only on
    // success; on failure the wrapper still frees it.
    if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, m_stream.put()))) return false;
    memory.release();   // the stream frees it
    m_image.reset(Gdiplus::Image::FromStream(m_stream.get()));
    if (!m_image || m_image->GetLastStatus() != Gdiplus::Ok) return false;
    m_width = m_image->GetWidth();
    m_height = m_image->GetHeight();
    // GDI+ may see the picture differently from its header: check again what it decoded.
    if (m_width == 0 || m_height == 0 || m_width > kMaxPictureSide || m_height > kMaxPictureSide) return false;
    m_image->GetRawFormat(&m_format);

    UINT frames = 1;
    if (m_image->GetFrameDimensionsCount() > 0) {
        GUID dimension = Gdiplus::FrameDimensionTime;
        m_image->GetFrameDimensionsList(&dimension, 1);
        frames = std::max<UINT>(1, m_image->GetFrameCount(&dimension));
    }
    if (frames > kMaxPictureFrames) return false;
    std::vector<uint8_t> property;
    if (frames > 1) {
        // The size covers the PropertyItem and the values behind it. item->value points into this
        // same buffer, so property must live until the delays have been read.
        const UINT size = m_image->GetPropertyItemSize(PropertyTagFrameDelay);
        if (size >= sizeof(Gdiplus::PropertyItem)) {
            property.resize(size);
            auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(property.data());
            if (m_image->GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok) property.clear();
        }
    }
    const auto* item = property.empty() ? nullptr : reinterpret_cast<const Gdiplus::PropertyItem*>(property.data());
    // The values are read within the length the property gives, and within what GDI+ handed out.
    size_t length = 0;
    if (item && item->value) {
        const auto* base = property.data();
        const auto* value = static_cast<const uint8_t*>(item->value);
        // Example: a 64-byte buffer whose values start at offset 24 leaves 40 bytes, enough for
        // ten 4-byte delays, even if the item claims more. A pointer outside the buffer leaves
        // length 0.
        if (value >= base && value <= base + property.size())
            length = std::min<size_t>(item->length, size_t(base + property.size() - value));
    }
    m_delays.resize(frames);
    // A still picture gets a delay of 0. An animation without the property passes null and length
    // 0.
    for (UINT i = 0; i < frames; ++i) m_delays[i] = frames > 1 ? imageole::FrameDelayMs(item ? item->value : nullptr, length, i) : 0;
    return true;
}

bool SharedPicture::Draw(UINT frame, HDC dc, const RECT& dest) {
    if (!m_image || !dc) return false;
    // Selecting a frame changes the image itself, so it is skipped when the frame is already
    // active. A frame out of range draws whichever is selected, and a failed selection leaves
    // m_selected as it was.
    if (FrameCount() > 1 && frame < FrameCount() && frame != m_selected) {
        GUID dimension = Gdiplus::FrameDimensionTime;
        if (m_image->SelectActiveFrame(&dimension, frame) == Gdiplus::Ok) m_selected = frame;
    }
    Gdiplus::Graphics g(dc);
    const int w = dest.right - dest.left, h = dest.bottom - dest.top;
    const bool scaled = UINT(w) != m_width || UINT(h) != m_height;
    // At natural size the pixels are copied as they are; smoothing is only worth its cost when
    // scaling.
    g.SetInterpolationMode(scaled ? Gdiplus::InterpolationModeHighQualityBicubic
                                  : Gdiplus::InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    return g.DrawImage(m_image.get(), Gdiplus::Rect(dest.left, dest.top, w, h)) == Gdiplus::Ok;
}

bool SharedPicture::Render(UINT frame, HDC dc, const RECT& dest, COLORREF back) {
    const LONG cx = dest.right - dest.left, cy = dest.bottom - dest.top;
    if (!dc || cx <= 0 || cy <= 0) return false;
    // Size and background are part of the key because both are baked into the bitmap: a new zoom
    // or back colour needs its own.
    const auto key = std::make_tuple(frame, cx, cy, back);
    auto it = m_rendered.find(key);
    const uint64_t pixels = uint64_t(cx) * cy;
    // Example: a 200 by 200 frame is 40,000 pixels, so one file can keep 104 of them (4,160,000 of
    // 4,194,304) if the shared budgets have room. The next one is drawn directly.
    if (it == m_rendered.end() && m_renderedPixels + pixels <= kRenderedPixelsPerFile &&
        g_renderedPixels + pixels <= kRenderedPixelBudget && g_renderedBitmaps < kRenderedBitmapBudget) {
        zq::UniqueBitmap bitmap = NewBitmap32(cx, cy);
        zq::MemoryDC mem(CreateCompatibleDC(nullptr));
        if (bitmap && mem) {
            bool drawn = false;
            {
                // The block takes the bitmap out of this DC before it is stored, as GDI allows a
                // bitmap in only one DC at a time.
                zq::SelectedObject selected(mem.get(), bitmap.get());
                const RECT all = {0, 0, cx, cy};
                zq::UniqueBrush brush(CreateSolidBrush(back));
                // Transparent parts of the frame show this fill, so the kept bitmap is opaque and
                // a plain copy suffices later.
                FillRect(mem.get(), &all, brush.get());
                drawn = Draw(frame, mem.get(), all);
                GdiFlush();
            }
            // Only a frame that drew successfully is kept and counted; otherwise the direct path
            // below tries again.
            if (drawn) {
                m_renderedPixels += pixels;
                g_renderedPixels += pixels;
                ++g_renderedBitmaps;
                it = m_rendered.emplace(key, std::move(bitmap)).first;
            }
        }
    }
    if (it == m_rendered.end()) {
        zq::UniqueBrush brush(CreateSolidBrush(back));
        FillRect(dc, &dest, brush.get());
        return Draw(frame, dc, dest);
    }
    zq::MemoryDC mem(CreateCompatibleDC(dc));
    if (!mem) return false;
    zq::SelectedObject selected(mem.get(), it->second.get());
    return BitBlt(dc, dest.left, dest.top, cx, cy, mem.get(), 0, 0, SRCCOPY) != FALSE;
}

HRESULT SharedPicture::Save(const std::wstring& path, const CLSID& encoder, bool opaque, COLORREF back) {
    if (!m_image) return E_FAIL;
    // Saves from the first frame, whichever one the animation shows. m_selected follows, so that
    // the next Draw selects its own frame again.
    if (FrameCount() > 1 && m_selected != 0) {
        GUID dimension = Gdiplus::FrameDimensionTime;
        if (m_image->SelectActiveFrame(&dimension, 0) == Gdiplus::Ok) m_selected = 0;
    }
    if (!opaque) return m_image->Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok ? S_OK : E_FAIL;
    // For formats without transparency the picture is flattened onto the back colour in a bitmap
    // that has no alpha channel.
    Gdiplus::Bitmap flat(INT(m_width), INT(m_height), PixelFormat24bppRGB);
    {
        // The Graphics ends with this block, so its drawing is finished before flat is saved.
        Gdiplus::Graphics g(&flat);
        g.Clear(Gdiplus::Color(GetRValue(back), GetGValue(back), GetBValue(back)));
        g.DrawImage(m_image.get(), Gdiplus::Rect(0, 0, INT(m_width), INT(m_height)));
    }
    return flat.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok ? S_OK : E_FAIL;
}

// The bitmap owns its pixel memory, so the bits pointer is not kept. The result is empty when
// creation fails, which callers must check.
zq::UniqueBitmap NewBitmap32(LONG cx, LONG cy) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return zq::UniqueBitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

// Finds the installed encoder whose extension list names the path's extension, ignoring case. On
// false neither output is written.
bool EncoderForPath(const std::wstring& path, CLSID* encoder, bool* opaque) {
    const wchar_t* ext = PathFindExtensionW(path.c_str());
    if (!ext || !*ext) return false;
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // Sized in bytes, not in codecs: the strings the entries point to lie in the same buffer.
    std::vector<uint8_t> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    const std::wstring pattern = std::wstring(L"*") + ext;
    for (UINT i = 0; i < count; ++i) {
        std::wstring list = codecs[i].FilenameExtension ? codecs[i].FilenameExtension : L"";
        size_t start = 0;
        // Walks a list such as *.JPG;*.JPEG: the first item is 0 to 5, the second 6 to 12. Then
        // start becomes 13, past the size of 12, and the loop ends.
        while (start <= list.size()) {
            size_t end = list.find(L';', start);
            if (end == std::wstring::npos) end = list.size();
            if (CompareStringOrdinal(list.c_str() + start, int(end - start), pattern.c_str(), int(pattern.size()), TRUE) ==
                CSTR_EQUAL) {
                *encoder = codecs[i].Clsid;
                *opaque = codecs[i].FormatID == Gdiplus::ImageFormatJPEG || codecs[i].FormatID == Gdiplus::ImageFormatBMP;
                return true;
            }
            start = end + 1;
        }
    }
    return false;
}

}  // namespace imageole
