// The dirty-word matcher without Windows headers: it works on 16-bit code units, so the same
// code is built natively (sanitizers, fuzzing, benchmarks) and into the logic base.
//
// A word list is a text of words separated by '/'; blanks (0x20) belong to no word. The matcher
// masks every code unit inside any occurrence of any word with '*' (the union of overlapping
// and nested occurrences). Blanks in a text are passed over while matching and stay as they are.
// An occurrence starts and ends on character boundaries only: never inside a surrogate pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dirtywords {

constexpr char16_t kBlank = u' ';
constexpr char16_t kSeparator = u'/';
constexpr char16_t kMaskUnit = u'*';

inline bool IsBlank(char16_t c) { return c == kBlank; }
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Index of the first unit that is neither a blank nor '/' (length when there is none; 0 for a
// length of 0 or less).
template <class CharT>
int FirstWordIndex(const CharT* text, int length) {
    if (length <= 0) return 0;
    int i = 0;
    while (i < length && (IsBlank(char16_t(text[i])) || char16_t(text[i]) == kSeparator)) ++i;
    return i;
}

// Index of the first unit after index that is not a blank (length when there is none).
template <class CharT>
int NextWordIndex(const CharT* text, int length, int index) {
    int i = index + 1;
    while (i < length && IsBlank(char16_t(text[i]))) ++i;
    return i < length ? i : length;
}

// Whether a word separator stands at index.
template <class CharT>
bool IsSeparatorAt(const CharT* text, int length, int index) {
    return index >= 0 && index < length && char16_t(text[index]) == kSeparator;
}

// The words of the lists read so far. Leading '/' and blanks of a list are skipped; after a
// separator only blanks are, so "a//b" holds the words "a" and "/b".
class WordList {
public:
    template <class CharT>
    void AddList(const CharT* list, int length) {
        if (!list || length <= 0) return;
        std::u16string word;
        int i = FirstWordIndex(list, length);
        while (i < length) {
            word += char16_t(list[i]);
            const int j = NextWordIndex(list, length, i);
            if (i == length - 1 || j == length) {
                Add(word);
            } else if (IsSeparatorAt(list, length, j)) {
                Add(word);
                i = j;
            }
            i = NextWordIndex(list, length, i);
        }
    }
    void Clear() { m_words.clear(); }
    const std::vector<std::u16string>& Words() const { return m_words; }

private:
    void Add(std::u16string& word) {
        m_words.push_back(word);
        word.clear();
    }
    std::vector<std::u16string> m_words;
};

// Where the word lists come from: the count and one list per key.
class IWordListReader {
public:
    virtual ~IWordListReader() = default;
    // The value of "DirtyWordsCount" in section "DirtyWords" (0 when missing).
    virtual int ReadCount() = 0;
    // The list under key in section "DirtyWords" (empty when missing), at most 255 units.
    virtual std::u16string ReadList(const std::u16string& key) = 0;
};

// Key characters run from 0x31 on and must stay below the surrogates.
constexpr int kMaxListCount = 0xD800 - 0x31;
constexpr int kMaxListLength = 255;

// The name of the i-th list key: "Key" followed by the unit 0x31 + i ("Key1".."Key9", "Key:", ...).
std::u16string ListKeyName(int index);

// Adds every non-empty list the reader has, in key order.
void ReadWordLists(IWordListReader& reader, WordList& words);

// An Aho-Corasick automaton over the words: the root is a direct table of every code unit,
// the nodes below it keep their transitions sorted.
class WordMatcher {
public:
    WordMatcher() = default;
    explicit WordMatcher(const std::vector<std::u16string>& words);

    bool Empty() const { return m_nodes.size() <= 1; }
    // Bytes held by the automaton's tables.
    size_t MemoryBytes() const;

    // Masks a NUL-terminated text in place.
    template <class CharT>
    void Mask(CharT* text) const;

private:
    struct Node {
        uint32_t edgeBegin = 0, edgeEnd = 0;  // its transitions in m_edgeUnits/m_edgeTargets
        uint32_t fail = 0;                    // the longest proper suffix that is a node
        uint32_t dict = 0;                    // the longest proper suffix that is a word (0: none)
        uint32_t wordLength = 0;              // the length of the word ending here, or 0
        uint32_t maxLength = 0;               // the longest word that is a suffix of this node
    };

    uint32_t Step(uint32_t state, char16_t c) const {
        while (state != 0) {
            const Node& n = m_nodes[state];
            const char16_t* units = m_edgeUnits.data();
            uint32_t lo = n.edgeBegin, hi = n.edgeEnd;
            while (hi - lo > 8) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (units[mid] < c) lo = mid + 1; else hi = mid;
            }
            for (; lo < hi; ++lo)
                if (units[lo] >= c) break;
            if (lo < n.edgeEnd && units[lo] == c) return m_edgeTargets[lo];
            state = n.fail;
        }
        return m_root[c];
    }

    // The longest word ending at compressed index k whose start is a character boundary
    // (startsInPair tells, per compressed index, whether it is the second half of a pair).
    uint32_t LongestValid(uint32_t state, size_t k, const unsigned char* startsInPair, size_t ringMask) const {
        const Node* n = &m_nodes[state];
        if (n->maxLength == 0) return 0;
        if (!startsInPair[(k + 1 - n->maxLength) & ringMask]) return n->maxLength;
        for (uint32_t t = n->wordLength ? state : n->dict; t != 0; t = m_nodes[t].dict) {
            const uint32_t len = m_nodes[t].wordLength;
            if (!startsInPair[(k + 1 - len) & ringMask]) return len;
        }
        return 0;
    }

    std::vector<uint32_t> m_root;  // 65,536 entries once built
    std::vector<Node> m_nodes;     // node 0 is the root
    std::vector<char16_t> m_edgeUnits;
    std::vector<uint32_t> m_edgeTargets;
    uint32_t m_maxWordLength = 0;
};

template <class CharT>
void WordMatcher::Mask(CharT* text) const {
    if (!text || Empty()) return;
    // The last units of the text without blanks: where each stands in the text, and whether
    // it is the second half of a surrogate pair. A word is never longer than the ring.
    size_t ringSize = 256;
    while (ringSize <= m_maxWordLength) ringSize *= 2;
    size_t localPos[256];
    unsigned char localFlags[256];
    std::vector<size_t> heapPos;
    std::vector<unsigned char> heapFlags;
    size_t* pos = localPos;
    unsigned char* flags = localFlags;
    if (ringSize > 256) {
        heapPos.resize(ringSize);
        heapFlags.resize(ringSize);
        pos = heapPos.data();
        flags = heapFlags.data();
    }
    const size_t ringMask = ringSize - 1;

    uint32_t state = 0;
    size_t k = 0;                 // compressed index of the current unit
    bool haveRun = false;         // the masked run of compressed indexes that ended last
    size_t runBegin = 0, runEnd = 0;
    char16_t previous = 0;        // the unit before the current one, as it was
    for (size_t p = 0; text[p] != 0; ++p) {
        const char16_t c = char16_t(text[p]);
        if (IsBlank(c)) {
            previous = c;
            continue;
        }
        pos[k & ringMask] = p;
        flags[k & ringMask] = IsLowSurrogate(c) && IsHighSurrogate(previous);
        previous = c;
        state = Step(state, c);
        const bool endsInPair = IsHighSurrogate(c) && IsLowSurrogate(char16_t(text[p + 1]));
        const uint32_t len = endsInPair ? 0 : LongestValid(state, k, flags, ringMask);
        if (len != 0) {
            // Only the units not masked yet are written: those after the last run, and
            // those before it when this occurrence reaches further back.
            const size_t begin = k + 1 - len;
            if (!haveRun || begin > runEnd) {
                for (size_t q = begin; q <= k; ++q) text[pos[q & ringMask]] = CharT(kMaskUnit);
                runBegin = begin;
            } else {
                for (size_t q = runEnd + 1; q <= k; ++q) text[pos[q & ringMask]] = CharT(kMaskUnit);
                for (size_t q = begin; q < runBegin; ++q) text[pos[q & ringMask]] = CharT(kMaskUnit);
                if (begin < runBegin) runBegin = begin;
            }
            haveRun = true;
            runEnd = k;
        }
        ++k;
    }
}

}  // namespace dirtywords
