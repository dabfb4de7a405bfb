// Conversions between the ANSI code page and UTF-16 inside the logic base (not exported).
#pragma once
#include <cstddef>
#include <string>

namespace zq {

// Null gives an empty text.
std::wstring AnsiToWide(const char* text);
std::string WideToAnsi(const wchar_t* text);

// Length of the longest prefix of text (ANSI, length bytes) that is at most limit bytes and
// does not end inside a double-byte character.
std::size_t AnsiCutLength(const char* text, std::size_t length, std::size_t limit);

// Copies at most outSize - 1 bytes (cut at a character boundary) and a terminator; nothing for
// outSize 0 or a null out. True when the whole text fitted.
bool CopyAnsi(const std::string& text, char* out, std::size_t outSize);
bool CopyWide(const std::wstring& text, wchar_t* out, std::size_t outSize);

}  // namespace zq
