/*
 * Fits text into fixed fields without splitting a character and converts between UTF-8 and the
 * ANSI code page by way of UTF-16. The cut helpers only measure a prefix; the field writers call
 * them first, then zero the field and copy that prefix. A failed conversion yields empty text, or
 * a field changed only in its last byte.
 */
#include "family/protocol/FamilyText.h"

#include <cstring>

namespace {

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts, 0 for a byte that starts none.
size_t Utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

}  // namespace

size_t Utf8CompleteLength(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The last lead byte lies at most three bytes back.
    size_t lead = size;
    for (size_t back = 1; back <= 4 && back <= size; ++back) {
        if (!IsUtf8Continuation(p[size - back])) {
            lead = size - back;
            break;
        }
    }
    if (lead == size) return size;   // no lead byte close enough: the converter refuses it
    const size_t need = Utf8SequenceLength(p[lead]);
    // A byte that starts no sequence is kept, so the strict converter refuses the text instead of
    // it being quietly shortened.
    if (need == 0) return size;
    // With "a" and two bytes of a three-byte character, size is 3 and lead is 1: 2 < 3, so 1 is
    // returned.
    return size - lead < need ? lead : size;
}

size_t Utf8CutLength(const char* text, size_t size, size_t limit) {
    if (size <= limit) return Utf8CompleteLength(text, size);
    // The byte at cut is the first one left out, and limit < size keeps it readable. While it is a
    // continuation byte, the cut would split a character.
    size_t cut = limit;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (cut > 0 && IsUtf8Continuation(p[cut])) --cut;
    return cut;
}

size_t AnsiCutLength(const char* text, size_t size, size_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    // Walks from the front because a trail byte can look like a lead or an ASCII byte, so
    // boundaries cannot be found backwards.
    while (at < size) {
        const size_t step = (p[at] >= 0x81 && p[at] <= 0xFE && at + 1 < size) ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    return at;
}

bool ConvertFieldUtf8ToAnsi(char* field, size_t n, const IFamilyCharset& charset) {
    if (n == 0) return false;
    const size_t length = Utf8CompleteLength(field, strnlen(field, n));
    std::u16string wide;
    std::string ansi;
    if (length == 0 || !charset.Utf8ToWide(field, length, wide) || wide.empty() ||
        !charset.WideToAnsi(wide, ansi) || ansi.empty()) {
        field[n - 1] = 0;
        return false;
    }
    const size_t keep = AnsiCutLength(ansi.data(), ansi.size(), n - 1);
    // The field was the conversion's source, so it is cleared only now that the result sits in
    // ansi.
    std::memset(field, 0, n);
    std::memcpy(field, ansi.data(), keep);
    return true;
}

void PutUtf8Field(char* field, size_t n, const std::string& utf8) {
    if (n == 0) return;
    const size_t keep = Utf8CutLength(utf8.data(), strnlen(utf8.data(), utf8.size()), n - 1);
    std::memset(field, 0, n);
    std::memcpy(field, utf8.data(), keep);
}

std::string WideToUtf8Text(const std::u16string& text, const IFamilyCharset& charset) {
    std::string out;
    if (!charset.WideToUtf8(text, out)) out.clear();
    return out;
}

std::string AnsiToUtf8Text(const std::string& ansi, const IFamilyCharset& charset) {
    std::u16string wide;
    std::string out;
    if (!charset.AnsiToWide(ansi.data(), ansi.size(), wide) || !charset.WideToUtf8(wide, out)) out.clear();
    return out;
}
