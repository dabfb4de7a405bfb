// The dirty-word matcher against a naive model: the list is split by the format's own rules on
// its blank-free form, and every listed word is tried at every position of the blank-free text.
// A unit is masked when an occurrence covers it whose first and last units do not stand inside
// a surrogate pair of the text. Blanks and every other unit stay; the length is kept.
// Input: one byte of mode, then the list, a '|' and the text. Mode bit 0 reads one unit per
// byte from a small alphabet (dense matches, pairs, blanks and separators); otherwise UTF-16LE.
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "logicbase/filter/DirtyWords.h"

namespace {

bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::vector<std::u16string> ModelWords(const std::u16string& list) {
    std::u16string s;
    for (char16_t c : list)
        if (c != u' ') s += c;
    std::vector<std::u16string> words;
    size_t i = 0;
    while (i < s.size() && s[i] == u'/') ++i;
    while (i < s.size()) {
        std::u16string w(1, s[i++]);
        while (i < s.size() && s[i] != u'/') w += s[i++];
        words.push_back(w);
        if (i < s.size()) ++i;   // the separator; a '/' right after it begins the next word
    }
    return words;
}

std::u16string ModelMask(const std::vector<std::u16string>& words, const std::u16string& text) {
    std::vector<size_t> at;   // positions of the units that are not blanks
    std::u16string bare;
    for (size_t p = 0; p < text.size(); ++p)
        if (text[p] != u' ') {
            at.push_back(p);
            bare += text[p];
        }
    std::u16string out = text;
    for (size_t b = 0; b < bare.size(); ++b)
        for (const std::u16string& w : words) {
            if (bare.compare(b, w.size(), w) != 0) continue;
            const size_t first = at[b], last = at[b + w.size() - 1];
            if (Low(text[first]) && first > 0 && High(text[first - 1])) continue;
            if (High(text[last]) && last + 1 < text.size() && Low(text[last + 1])) continue;
            for (size_t k = b; k < b + w.size(); ++k) out[at[k]] = u'*';
        }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static const char16_t kAlphabet[] = {u'a', u'b', u'c', u' ', u'/', 0xD83D, 0xDE00, u'脏', u'|'};
    std::u16string units;
    if (data[0] & 1) {
        for (size_t i = 1; i < size; ++i) units += kAlphabet[data[i] % 9];
    } else {
        for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(data[i] | data[i + 1] << 8);
    }
    const size_t bar = units.find(u'|');
    if (bar == std::u16string::npos) return 0;
    const std::u16string list = units.substr(0, bar);
    std::u16string text = units.substr(bar + 1);
    text = text.substr(0, text.find(char16_t(0)));   // the matcher reads up to the terminator

    dirtywords::WordList parsed;
    parsed.AddList(list.data(), int(list.size()));
    const std::vector<std::u16string> words = ModelWords(list);
    FUZZ_CHECK(parsed.Words() == words);

    const dirtywords::WordMatcher matcher(parsed.Words());
    std::vector<char16_t> buffer(text.begin(), text.end());   // exactly the text and its terminator
    buffer.push_back(0);
    matcher.Mask(buffer.data());
    FUZZ_CHECK(buffer.back() == 0);
    FUZZ_CHECK(std::u16string(buffer.data(), text.size()) == ModelMask(words, text));
    return 0;
}
