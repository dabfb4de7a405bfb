// The family texts: UTF-8 fields from the server become ANSI (code page 936) within their field,
// and the create name goes out as UTF-8 within 31 bytes. Literals without u8 are ANSI: the build
// compiles narrow literals to code page 936.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"

namespace {

struct Field {
    std::string bytes;     // what the server sent, up to n bytes (may lack a terminator)
    size_t n;
};

std::string Convert(const Field& f, bool* converted = nullptr) {
    std::string field(f.n, '\0');
    std::memcpy(&field[0], f.bytes.data(), std::min(f.n, f.bytes.size()));
    const bool ok = ConvertFieldUtf8ToAnsi(&field[0], f.n);
    if (converted) *converted = ok;
    return field;
}

std::string Padded(const std::string& s, size_t n) {
    std::string out(n, '\0');
    std::memcpy(&out[0], s.data(), std::min(n, s.size()));
    return out;
}

}  // namespace

TEST(FamilyText, Utf8FieldsBecomeAnsiWithinTheirField) {
    struct Case { const char* name; Field in; std::string expected; bool converted; };
    const std::string ascii22(22, 'a');
    const Case cases[] = {
        {"Chinese name", {u8"张三丰", 24}, Padded("张三丰", 24), true},
        {"Chinese family name", {u8"龙腾四海家族", 32}, Padded("龙腾四海家族", 32), true},
        {"24 ASCII bytes, unterminated", {std::string(24, 'b'), 24}, Padded(std::string(23, 'b'), 24), true},
        {"8 Chinese characters fill 24 bytes, unterminated", {u8"一二三四五六七八", 24},
         Padded("一二三四五六七八", 24), true},
        // "é" is two bytes in code page 936 too: 24 do not fit in 23, the cut keeps 22.
        {"22 ASCII bytes and an unterminated é", {ascii22 + u8"é", 24}, Padded(ascii22, 24), true},
        {"a sequence cut at the field end", {ascii22 + std::string(u8"张").substr(0, 2), 24},
         Padded(ascii22, 24), true},
        {"a sequence cut before the terminator", {"ab" + std::string(u8"张").substr(0, 1), 24},
         Padded("ab", 24), true},
        {"invalid UTF-8 stays, terminated", {"\xFF\xFE" "abc", 6}, std::string("\xFF\xFE" "abc", 5) + '\0', false},
        {"invalid UTF-8 filling the field", {std::string(24, '\xC0'), 24},
         std::string(23, '\xC0') + '\0', false},
        {"empty", {"", 24}, std::string(24, '\0'), false},
        {"a character missing in the code page", {u8"a\u0E01b", 24}, Padded("a?b", 24), true},
    };
    for (const Case& c : cases) {
        bool converted = false;
        EXPECT_EQ(Convert(c.in, &converted), c.expected) << c.name;
        EXPECT_EQ(converted, c.converted) << c.name;
    }
}

TEST(FamilyText, CutsFallOnCharacterBoundaries) {
    const std::string gbk = "ab中文";   // 2 + 2 x 2 bytes
    EXPECT_EQ(AnsiCutLength(gbk.data(), gbk.size(), 6), 6u);
    EXPECT_EQ(AnsiCutLength(gbk.data(), gbk.size(), 5), 4u);
    EXPECT_EQ(AnsiCutLength(gbk.data(), gbk.size(), 3), 2u);
    // A trail byte of 0x5C is part of its character, not a cut point of its own.
    const std::string trail = "\x81\x5C" "x";
    EXPECT_EQ(AnsiCutLength(trail.data(), trail.size(), 1), 0u);
    const std::string utf8 = u8"a龙b";   // 1 + 3 + 1
    EXPECT_EQ(Utf8CutLength(utf8.data(), utf8.size(), 3), 1u);
    EXPECT_EQ(Utf8CutLength(utf8.data(), utf8.size(), 4), 4u);
    EXPECT_EQ(Utf8CompleteLength(utf8.data(), 3), 1u);
    EXPECT_EQ(Utf8CompleteLength(utf8.data(), 5), 5u);
}

TEST(FamilyText, CreateNamesGoOutAsUtf8Within31Bytes) {
    struct Case { std::u16string name; std::string sent; };
    const Case cases[] = {
        {u"七个字的家族名", u8"七个字的家族名"},             // 7 characters give 21 bytes
        {u"一二三四五六七八九十壹", u8"一二三四五六七八九十"},  // 11 x 3 bytes: 10 fit in 31
        {u"Family", "Family"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        const FamilyBytes body = BuildCreateRequest(5, WideToUtf8Text(c.name));
        ASSERT_EQ(body.size(), 36u);
        const std::string sent(reinterpret_cast<const char*>(&body[4]));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(body[35], 0);
    }
    EXPECT_EQ(std::string(u8"七个字的家族名").size(), 21u);
}

TEST(FamilyText, AnsiTextsRoundTripThroughUtf8) {
    EXPECT_EQ(AnsiToUtf8Text("家族公告"), std::string(u8"家族公告"));
    std::string field = Padded(AnsiToUtf8Text("家族公告"), 128);
    ASSERT_TRUE(ConvertFieldUtf8ToAnsi(&field[0], field.size()));
    EXPECT_EQ(std::string(field.c_str()), "家族公告");
}
