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
    const struct { const char* path; bool inside; } cases[] = {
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
    };
    for (const auto& c : cases) {
        std::string joined;
        EXPECT_EQ(JoinInsideFolder("C:\\game\\", c.path, joined), c.inside) << c.path;
        if (c.inside) EXPECT_EQ(joined.rfind("C:\\game\\", 0), 0u) << c.path;
        else EXPECT_TRUE(joined.empty());
    }
}

TEST(PathText, PackEntryNamesAndPlainNames) {
    EXPECT_TRUE(IsSafePackEntryName("data\\sub\\a.txt"));
    EXPECT_FALSE(IsSafePackEntryName("data\\..\\a.txt"));
    EXPECT_FALSE(IsSafePackEntryName("\\a.txt"));
    EXPECT_FALSE(IsSafePackEntryName("data\\c:a"));
    EXPECT_TRUE(IsPlainFileName("data.r"));
    for (const char* bad : {"", ".", "..", "a\\b", "a/b", "c:x"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(PathText, LowerCasingKeepsDoubleByteCharactersWhole) {
    EXPECT_EQ(LowerAnsiName("Data\\Sub\\Readme.TXT"), "data\\sub\\readme.txt");
    // The second byte of a code page 936 character may look like a capital or a backslash.
    const std::string dbcs = "\xB0\x41X\x95\x5C";
    EXPECT_EQ(LowerAnsiName(dbcs), "\xB0\x41x\x95\x5C");
}
