// Which paths the server opens at all.
#include "platform/imageole/PictureFile.h"

#include <gtest/gtest.h>

using namespace imageole;

namespace {

TEST(PictureFile, OnlyLocalPathsAreTaken) {
    struct Case { const wchar_t* path; bool local; } cases[] = {
        {L"C:\\pictures\\a.png", true},
        {L"C:/pictures/a.png", true},
        {L"a.png", true},   // relative to the current folder, on this machine
        {L"\\\\server\\share\\a.png", false},
        {L"//server/share/a.png", false},
        {L"\\/server\\share\\a.png", false},
        {L"\\\\?\\C:\\a.png", false},
        {L"\\\\.\\pipe\\a", false},
        {L"C:\\pictures\\NUL", false},
        {L"http://127.0.0.1/a.png", false},
        {L"file://C:/a.png", false},
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLocalPicturePath(c.path), c.local) << std::wstring(c.path).size();
    EXPECT_FALSE(IsLocalPicturePath(std::wstring(L"C:\\a.png\0\\\\server\\x", 20)));
}

}  // namespace
