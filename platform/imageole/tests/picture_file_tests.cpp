// Which paths the server opens at all.
#include "platform/imageole/PictureFile.h"

#include <gtest/gtest.h>

#include "platform/imageole/tests/TestSupport.h"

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
        // NT names are passed through by the file system as they are, whatever the full path says.
        {L"\\??\\C:\\a.png", false},
        {L"\\??\\UNC\\server\\share\\a.png", false},
        {L"/?" L"?/C:/a.png", false},
        {L"C:\\pictures\\NUL", false},
        {L"http://127.0.0.1/a.png", false},
        {L"file://C:/a.png", false},
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLocalPicturePath(c.path), c.local) << std::wstring(c.path).size();
    EXPECT_FALSE(IsLocalPicturePath(std::wstring(L"C:\\a.png\0\\\\server\\x", 20)));
}

// What is opened is the path that was checked: an NT name the check takes for a folder of the
// current drive must not open the file it names.
TEST(PictureFile, ANtNameDoesNotOpenTheFileItNames) {
    const std::wstring red = oletest::DataFile(L"red.png");
    ASSERT_EQ(ReadPictureFile(red, nullptr, nullptr), ReadResult::Ok);
    EXPECT_EQ(ReadPictureFile(L"\\??\\" + red, nullptr, nullptr), ReadResult::NotLocal);
}

}  // namespace
