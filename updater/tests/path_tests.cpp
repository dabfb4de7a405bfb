#include <gtest/gtest.h>

#include "updater/PackImage.h"
#include "updater/PathText.h"

TEST(PathText, CombineAndSplit) {
    EXPECT_EQ(CombinePath("C:\\game\\", "\\data\\x.r"), "C:\\game\\data\\x.r");
    EXPECT_EQ(CombinePath("C:\\game", ""), "C:\\game");
    EXPECT_EQ(CombinePath("C:\\game\\\\", "x"), "C:\\game\\x");
    EXPECT_EQ(PathFromFirstBackslash("pack\\data\\x.txt"), "\\data\\x.txt");
    EXPECT_EQ(PathFromFirstBackslash("x.txt"), "");
    char* empty = DuplicateString(nullptr);
    EXPECT_STREQ(empty, "");
    delete[] empty;
    char small[4];
    EXPECT_FALSE(CopyStringTo("abcdef", small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(CopyStringTo("ab", small, sizeof small));
    EXPECT_STREQ(small, "ab");
}

TEST(PathText, ListPathsStayInsideTheGameFolder) {
    const struct { std::string path; bool inside; } cases[] = {
        {"data\\x.txt", true},        {"\\data\\x.txt", true},   {"a\\..\\b.txt", true},
        {"a/./b", true},              {"x", true},               {"..\\x", false},
        {"a\\..\\..\\x", false},      {"a/../../x", false},      {"C:\\Windows\\x", false},
        {"c:x", false},               {"\\\\server\\share\\x", false}, {"//server/x", false},
        {"file.txt:stream", false},   {"...\\x", false},         {".. \\x", false},
        // Components of only dots and blanks are trimmed away by Windows: they name the folder
        // they stand in, so alone they name the game folder itself.
        {". .", false},               {" ", false},              {"a\\. \\..\\x", true},
        {". \\..\\x", false},          {"a\\ \\..\\..\\x", false},
        // A double-byte character whose trail byte is 0x5C holds no separator.
        {"\x81\x5C" "a\\..\\..\\x.dll", false}, {"\x81\x5C" "a\\..\\b\\x", true},
        {"a\\\x81", false},          {"\x81/..\\x", false},
        // Climbing out and going down again is still out.
        {"..\\a\\b", false},           {"a\\..\\..\\b\\c", false},
        // Control bytes never reach the system: a NUL would cut the path there.
        {std::string("..\0x", 4), false}, {"a\x01" "b", false},    {"a\tb", false},
        // Device names, with an extension, trailing dots or blanks, in any component.
        {"CON", false},               {"sub\\nul.txt", false},  {"aux.tar.gz\\x", false},
        {"COM0", false},              {"com9 .log", false},       {"LPT5.", false},
        {"prn ", false},              {"CONSOLE", true},          {"com10", true},
        {"lpt", true},                {"nul_x\\a", true},
    };
    for (const auto& c : cases) {
        std::string joined;
        EXPECT_EQ(JoinInsideFolder("C:\\game\\", c.path, joined), c.inside) << c.path;
        if (c.inside) EXPECT_EQ(joined.rfind("C:\\game\\", 0), 0u) << c.path;
        else EXPECT_TRUE(joined.empty());
    }
}

namespace {
// Judges paths in another code page for one scope.
struct CodePage {
    explicit CodePage(unsigned cp) : old(SetPathCodePage(cp)) {}
    ~CodePage() { SetPathCodePage(old); }
    unsigned old;
};
}  // namespace

TEST(PathText, CombineKeepsASecondByte0x5C) {
    // In code page 936 \xD2\x5C is one character; in 1252 the 0x5C is a backslash.
    const struct { unsigned cp; const char* a; const char* joined; } cases[] = {
        {936, "X\xD2\x5C", "X\xD2\x5C\\y"}, {936, "X\xD2\x5C\\\\", "X\xD2\x5C\\y"}, {936, "\xD2\x5C", "\xD2\x5C\\y"},
        {1252, "X\xD2\x5C", "X\xD2\\y"},
    };
    for (const auto& c : cases) {
        CodePage cp(c.cp);
        EXPECT_EQ(CombinePath(c.a, "y"), c.joined) << c.cp << " " << c.a;
    }
}

TEST(PathText, PathsAreJudgedInTheCodePageOfTheSystem) {
    // 0xC4 and 0x83 are lead bytes in code page 936, so the 0x5C after them is no separator
    // there; in 1252 both are letters of their own, and in 932 0xC4 is a one-byte katakana.
    const struct { unsigned cp; const char* path; bool inside; } cases[] = {
        {936, "\xC4\\..\\..\\x", true},  {1252, "\xC4\\..\\..\\x", false}, {932, "\xC4\\..\\..\\x", false},
        {936, "\x83\\..\\..\\x", true},  {932, "\x83\\..\\..\\x", true},   {1252, "\x83\\..\\..\\x", false},
        {1252, "\xC4\\x", true},             {932, "a\\\x81", false},           {936, "a\\\x81", false},
        // The system counts the superscript digits of 1252 as digits of COM and LPT devices.
        {1252, "COM\xB9", false},            {1252, "sub\\lpt\xB2.txt", false}, {1252, "Com\xB3 .x\\a", false},
        {1252, "COM\xBC", true},
    };
    for (const auto& c : cases) {
        CodePage cp(c.cp);
        std::string joined;
        EXPECT_EQ(JoinInsideFolder("C:\\game\\", c.path, joined), c.inside) << c.cp << " " << c.path;
        EXPECT_EQ(IsPathInsideFolder(c.path), c.inside) << c.cp << " " << c.path;
    }
}

TEST(PathText, PackEntryNamesAndPlainNames) {
    EXPECT_TRUE(IsSafePackEntryName("data\\sub\\a.txt"));
    EXPECT_TRUE(IsSafePackEntryName("\x81\x5C..\\a.txt")) << "the root folder's name is dropped";
    for (const char* bad : {"data\\..\\a.txt", "\\a.txt", "data\\c:a", "data\\con", "data\\Lpt1.x\\a",
                            "data\\a.\\b", "data\\a \\b", "data\\\\b", "data\\.\\b", "data\\b\\", "d\\a\x01"})
        EXPECT_FALSE(IsSafePackEntryName(bad)) << bad;
    // One name (UpdatePackName, the pack's base name): the component rule of list paths.
    for (const char* good : {"data.r", "data", " x.r", "\xC4\xE3.r"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
    for (const char* bad : {"", ".", "..", "...", ".. ", "a.", "a ", ". .", "a\\b", "a/b", "c:x", "CON", "nul.r",
                            "aux .r", "a\x01", "\x81"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(PathText, LowerCasingKeepsDoubleByteCharactersWhole) {
    EXPECT_EQ(LowerAnsiName("Data\\Sub\\Readme.TXT"), "data\\sub\\readme.txt");
    // The second byte of a code page 936 character may look like a capital or a backslash.
    const std::string dbcs = "\xB0\x41X\x95\x5C";
    EXPECT_EQ(LowerAnsiName(dbcs), "\xB0\x41x\x95\x5C");
    // Which bytes lead a character is the code page's: in 1252 none does, in 932 the one-byte
    // katakana 0xA1-0xDF do not, so the capital after them is a letter of its own.
    const struct { unsigned cp; const char* name; const char* lower; } cases[] = {
        {1252, "D\\\xC4X.dat", "d\\\xC4x.dat"}, {932, "D\\\xB1X", "d\\\xB1x"}, {932, "\x83\x41X", "\x83\x41x"},
        {936, "\xC4X", "\xC4X"},
    };
    for (const auto& c : cases) {
        CodePage cp(c.cp);
        EXPECT_EQ(LowerAnsiName(c.name), c.lower) << c.cp << " " << c.name;
    }
}
