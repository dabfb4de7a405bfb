/*
 * Gives the chat windows free functions for paths, text conversion, window flashing, the save
 * dialog and encoder lookup; the one value kept between calls is the program folder. The functions
 * that split a path turn backslashes into slashes, then cut at the last slash or dot. Both
 * converters walk UTF-16 text a character at a time and stop before one that would not fit, so the
 * zeroed buffer still ends in zero. A save dialog record must pass through InitSaveFileDialog
 * before SetSaveFilter, because the former clears the whole record.
 */
#include "family/ui/ChatHelpers.h"

#include <gdiplus.h>

#include <cstring>
#include <vector>

namespace FamilyUi {

namespace {

std::wstring Slashed(const std::wstring& path) {
    std::wstring s = path;
    for (auto& ch : s) {
        if (ch == L'\\') ch = L'/';
    }
    return s;
}

std::wstring FileName(const std::wstring& path) {
    const std::wstring s = Slashed(path);
    const size_t slash = s.rfind(L'/');
    return slash == std::wstring::npos ? s : s.substr(slash + 1);
}

// Length in UTF-16 units of the character starting at p (a surrogate pair counts as one).
int CharUnits(const wchar_t* p) {
    // p[1] may be read because p[0] is nonzero here: at worst p[1] is the closing zero, which
    // fails the range test.
    if (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) return 2;
    return 1;
}

}  // namespace

const std::wstring& GetAppDir() {
    static const std::wstring dir = [] {
        std::vector<wchar_t> buf(MAX_PATH);
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0) return std::wstring();
            // A cut path fills the whole buffer, so only a clearly shorter result is accepted;
            // otherwise the loop tries again with 520 characters, then 1040, and so on.
            if (n < buf.size() - 1) break;
            buf.resize(buf.size() * 2);  // cut: the path is longer than the buffer
        }
        std::wstring path = Slashed(buf.data());
        const size_t slash = path.rfind(L'/');
        path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
        return path;
    }();
    return dir;
}

std::wstring GetCurDir() {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return std::wstring();
    std::vector<wchar_t> buf(need + 1);
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    // Unlike need, n leaves out the closing zero on success. If it reaches the buffer size, the
    // folder became longer between the two calls and the buffer is not used.
    std::wstring dir(buf.data(), n < buf.size() ? n : 0);
    if (dir.empty() || dir.back() != L'\\') dir += L'\\';
    return dir;
}

std::wstring GetPathDir(const std::wstring& path) {
    const std::wstring s = Slashed(path);
    const size_t slash = s.rfind(L'/');
    // "C:\a\b.txt" gives "C:/a/"; a path without any slash comes back whole.
    return slash == std::wstring::npos ? s : s.substr(0, slash + 1);
}

std::wstring GetPathBaseName(const std::wstring& path) {
    const std::wstring name = FileName(path);
    const size_t dot = name.rfind(L'.');
    // Only the last dot cuts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty name.
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The extension is taken from the file name only: a dot in a folder name ("a.b/c") is no
// extension of the file.
std::wstring GetPathExt(const std::wstring& path) {
    const std::wstring name = FileName(path);
    const size_t dot = name.rfind(L'.');
    // A name without a dot comes back whole, so callers cannot take a non-empty result as proof of
    // an extension.
    return dot == std::wstring::npos ? name : name.substr(dot + 1);
}

std::wstring DoubleBackslashes(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        out += ch;
        if (ch == L'\\') out += L'\\';
    }
    return out;
}

int ToAnsi(const wchar_t* wide, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::memset(buffer, 0, size);
    if (!wide) return 0;
    int used = 0;
    for (const wchar_t* p = wide; *p;) {
        const int units = CharUnits(p);
        char bytes[8];
        const int n = WideCharToMultiByte(CP_ACP, 0, p, units, bytes, sizeof(bytes), nullptr, nullptr);
        // One byte stays reserved for the closing zero: with size 4 and two bytes used, a two-byte
        // character would need 4 of the 3 usable bytes, so the text ends at 2.
        if (n <= 0 || used + n > size - 1) break;  // the whole character or nothing
        std::memcpy(buffer + used, bytes, n);
        used += n;
        p += units;
    }
    return used;
}

int ToUtf8(const wchar_t* wide, char* buffer) {
    if (!buffer) return 0;
    std::memset(buffer, 0, kUtf8BufferSize);
    if (!wide) return 0;
    constexpr int kMaxText = kUtf8BufferSize - 2;
    int used = 0;
    for (const wchar_t* p = wide; *p;) {
        const int units = CharUnits(p);
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, which is written below as F0 9F 98 80.
        unsigned cp = units == 2 ? 0x10000u + ((p[0] - 0xD800u) << 10) + (p[1] - 0xDC00u) : p[0];
        if (units == 1 && cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
        char bytes[4];
        int n;
        if (cp < 0x80) {
            bytes[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        // With 125 bytes used, a two-byte character is left out whole; at least two zero bytes
        // remain behind the text.
        if (used + n > kMaxText) break;
        std::memcpy(buffer + used, bytes, n);
        used += n;
        p += units;
    }
    return used;
}

void FlashChatWindow(HWND window) {
    FLASHWINFO info = {};
    info.cbSize = sizeof(info);
    info.hwnd = window;
    info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    info.uCount = 3;
    info.dwTimeout = 0;
    FlashWindowEx(&info);
}

SaveFileDialog& InitSaveFileDialog(SaveFileDialog& record) {
    // Clearing comes first, since it would wipe the pointers set below. It also makes the file
    // name, filter and default extension start out empty.
    std::memset(&record, 0, sizeof(record));
    record.ofn.lStructSize = sizeof(OPENFILENAMEW);
    record.ofn.Flags = kSaveDialogFlags;
    // This pointer and the two below lead into the record itself; a copy of the record would still
    // point at the buffers of the first one.
    record.ofn.lpstrFile = record.file;
    record.ofn.nMaxFile = static_cast<DWORD>(sizeof(record.file) / sizeof(record.file[0]));
    record.ofn.lpstrFilter = record.filter;
    record.ofn.lpstrDefExt = record.defExt;
    return record;
}

void SetSaveFilter(const wchar_t* filter, SaveFileDialog& record) {
    constexpr int kMax = static_cast<int>(sizeof(record.filter) / sizeof(record.filter[0])) - 1;
    std::memset(record.filter, 0, sizeof(record.filter));
    if (!filter) return;
    // n counts the characters before the closing pair of zeros; at most kMax - 1 are kept so
    // the zeroed tail always ends the list with two zeros.
    int n = 0;
    // A filter that starts with a zero counts as an empty list; the loop alone would run on past
    // that zero if the next character were not zero too. For "A", "*.a" and the closing zeros, n
    // stops at 5.
    if (filter[0] != 0) {
        while (n < kMax - 1 && !(filter[n] == 0 && filter[n + 1] == 0)) ++n;
    }
    std::memcpy(record.filter, filter, n * sizeof(wchar_t));
}

std::wstring GetChosenFile(const SaveFileDialog& record) {
    return std::wstring(record.file, wcsnlen(record.file, sizeof(record.file) / sizeof(record.file[0])));
}

GUID FindEncoderFormat(const std::wstring& extension) {
    using namespace Gdiplus::DllExports;
    UINT count = 0, bytes = 0;
    if (GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0) return GUID_NULL;
    // The encoder entries and the strings they point to share this block, so it is sized by bytes
    // and not by count, and codecs is valid only while buf lives.
    std::vector<BYTE> buf(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    if (GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return GUID_NULL;
    for (UINT i = 0; i < count; ++i) {
        const wchar_t* list = codecs[i].FilenameExtension;
        if (!list) continue;
        const std::wstring all = list;
        size_t start = 0;
        // Takes a list such as "*.JPG;*.JPEG" apart at the semicolons. For the last piece end is
        // the list's size, so start lands one past it and the loop ends.
        while (start <= all.size()) {
            size_t end = all.find(L';', start);
            if (end == std::wstring::npos) end = all.size();
            const std::wstring entry = all.substr(start, end - start);
            if (entry.size() < MAX_PATH) {
                const size_t dot = entry.rfind(L'.');
                // Drops the wildcard: "*.JPG" becomes ".JPG", which matches ".jpg".
                const std::wstring ext = dot == std::wstring::npos ? entry : entry.substr(dot);
                if (!ext.empty() && _wcsicmp(ext.c_str(), extension.c_str()) == 0) return codecs[i].FormatID;
            }
            start = end + 1;
        }
    }
    return GUID_NULL;
}

}  // namespace FamilyUi
