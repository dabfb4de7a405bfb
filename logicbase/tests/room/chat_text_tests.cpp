// The VIP flag behind chat texts and the removal of "<|" ... "|>" segments.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

namespace X = XCommonLogicFunc;

namespace {

// Sets the level in the user record that the whole process shares and restores it on leaving the
// scope. The old value is saved in the initialiser, before the body overwrites it.
struct VipLevel {
    explicit VipLevel(int level) : saved(user()->nVipLevel) { user()->nVipLevel = level; }
    ~VipLevel() { user()->nVipLevel = saved; }
    static SUserDetailInfo* user() { return XConfigData::Inst()->GetUserDetailInfo(); }
    int saved;
};

std::wstring Wide(const char* text) {
    return std::wstring(text, text + std::strlen(text));   // the texts here are ASCII
}

}  // namespace

TEST(VipFlag, RoundTripThroughAChatText) {
    struct Case { int level; const char* appended; int readBack; };
    // Levels 1 to 10 get the seven-character marker followed by "#L_0" and the number. The 0 is
    // fixed text, not padding, so level 10 ends in "#L_010". Levels outside that range append
    // nothing and read back as 0.
    const Case cases[] = {
        {3, "#@$%#$@#L_03", 3}, {1, "#@$%#$@#L_01", 1}, {10, "#@$%#$@#L_010", 10},
        {0, "", 0},             {11, "", 0},            {-1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        VipLevel vip(c.level);
        // '%' in the text and in the marker must never act as a format.
        char sized[64] = "hi %s%n%d";
        X::AppendVipLevelFlag(sized, sizeof sized);
        EXPECT_EQ(std::string(sized), std::string("hi %s%n%d") + c.appended);
        char unsized[64] = "hi %s%n%d";
        X::AppendVipLevelFlag(unsized);
        EXPECT_STREQ(unsized, sized);

        const std::wstring text = Wide(sized);
        EXPECT_EQ(X::GetVipLevelFromTalkMessage(text.c_str()), c.readBack);
        if (*c.appended) {
            EXPECT_EQ(X::GetMessageDataFromString(text.c_str()), L"hi %s%n%d");
            // Skipping the seven marker characters leaves the level part, such as "#L_03", which
            // is what GetLevelFlagFromString returns.
            EXPECT_EQ(X::GetLevelFlagFromString(text.c_str()), Wide(c.appended + 7));
        } else {
            // Without a marker the result is empty, not the whole text, so a caller has to keep
            // the original for messages that carry no flag.
            EXPECT_EQ(X::GetMessageDataFromString(text.c_str()), L"");
            EXPECT_EQ(X::GetLevelFlagFromString(text.c_str()), L"");
        }
    }
}

TEST(VipFlag, SizedAppendNeedsRoomForFlagAndTerminator) {
    VipLevel vip(3);
    const std::string flag = "#@$%#$@#L_03";
    char exact[32] = "abc";
    // The size is that of the whole buffer: 3 for "abc", 12 for the flag and 1 for the terminator
    // make 16. One less, as in the next case, must append nothing at all.
    X::AppendVipLevelFlag(exact, 3 + flag.size() + 1);
    EXPECT_EQ(std::string(exact), "abc" + flag);

    char tight[32] = "abc";
    // A partly written flag would put '@' or a terminator at index 4, so the '#' placed there
    // reveals it even if the text before it still reads "abc".
    std::memset(tight + 4, '#', sizeof tight - 4);
    X::AppendVipLevelFlag(tight, 3 + flag.size());
    EXPECT_STREQ(tight, "abc") << "one byte short: nothing appended";
    EXPECT_EQ(tight[4], '#');

    // With no terminator within the given size there is no end to append at. The search must stop
    // at the size and leave all eight characters as they were.
    char unterminated[8];
    std::memset(unterminated, 'a', sizeof unterminated);
    X::AppendVipLevelFlag(unterminated, sizeof unterminated);
    EXPECT_EQ(std::string(unterminated, sizeof unterminated), std::string(8, 'a'));
    // A null buffer must simply be ignored in both forms; getting past these calls is the whole
    // check.
    X::AppendVipLevelFlag(nullptr, 10);
    X::AppendVipLevelFlag(nullptr);
}

TEST(VipFlag, FlagNeedsFiveCharactersAndIsCutAt99) {
    EXPECT_EQ(X::GetLevelFlagFromString(L"msg#@$%#$@#L_0"), L"") << "four characters";
    EXPECT_EQ(X::GetLevelFlagFromString(L"msg#@$%#$@#L_05"), L"#L_05");
    const std::wstring tail(150, L'z');
    EXPECT_EQ(X::GetLevelFlagFromString((L"m#@$%#$@" + tail).c_str()), tail.substr(0, 99));
    EXPECT_EQ(X::GetLevelFlagFromString(L"no marker"), L"");
    EXPECT_EQ(X::GetLevelFlagFromString(L""), L"");
    EXPECT_EQ(X::GetLevelFlagFromString(nullptr), L"");
    EXPECT_EQ(X::GetVipLevelFromTalkMessage(L"m#@$%#$@#L_011"), 0) << "above 10";
    // "abcde" is long enough to count as a flag, but a level is read only after "#L_".
    EXPECT_EQ(X::GetVipLevelFromTalkMessage(L"m#@$%#$@abcde"), 0) << "no #L_";
    EXPECT_EQ(X::GetVipLevelFromTalkMessage(nullptr), 0);
}

namespace {

// Must not occur in the texts of the segment tests: a guard in the first place of the output is
// taken to mean that nothing was written.
constexpr wchar_t kGuard = L'#';

struct Result {
    std::wstring out, head;
    int length;
    bool outGuardKept, headGuardKept;
};

// Runs AnaysMsgContent with 32-unit buffers full of guard characters; capacity is the length
// handed in, and nothing may be written at or past it.
Result Analyse(const wchar_t* text, int capacity, bool withHead) {
    wchar_t out[32], head[32];
    std::fill(out, out + 32, kGuard);
    std::fill(head, head + 32, kGuard);
    // The head may be left unwritten, as for a text without a segment. The terminator makes that
    // read as empty instead of running through the guards and off the buffer.
    head[0] = L'\0';
    // Passed by reference: the capacity goes in, and the length of the result comes back.
    int length = capacity;
    X::AnaysMsgContent(text, 1, out, length, withHead ? head : nullptr);
    Result r;
    // The guard test comes first because an untouched buffer has no terminator, and building a
    // string from it would read past its end.
    r.out = out[0] == kGuard ? L"<untouched>" : std::wstring(out);
    r.head = std::wstring(head);
    r.length = length;
    r.outGuardKept = std::all_of(out + (capacity > 0 ? capacity : 0), out + 32,
                                 [](wchar_t c) { return c == kGuard; });
    // Needs a capacity of at least 1. With 0 the range would start at the terminator set above and
    // report a broken guard.
    r.headGuardKept = std::all_of(head + (capacity > 0 ? capacity : 0), head + 32,
                                  [](wchar_t c) { return c == kGuard; });
    if (r.out != L"<untouched>" && r.out.size() >= static_cast<std::size_t>(capacity))
        r.outGuardKept = false;
    return r;
}

}  // namespace

TEST(MessageSegments, SegmentsAreRemovedWithinTheCapacity) {
    // The expected length is that of the output when it was written, and the unchanged capacity
    // when it was not.
    struct Case {
        const wchar_t* text;
        int capacity;
        bool withHead;
        const wchar_t* out;
        const wchar_t* head;
        int length;
    };
    // With a head, "one<|seg|>two" splits into head "one" and output "two". Without one, the text
    // before the segment is kept and the text after it is dropped, unless another "|>" follows:
    // "a<|1|>b|>c" gives "ab|>c". Too small a capacity treats the two differently. At 3, "two"
    // does not fit with its terminator and is not written at all, while the head is cut to "on".
    const Case cases[] = {
        {L"one<|seg|>two", 20, true, L"two", L"one", 3},
        {L"one<|seg|>two", 20, false, L"one", L"", 3},   // the tail is dropped
        {L"no segment here", 20, false, L"no segment here", L"", 15},
        {L"a<|1|>b<|2|>c", 20, false, L"ab", L"", 2},
        {L"a<|1|>b|>c", 20, false, L"ab|>c", L"", 5},
        // A "|>" before the first "<|" is text, not a segment end.
        {L"x|>A<|y|>B", 20, false, L"x|>A", L"", 4},
        {L"x|>A<|y|>B", 20, true, L"B", L"x|>A", 1},
        // A segment at the start gives no head.
        {L"<|seg|>tail", 20, true, L"", L"", 0},
        {L"one<|open", 20, true, L"one<|open", L"", 9},
        // The result must be shorter than the capacity: one more and it is written.
        {L"one<|s|>two", 3, true, L"<untouched>", L"on", 3},
        {L"one<|s|>two", 4, true, L"two", L"one", 3},
        {L"abcdefgh<|s|>rest", 4, true, L"<untouched>", L"abc", 4},
        // Texts other players typed: nested markers, lone markers, a marker that is both.
        {L"a<|b<|c|>d|>e", 20, false, L"ad|>e", L"", 5},
        {L"a<|b<|c|>d|>e", 20, true, L"d|>e", L"a", 4},
        {L"<|>", 20, true, L"<|>", L"", 3},
        {L"a<|>b|>c", 20, true, L"c", L"a", 1},
        {L"|><|", 20, true, L"|><|", L"", 4},
        {L"<|<|<|", 20, false, L"<|<|<|", L"", 6},
        // Room for the terminator alone; an empty text.
        {L"<|s|>", 1, false, L"", L"", 0},
        {L"ab<|s|>", 1, true, L"", L"", 0},
        {L"x", 1, false, L"<untouched>", L"", 1},
        {L"", 1, false, L"", L"", 0},
        // A head cut by the capacity never ends in half a surrogate pair.
        {L"a\xD83D\xDE00<|s|>x", 3, true, L"x", L"a", 1},
        {L"a\xD83D\xDE00<|s|>x", 4, true, L"x", L"a\xD83D\xDE00", 1},
    };
    for (const Case& c : cases) {
        // The text is narrowed unit by unit for the failure message only, so surrogates come out
        // garbled there without affecting the checks.
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text))
                                        << " capacity " << c.capacity);
        const Result r = Analyse(c.text, c.capacity, c.withHead);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.head, c.head);
        EXPECT_EQ(r.length, c.length);
        EXPECT_TRUE(r.outGuardKept);
        EXPECT_TRUE(r.headGuardKept);
    }
}

TEST(MessageSegments, NothingHappensWithoutInputOrRoom) {
    wchar_t out[8] = L"kept";
    int length = 8;
    X::AnaysMsgContent(nullptr, 1, out, length, nullptr);
    // A second argument of 0 turns the call into a no-op even though the text holds a segment.
    X::AnaysMsgContent(L"a<|b|>c", 0, out, length, nullptr);
    EXPECT_STREQ(out, L"kept");
    X::AnaysMsgContent(L"a<|b|>c", 1, nullptr, length, nullptr);
    EXPECT_EQ(length, 8);
    for (int bad : {0, -5}) {
        // Set again on each pass because the call may change it. Zero and negative capacities must
        // both come back unchanged, with the buffer untouched.
        length = bad;
        X::AnaysMsgContent(L"a", 1, out, length, nullptr);
        EXPECT_EQ(length, bad);
        EXPECT_STREQ(out, L"kept");
    }
}
