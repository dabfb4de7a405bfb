// The text conversions of the family wire. Names, signatures and notices travel as UTF-8 in fixed
// zero-filled fields and are shown in the ANSI code page (936); the create request goes out as
// UTF-8. The code-page work sits behind IFamilyCharset, so the field rules below are the same in
// the module (Win32 conversions) and in the native tests and fuzz targets (iconv).
#pragma once

#include <cstddef>
#include <string>

class IFamilyCharset {
public:
    virtual ~IFamilyCharset() = default;
    // Whole-text conversions. False when the input is not valid text of its encoding (UTF-8
    // conversions are strict: overlong forms, surrogates and stray bytes are refused). Characters
    // the ANSI code page lacks become '?', as the system's own conversion gives them.
    virtual bool Utf8ToWide(const char* text, size_t size, std::u16string& out) const = 0;
    virtual bool WideToAnsi(const std::u16string& text, std::string& out) const = 0;
    virtual bool AnsiToWide(const char* text, size_t size, std::u16string& out) const = 0;
    virtual bool WideToUtf8(const std::u16string& text, std::string& out) const = 0;
};

// The conversions of this build: Win32 on Windows, iconv in the native tree.
const IFamilyCharset& SystemFamilyCharset();

// Bytes of `text` (size bytes) that remain when a multi-byte sequence cut off at the end is
// dropped; a text ending in a whole character keeps its size.
size_t Utf8CompleteLength(const char* text, size_t size);
// Longest prefix of at most `limit` bytes that ends on a character boundary.
size_t Utf8CutLength(const char* text, size_t size, size_t limit);
size_t AnsiCutLength(const char* text, size_t size, size_t limit);   // code page 936

// Converts the UTF-8 text of an n-byte field to ANSI in place. Reads at most n bytes (the text
// may lack its terminator), drops a sequence cut at its end, converts through a temporary and
// writes at most n - 1 bytes cut at a character boundary, zero-filled. When the conversion gives
// nothing (invalid or empty UTF-8) the field keeps its bytes and only its last byte is set to 0,
// so it is terminated either way. Returns true when it converted.
bool ConvertFieldUtf8ToAnsi(char* field, size_t n, const IFamilyCharset& charset = SystemFamilyCharset());

// Fills an n-byte field with at most n - 1 bytes of `utf8`, cut at a UTF-8 boundary, zero-filled.
void PutUtf8Field(char* field, size_t n, const std::string& utf8);

// The UTF-8 form of a wide family name for the create request (cut within 31 bytes later by
// PutUtf8Field); empty when the text cannot be converted.
std::string WideToUtf8Text(const std::u16string& text, const IFamilyCharset& charset = SystemFamilyCharset());
// ANSI text to UTF-8 (the stand-in and the tests write fields from ANSI literals).
std::string AnsiToUtf8Text(const std::string& ansi, const IFamilyCharset& charset = SystemFamilyCharset());
