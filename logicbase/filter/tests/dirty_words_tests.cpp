// The matcher and the list parser, natively under the sanitizers and under Wine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "logicbase/filter/DirtyWords.h"

using namespace dirtywords;

namespace {

std::vector<std::u16string> Parse(const std::u16string& list) {
    WordList words;
    words.AddList(list.data(), int(list.size()));
    return words.Words();
}

std::u16string Masked(const std::u16string& list, std::u16string text) {
    const WordMatcher matcher(Parse(list));
    matcher.Mask(&text[0]);
    return text;
}

// A text laid out in a buffer of exactly its size plus the terminator, so a read past it is caught.
std::u16string MaskedExact(const WordMatcher& matcher, const std::u16string& text) {
    std::vector<char16_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    matcher.Mask(buffer.data());
    return std::u16string(buffer.data(), text.size());
}

}  // namespace

TEST(DirtyWordsList, ParsesWordsAsTheListFormatGivesThem) {
    using Words = std::vector<std::u16string>;
    const struct {
        std::u16string list;
        Words words;
    } cases[] = {
        {u"abc/de", {u"abc", u"de"}},
        {u"a//b", {u"a", u"/b"}},                   // a '/' after a separator begins a word
        {u"f o o", {u"foo"}},                        // blanks belong to no word
        {u"  //  ab / cd  ", {u"ab", u"cd"}},        // leading '/' and blanks skipped
        {u"ab/ /cd", {u"ab", u"/cd"}},               // after a separator only blanks are
        {u"ab/", {u"ab"}},
        {u"a//", {u"a", u"/"}},
        {u"x", {u"x"}},
        {u"", {}},
        {u"   ", {}},
        {u"///", {}},
        {u"脏话/坏 词", {u"脏话", u"坏词"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.list), c.words) << std::string(c.list.begin(), c.list.end());
}

TEST(DirtyWordsList, HelpersFindWordsAndSeparators) {
    const std::u16string s = u" /ab c/";
    const int n = int(s.size());
    EXPECT_EQ(FirstWordIndex(s.data(), n), 2);
    EXPECT_EQ(FirstWordIndex(s.data(), 0), 0);
    EXPECT_EQ(FirstWordIndex(s.data(), -3), 0);
    EXPECT_EQ(FirstWordIndex(u" //", 3), 3);
    EXPECT_EQ(NextWordIndex(s.data(), n, 3), 5);   // over the blank
    EXPECT_EQ(NextWordIndex(s.data(), n, 6), n);
    EXPECT_TRUE(IsSeparatorAt(s.data(), n, 6));
    EXPECT_FALSE(IsSeparatorAt(s.data(), n, 7));
    EXPECT_FALSE(IsSeparatorAt(s.data(), n, -1));
}

TEST(DirtyWordsMatcher, MasksTheUnionOfAllOccurrences) {
    const struct {
        std::u16string list, text, expected;
    } cases[] = {
        {u"abc/de", u"xxabcxx", u"xx***xx"},
        {u"abc/de", u"d e", u"* *"},                // blanks passed over, and kept
        {u"abc/de", u" d  e ", u" *  * "},
        {u"x", u"xaxx", u"*a**"},
        {u"ab/abc", u"abc", u"***"},                // the longest occurrence, not the first
        {u"abx/zbc/ayc", u"abc", u"abc"},           // one path per word: no mixed words
        {u"abc/cde", u"abcde", u"*****"},           // overlapping
        {u"abcde/bcd", u"xbcdx abcde", u"x***x *****"},  // nested
        {u"bcd/abcde", u"abcdeX", u"*****X"},
        {u"aa", u"aaaaa", u"*****"},
        {u"ab/cd/bc", u"abxcd", u"**x**"},
        {u"ab/b", u"xbab", u"x***"},
        {u"foo", u"FOO foo ｆｏｏ", u"FOO *** ｆｏｏ"},   // exact code units only
        {u"脏话", u"你这脏 话!", u"你这* *!"},
        {u"abc/de", u"", u""},
        {u"", u"abc", u"abc"},
        {u"a//b", u"a/b/", u"***/"},
        // A long word and a short one inside it, then disjoint runs reaching back over the gap.
        {u"bc/ef/abcdefg", u"abcdefg bc ef", u"******* ** **"},
        {u"bc/ef/bcdef", u"xbcdefx", u"x*****x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Masked(c.list, c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(DirtyWordsMatcher, MatchesOnlyOnCharacterBoundaries) {
    const char16_t hi = 0xD83D, lo = 0xDE00, lo2 = 0xDE01;
    const std::u16string pair = {hi, lo}, pair2 = {hi, lo2};
    const struct {
        std::u16string list, text, expected;
    } cases[] = {
        {pair, u"a" + pair + u"b", u"a**b"},                          // a whole pair: both units
        {std::u16string(1, lo), u"a" + pair, u"a" + pair},            // never its second half
        {std::u16string(1, hi), pair + pair2, pair + pair2},          // never its first half
        {std::u16string(1, hi), std::u16string(1, hi) + u"x", u"*x"}, // a lone surrogate is a character
        {std::u16string(1, lo), u"x" + std::u16string(1, lo), u"x*"},
        {std::u16string{lo, u'a'}, pair + u"a", pair + u"a"},         // a word starting mid-pair
        {std::u16string{u'a', hi}, u"a" + pair, u"a" + pair},         // a word ending mid-pair
        {std::u16string(1, lo) + u"b/b", pair + u"b", pair + u"*"},   // the shorter word still counts
        // Halves with a blank between are no pair: each is a character of its own.
        {std::u16string(1, lo), std::u16string{hi, u' ', lo}, std::u16string{hi, u' ', u'*'}},
        {std::u16string(1, hi), std::u16string{hi, u' ', lo}, std::u16string{u'*', u' ', lo}},
    };
    for (const auto& c : cases) EXPECT_EQ(Masked(c.list, c.text), c.expected);
}

TEST(DirtyWordsMatcher, WordsLongerThanTheRingAndNoReadPastTheEnd) {
    // Words up to any length: the ring that remembers positions grows with the longest word.
    const std::u16string longWord(700, u'w');
    const WordMatcher matcher({longWord, u"q", u"ww x"});
    EXPECT_EQ(MaskedExact(matcher, u"a" + longWord + u"a"), u"a" + std::u16string(700, u'*') + u"a");
    EXPECT_EQ(MaskedExact(matcher, std::u16string(699, u'w')), std::u16string(699, u'w'));
    EXPECT_EQ(MaskedExact(matcher, u"q"), u"*");
    EXPECT_EQ(MaskedExact(matcher, std::u16string(1, char16_t(0xD800))), std::u16string(1, char16_t(0xD800)));
    EXPECT_TRUE(WordMatcher().Empty());
    EXPECT_FALSE(matcher.Empty());
    EXPECT_GT(matcher.MemoryBytes(), 0x10000u * 4);
}

namespace {

class MapReader : public IWordListReader {
public:
    int count = 0;
    std::map<std::u16string, std::u16string> lists;
    std::vector<std::u16string> asked;
    int ReadCount() override { return count; }
    std::u16string ReadList(const std::u16string& key) override {
        asked.push_back(key);
        auto it = lists.find(key);
        return it == lists.end() ? u"" : it->second;
    }
};

}  // namespace

TEST(DirtyWordsReading, KeysCountAndLimits) {
    EXPECT_EQ(ListKeyName(0), u"Key1");
    EXPECT_EQ(ListKeyName(8), u"Key9");
    EXPECT_EQ(ListKeyName(9), u"Key:");
    EXPECT_EQ(ListKeyName(10), u"Key;");

    MapReader reader;
    reader.count = 11;
    reader.lists = {{u"Key1", u"one"}, {u"Key:", u"ten"}, {u"Key;", u"eleven"}, {u"Key10", u"never"}};
    WordList words;
    ReadWordLists(reader, words);
    EXPECT_EQ(words.Words(), (std::vector<std::u16string>{u"one", u"ten", u"eleven"}));

    // A list is at most 255 units, as the profile buffer holds.
    MapReader longList;
    longList.count = 1;
    longList.lists[u"Key1"] = std::u16string(254, u'a') + u"bcd";
    WordList cut;
    ReadWordLists(longList, cut);
    ASSERT_EQ(cut.Words().size(), 1u);
    EXPECT_EQ(cut.Words()[0], std::u16string(254, u'a') + u"b");

    // The count stops before the key character would reach the surrogates; none or a negative
    // count reads nothing.
    for (int count : {0, -4, 0x7FFFFFFF}) {
        MapReader r;
        r.count = count;
        WordList w;
        ReadWordLists(r, w);
        EXPECT_EQ(r.asked.size(), size_t(count > 0 ? kMaxListCount : 0));
        if (!r.asked.empty()) {
            EXPECT_EQ(r.asked.back(), std::u16string(u"Key") + char16_t(0xD7FF));
        }
    }
}
