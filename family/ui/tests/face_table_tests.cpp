// The face table read from its XML file, and the grid's pages built from it.
#include <fstream>

#include "UiTestSupport.h"
#include "family/ui/FaceCtrl.h"
#include "family/ui/FaceTable.h"

using namespace FamilyUi;

namespace {

// Writes the bytes exactly as given, since binary mode stops newline translation, into the test
// program's folder and returns the full path for Load. The stream closes as the function returns,
// so the file is complete before a caller opens it. A second call with the same name replaces the
// earlier file.
std::wstring WriteXml(const wchar_t* name, const std::string& utf8) {
    const std::wstring path = uitest::ProgramDir() + name;
    std::ofstream out(path.c_str(), std::ios::binary);
    out << utf8;
    return path;
}

// Builds a table of count faces with ids from 0 to count - 1, all sharing one picture. Rows and
// columns give 8 * 15 = 120, the page size the grid test expects. The file name is pasted in
// unescaped, so it must hold no characters special to XML.
std::string Faces(int count, const char* file = "clientres\\Face\\1.gif") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<faceconfig row=\"8\" col=\"15\">";
    for (int i = 0; i < count; ++i)
        xml += "<face id=\"" + std::to_string(i) + "\" tip=\"t\" file=\"" + file + "\"/>";
    return xml + "</faceconfig>";
}

}  // namespace

TEST(FaceTable, ReadsTheRootAndTheFaceElementsInOrder) {
    // Sources are compiled to code page 936, so the UTF-8 of the tip is spelt out in bytes.
    const std::wstring path = WriteXml(L"faces_order.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<faceconfig item_width=\"28\" item_height=\"29\" zoom_width=\"84\" zoom_height=\"85\" row=\"8\" col=\"x\">"
        "<!-- a comment --><face id=\"7\" tip=\"\xE5\xBE\xAE\xE7\xAC\x91\" file=\"clientres\\Face\\12.gif\"/>"
        "<Face id=\"8\" file=\"skipped.gif\"/><faces id=\"9\"/>text"
        "<face tip=\"no id\" file=\"clientres/Face/smile.gif\"/>"
        "<face id=\"-3\" file=\"Face\\.gif\"/>"
        "<face id=\"99999999999\" file=\"a/b.c/007\"/>"
        "</faceconfig>");
    FaceTable table;
    ASSERT_TRUE(table.Load(path));
    EXPECT_EQ(table.itemWidth, 28);
    EXPECT_EQ(table.itemHeight, 29);
    EXPECT_EQ(table.zoomWidth, 84);
    EXPECT_EQ(table.zoomHeight, 85);
    EXPECT_EQ(table.rows, 8);
    EXPECT_EQ(table.columns, 0);
    // Four of the children count: the comment, the capitalised Face, the longer name faces and the
    // loose text are passed over, so the element name has to match exactly and in case.
    ASSERT_EQ(table.FaceCount(), 4u);
    EXPECT_EQ(table.At(0)->id, 7);
    // The number comes from the base name of the picture file, not from the id: "12.gif" gives 12
    // here while the id is 7.
    EXPECT_EQ(table.At(0)->number, 12);
    EXPECT_EQ(table.At(0)->tip, L"微笑");
    EXPECT_EQ(table.At(0)->file, GetAppDir() + L"clientres\\Face\\12.gif");
    // A missing id attribute reads as 0 and does not drop the face.
    EXPECT_EQ(table.At(1)->id, 0);
    EXPECT_EQ(table.At(1)->number, -1);  // smile.gif
    EXPECT_EQ(table.At(2)->id, -3);
    EXPECT_EQ(table.At(2)->number, 0);   // an empty base name
    // 99999999999 does not fit a 32-bit int and is held at the largest value instead of wrapping.
    EXPECT_EQ(table.At(3)->id, 2147483647);
    EXPECT_EQ(table.At(3)->number, 7);   // "007" after the last slash, no extension
    EXPECT_EQ(table.At(4), nullptr);

    // FaceAt hands out the same item as a markup entry and reports a bad index by returning false,
    // where At returns null. The entry's file is rebuilt as a wide string character by character
    // for the comparison.
    markup::FaceEntry entry;
    ASSERT_TRUE(table.FaceAt(0, entry));
    EXPECT_EQ(entry.id, 7);
    EXPECT_EQ(entry.number, 12);
    EXPECT_EQ(std::wstring(entry.file.begin(), entry.file.end()), table.At(0)->file);
    EXPECT_FALSE(table.FaceAt(4, entry));
}

TEST(FaceTable, FailuresLeaveAnEmptyTable) {
    FaceTable table;
    ASSERT_TRUE(table.Load(WriteXml(L"faces_two.xml", Faces(2))));
    ASSERT_EQ(table.FaceCount(), 2u);

    EXPECT_FALSE(table.Load(L""));
    EXPECT_EQ(table.FaceCount(), 0u);
    // Filled again so that the next failure has something to clear; otherwise the zero count could
    // be left over from the failure before.
    ASSERT_TRUE(table.Load(WriteXml(L"faces_two.xml", Faces(2))));
    EXPECT_FALSE(table.Load(uitest::ProgramDir() + L"no_such_faces.xml"));
    EXPECT_EQ(table.FaceCount(), 0u);
    // The valid file set rows to 8, so a failed load resets the root's attributes as well as the
    // list of faces.
    EXPECT_EQ(table.rows, 0);
    EXPECT_FALSE(table.Load(WriteXml(L"faces_broken.xml", "<faceconfig><face id=\"1\"")));
    EXPECT_EQ(table.FaceCount(), 0u);
    // A document without the root loads, empty.
    EXPECT_TRUE(table.Load(WriteXml(L"faces_other.xml", "<faces><face id=\"1\" file=\"1.gif\"/></faces>")));
    EXPECT_EQ(table.FaceCount(), 0u);
    // External entities are never fetched: the file either fails or loads without them.
    const bool loaded = table.Load(WriteXml(L"faces_entity.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE faceconfig [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<faceconfig><face id=\"1\" tip=\"[&e;]\"/></faceconfig>"));
    // Both outcomes are accepted. The tip is read only when a face came through, because At(0) is
    // null for an empty table.
    if (loaded && table.FaceCount() == 1) {
        EXPECT_EQ(table.At(0)->tip.find(L"root"), std::wstring::npos);
    }
}

// The program folder may hold characters a URL gives a meaning to: the file is read as the
// file it names.
TEST(FaceTable, FolderNamesAreNotUrls) {
    // In a URL, # starts a fragment, %41 stands for the letter A and ? starts a query, so a path
    // taken for a URL would lead to another file. Windows does not allow ? in file names, so that
    // folder is normally skipped.
    for (const wchar_t* folder : {L"C# games", L"%41 100%", L"a?b=1"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(folder)));
        const std::wstring dir = uitest::ProgramDir() + folder;
        // The result is not checked, because a folder left by an earlier run serves as well; the
        // attribute test that follows decides.
        CreateDirectoryW(dir.c_str(), nullptr);
        if (GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // not a valid file name here
        const std::wstring path = dir + L"\\FaceConfig.xml";
        {
            // The inner scope closes the stream, and so flushes it, before Load opens the file.
            std::ofstream out(path.c_str(), std::ios::binary);
            out << Faces(3);
        }
        FaceTable table;
        EXPECT_TRUE(table.Load(path));
        EXPECT_EQ(table.FaceCount(), 3u);
        DeleteFileW(path.c_str());
        RemoveDirectoryW(dir.c_str());
    }
}

TEST(FaceTable, TheProductTableHasFortyFacesThatLoad) {
    FaceTable table;
    ASSERT_TRUE(table.Load(GetAppDir() + L"clientres\\Face\\FaceConfig.xml"));
    ASSERT_EQ(table.FaceCount(), 40u);
    int animated = 0;
    for (size_t i = 0; i < table.FaceCount(); ++i) {
        const FaceItem* f = table.At(i);
        // Ids run from 1 without gaps and equal the picture numbers, so index 0 is id 1.
        EXPECT_EQ(f->id, static_cast<int>(i) + 1);
        EXPECT_EQ(f->number, f->id);
        EXPECT_FALSE(f->tip.empty());
        AnimatedPicture pic;
        EXPECT_TRUE(pic.Load(f->file)) << testing::PrintToString(f->file);
        if (pic.GetFrameCount() > 1) ++animated;
    }
    EXPECT_GE(animated, 5);
}

// 130 faces: a page holds 120, the grid shows only page 0.
TEST(FaceGrid, PagesOf120) {
    FaceTable table;
    ASSERT_TRUE(table.Load(WriteXml(L"faces_130.xml", Faces(130))));
    CFaceCtrl grid;
    grid.Setup(&table);
    // 130 faces at 120 a page round up to 2 pages, the second holding 10.
    EXPECT_EQ(grid.GetPageCount(), 2);
    EXPECT_EQ(grid.GetCurrentPage(), 0);
    EXPECT_EQ(grid.GetPictureCount(), 120);
    // The grid gives back the table's own item, not a copy, so the pointer lives no longer than
    // the table.
    EXPECT_EQ(grid.GetCellFace(119), table.At(119));
    EXPECT_EQ(grid.GetCellFace(120), nullptr);

    FaceTable empty;
    grid.Setup(&empty);
    EXPECT_EQ(grid.GetPageCount(), 0);
    EXPECT_EQ(grid.GetPictureCount(), 0);
    grid.Setup(nullptr);
    EXPECT_EQ(grid.GetPageCount(), 0);
}
