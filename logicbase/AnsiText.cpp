/*
 * Converts text between the ANSI code page and UTF-16, and copies either kind into fixed-size
 * buffers. Each conversion asks the system for the size first, then fills a string of that size.
 * The copies always terminate a usable buffer and report truncation through their result.
 */
#include "logicbase/AnsiText.h"

#include <windows.h>

#include <cstring>

namespace zq {

std::wstring AnsiToWide(const char* text) {
    if (!text || !*text)
        return std::wstring();
    // With length -1 the count includes the terminator: "abc" gives 4, a failure 0.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    // Drops the terminator the call wrote, so size() counts only the text.
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string WideToAnsi(const wchar_t* text) {
    if (!text || !*text)
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::size_t AnsiCutLength(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit)
        return length;
    std::size_t i = 0;
    // Walks from the start, because a trail byte can have a lead byte's value.
    while (i < limit) {
        const std::size_t step =
            (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < length) ? 2 : 1;
        // Two double-byte characters with limit 3: at i = 2 the next would end at 4, so 2 is
        // returned.
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

bool CopyAnsi(const std::string& text, char* out, std::size_t outSize) {
    if (!out || outSize == 0)
        return false;
    // One byte stays reserved for the terminator; outSize 1 therefore yields an empty string.
    const std::size_t n = AnsiCutLength(text.data(), text.size(), outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size();
}

bool CopyWide(const std::wstring& text, wchar_t* out, std::size_t outSize) {
    if (!out || outSize == 0)
        return false;
    std::size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
    // Never leave half of a surrogate pair behind.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    std::memcpy(out, text.data(), n * sizeof(wchar_t));
    out[n] = L'\0';
    return n == text.size();
}

}  // namespace zq
