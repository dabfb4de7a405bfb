// The environment every other test takes for granted.
#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif

TEST(Environment, NarrowLiteralsAreInCodePage936) {
    // "中" is D6 D0 in code page 936.
    const char* s = "中";
    ASSERT_EQ(std::strlen(s), 2u);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xD6);
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xD0);
}

#ifdef _WIN32
TEST(Environment, AnsiCodePageIs936) {
    EXPECT_EQ(GetACP(), 936u);
}

TEST(Environment, WideCharIsUtf16) {
    EXPECT_EQ(sizeof(wchar_t), 2u);
    const wchar_t* w = L"中";
    EXPECT_EQ(w[0], 0x4E2D);
}
#endif
