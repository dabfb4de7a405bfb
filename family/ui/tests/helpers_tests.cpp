// The chat helpers: path pieces, conversions into fixed buffers, the save dialog record and
// the encoder lookup.
#include <cstring>
#include <string>

#include "UiTestSupport.h"
#include "family/ui/ChatHelpers.h"

using namespace FamilyUi;

TEST(ChatHelpers, PathPieces) {
    struct Case {
        const wchar_t* path;
        const wchar_t* dir;
        const wchar_t* base;
        const wchar_t* ext;
    };
    const Case cases[] = {
        {L"", L"", L"", L""},
        {L"C:\\face\\12.gif", L"C:/face/", L"12", L"gif"},
        {L"D:/pics/photo.jpeg", L"D:/pics/", L"photo", L"jpeg"},
        {L"name", L"name", L"name", L"name"},
        {L"a.tar.gz", L"a.tar.gz", L"a.tar", L"gz"},
        {L"dir\\", L"dir/", L"", L""},
        {L".gif", L".gif", L"", L"gif"},
        // A dot in a folder name is no extension of the file.
        {L"C:\\v1.2\\readme", L"C:/v1.2/", L"readme", L"readme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(GetPathDir(c.path), c.dir);
        EXPECT_EQ(GetPathBaseName(c.path), c.base);
        EXPECT_EQ(GetPathExt(c.path), c.ext);
    }
    EXPECT_EQ(DoubleBackslashes(L"C:\\a\\\\b"), L"C:\\\\a\\\\\\\\b");
    EXPECT_EQ(DoubleBackslashes(L"no slash"), L"no slash");
}

TEST(ChatHelpers, AppDirIsTheExecutableFolderWithForwardSlashes) {
    std::wstring expected = uitest::ProgramDir();
    for (auto& ch : expected) {
        if (ch == L'\\') ch = L'/';
    }
    EXPECT_EQ(GetAppDir(), expected);
    EXPECT_EQ(&GetAppDir(), &GetAppDir());  // computed once
    const std::wstring cur = GetCurDir();
    ASSERT_FALSE(cur.empty());
    EXPECT_EQ(cur.back(), L'\\');
}

// The conversions never end in part of a character, whatever the buffer's size.
TEST(ChatHelpers, AnsiConversionCutsOnCharacterBoundaries) {
    struct Case {
        const wchar_t* text;
        int size;
        const char* expected;  // code page 936 bytes
    };
    const Case cases[] = {
        {L"abc", 10, "abc"},
        {L"abc", 3, "ab"},
        {L"家族", 5, "\xBC\xD2\xD7\xE5"},
        {L"家族", 4, "\xBC\xD2"},   // the second character would need bytes 3 and 4 of 3
        {L"a家", 3, "a"},
        {L"家", 1, ""},
        {L"", 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        char buf[16];
        std::memset(buf, 'x', sizeof(buf));
        const int n = ToAnsi(c.text, buf, c.size);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        for (int i = n; i < c.size; ++i) EXPECT_EQ(buf[i], 0) << "byte " << i << " is not zeroed";
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
    }
    EXPECT_EQ(ToAnsi(nullptr, nullptr, 0), 0);
}

TEST(ChatHelpers, Utf8ConversionKeeps126BytesOfWholeCharacters) {
    char buf[kUtf8BufferSize + 4];
    std::memset(buf, 'x', sizeof(buf));
    // 41 three-byte characters fill 123 bytes; a 42nd would make 126, a 43rd 129.
    std::wstring text(43, L'族');
    EXPECT_EQ(ToUtf8(text.c_str(), buf), 126);
    EXPECT_EQ(std::strlen(buf), 126u);
    EXPECT_EQ(buf[126], 0);
    EXPECT_EQ(buf[127], 0);
    EXPECT_EQ(buf[128], 'x');

    // 125 letters then a character of four bytes (a surrogate pair): the pair does not fit.
    std::wstring mixed(125, L'a');
    mixed += L"\xD83D\xDE00";
    EXPECT_EQ(ToUtf8(mixed.c_str(), buf), 125);
    std::wstring fits(122, L'a');
    fits += L"\xD83D\xDE00";
    EXPECT_EQ(ToUtf8(fits.c_str(), buf), 126);
    EXPECT_EQ(std::string(buf + 122), "\xF0\x9F\x98\x80");
    // A lone surrogate becomes U+FFFD instead of invalid bytes.
    EXPECT_EQ(ToUtf8(L"\xD800z", buf), 4);
    EXPECT_STREQ(buf, "\xEF\xBF\xBDz");
}

TEST(ChatHelpers, SaveDialogRecord) {
    SaveFileDialog dlg;
    std::memset(&dlg, 0xCC, sizeof(dlg));
    InitSaveFileDialog(dlg);
    EXPECT_EQ(dlg.ofn.lStructSize, 88u);
    EXPECT_EQ(dlg.ofn.Flags, 0x8040Eu);
    EXPECT_EQ(dlg.ofn.lpstrFile, dlg.file);
    EXPECT_EQ(dlg.ofn.nMaxFile, 260u);
    EXPECT_EQ(dlg.ofn.lpstrDefExt, dlg.defExt);
    EXPECT_EQ(dlg.file[0], 0);
    EXPECT_EQ(dlg.defExt[63], 0);

    SetSaveFilter(L"图像文件(*.png)\0*.png\0\0", dlg);
    EXPECT_EQ(std::wstring(dlg.filter), L"图像文件(*.png)");
    EXPECT_EQ(std::wstring(dlg.filter + 12), L"*.png");
    EXPECT_EQ(dlg.filter[17], 0);
    EXPECT_EQ(dlg.filter[18], 0);

    // A list longer than the buffer is cut and still ends in two zeros.
    std::wstring longList(400, L'a');
    longList += L'\0';
    longList += L'\0';
    SetSaveFilter(longList.c_str(), dlg);
    EXPECT_EQ(wcslen(dlg.filter), 258u);
    EXPECT_EQ(dlg.filter[258], 0);
    EXPECT_EQ(dlg.filter[259], 0);

    wcscpy(dlg.file, L"C:\\pics\\未命名.jpg");
    EXPECT_EQ(GetChosenFile(dlg), L"C:\\pics\\未命名.jpg");
}

TEST(ChatHelpers, FindEncoderFormatByExtension) {
    const GUID jpeg = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    const GUID png = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L".JPG"), jpeg));
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L".jpeg"), jpeg));
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L".png"), png));
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L".xyz"), GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L"jpg"), GUID_NULL));  // the dot is part of it
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L""), GUID_NULL));
}
