// Which picture paths a window renders.
#include <gtest/gtest.h>

#include "family/markup/tests/MarkupFakes.h"

using namespace markup;
using namespace markup_test;

namespace {

// Covers both halves of the normalising: accepted paths come back with an upper-case drive letter,
// backslashes and no doubled separators, as c:/a//b.jpg becomes C:\a\b.jpg, and refused ones come
// back as an empty string.
TEST(PicturePaths, NormalisedLocalPaths) {
    const struct {
        const char16_t* path;
        const char16_t* normalised;   // empty: refused
    } cases[] = {
        {u"C:\\a\\b.jpg", u"C:\\a\\b.jpg"},
        {u"c:/a//b.jpg", u"C:\\a\\b.jpg"},
        {u"C:/Game/ZqImGrablet\\Family\\x.jpg", u"C:\\Game\\ZqImGrablet\\Family\\x.jpg"},
        {u"C:\\a\\..\\b.jpg", u""},
        {u"C:\\a\\.\\b.jpg", u""},
        {u"C:\\a\\. .\\b.jpg", u""},
        {u"C:\\a.\\b.jpg", u""},
        {u"C:\\a \\b.jpg", u""},
        {u"\\\\host\\share\\x.jpg", u""},
        {u"//host/share/x.jpg", u""},
        {u"\\\\?\\C:\\x.jpg", u""},
        {u"\\\\.\\C:\\x.jpg", u""},
        {u"http://127.0.0.1/x.jpg", u""},
        {u"file:///C:/x.jpg", u""},
        {u"x.jpg", u""},
        {u"\\x.jpg", u""},
        {u"C:x.jpg", u""},
        {u"C:\\", u""},
        {u"C:\\a\\", u""},
        {u"C:\\a\\b.jpg:stream", u""},
        {u"C:\\a\\nul.jpg", u""},
        {u"C:\\a\\COM1", u""},
        {u"C:\\a\\con .gif", u""},
        {u"C:\\a\\lpt9.txt", u""},
        {u"C:\\a\\COM\u00b9.gif", u""},   // Windows reads the Latin-1 superscripts as digits here
        {u"C:\\a\\lpt\u00b3", u""},
        {u"C:\\a\\COM\u2074.gif", u"C:\\a\\COM\u2074.gif"},
        {u"C:\\a\\console.gif", u"C:\\a\\console.gif"},
        {u"C:\\a\\b\x01.jpg", u""},
        {u"C:\\a\\b\"].jpg", u""},
        {u"1:\\a.jpg", u""},
        {u"C:\\\u56fe\u7247\\a.jpg", u"C:\\\u56fe\u7247\\a.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseLocalPath(c.path), c.normalised) << Narrow(c.path);
}

TEST(PicturePaths, TheRuleAllowsOnlyTheWindowsOwnPictures) {
    // The second face is listed with its file but carries -2 as its first value. The rule must
    // refuse that file all the same, so being in the face list is not enough.
    Faces faces{{1, 1, u"C:/Game/clientres\\Face\\1.gif"}, {-2, 2, u"C:/Game/clientres\\Face\\2.gif"}};
    PicturePathRule rule(u"C:/Game/", &faces);
    rule.AllowUserPath(u"D:\\Pictures\\cat.png");
    rule.AllowUserPath(u"\\\\host\\x.png");   // never a local file, so never allowed
    const struct {
        const char16_t* path;
        bool allowed;
    } cases[] = {
        {u"C:\\Game\\ZqImGrablet\\Family\\ZqIM_5.jpg", true},
        {u"c:/game/zqimgrablet/family/shot.jpg", true},
        {u"C:\\Game\\ZqImGrablet\\Family\\sub\\x.jpg", true},
        {u"C:\\Game\\ZqImGrablet\\Family", false},
        {u"C:\\Game\\ZqImGrablet\\Family\\..\\..\\secret.jpg", false},
        {u"C:\\Game\\ZqImGrablet\\FamilyX\\a.jpg", false},
        {u"C:\\Game\\ZqImGrablet\\a.jpg", false},
        {u"C:\\Game\\clientres\\FamilyGroup\\ZQChat\\loading.gif", true},
        {u"C:\\Game\\clientres\\Face\\1.gif", true},
        {u"C:\\Game\\clientres\\Face\\2.gif", false},   // a face that can never be shown
        {u"C:\\Game\\clientres\\Face\\3.gif", false},
        {u"D:\\pictures\\CAT.png", true},
        {u"D:\\Pictures\\dog.png", false},
        {u"\\\\host\\x.png", false},
        {u"\\\\Game\\ZqImGrablet\\Family\\x.jpg", false},
        {u"http://127.0.0.1/ZqImGrablet/Family/x.jpg", false},
        {u"", false},
    };
    // Matching ignores case and the direction of slashes, as the zqimgrablet and CAT.png rows
    // show. The FamilyX row guards against a bare prefix comparison, which would take a sibling
    // folder for the allowed one.
    for (const auto& c : cases) EXPECT_EQ(rule.Allows(c.path), c.allowed) << Narrow(c.path);
    // The loading picture is returned with the root as it was given, forward slashes kept, whereas
    // Allows accepts the same file written with backslashes.
    EXPECT_EQ(rule.LoadingPicture(), u"C:/Game/clientres\\FamilyGroup\\ZQChat\\loading.gif");
}

TEST(PicturePaths, RefusedPathsAreNeverLookedUp) {
    Faces faces = NumberedFaces(3);
    PicturePathRule rule(u"C:/Game/", &faces);
    Files files;
    // With each file reported as present, a missing file cannot be the reason for a refusal:
    // whatever turns to text below was stopped by the path rule.
    files.everyFileExists = true;
    Canvas canvas;
    RenderMarkup(u"/c[\"\\\\host\\share\\x.jpg\"]/c[\"http://127.0.0.1:80/x.jpg\"]/c[\"C:\\a\\..\\b.jpg\"]",
                 RenderContext{faces, rule, files}, canvas);
    // The rule has to run before the file check. Merely asking whether a network path exists could
    // already contact the host named in it.
    EXPECT_TRUE(files.calls.empty());
    // Three refused items in a row come out as a single run, not three, because refused markup
    // joins the surrounding text. The assertion also protects the index on the next check.
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].substr(0, 4), u"run:");

    // An allowed path that does not exist is text too, after one look.
    files.everyFileExists = false;
    // Only the canvas is emptied here. The file calls need no clearing, since they were just found
    // empty, so the count of one below belongs to this second render alone.
    canvas.calls.clear();
    RenderMarkup(u"/c[\"C:\\Game\\ZqImGrablet\\Family\\gone.jpg\"]", RenderContext{faces, rule, files}, canvas);
    EXPECT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(Joined(canvas.calls), "run:/c[\"C:\\Game\\ZqImGrablet\\Family\\gone.jpg\"]");
}

TEST(PicturePaths, TopLevelPicturesOfAPastedText) {
    // The middle picture sits inside a text item, as if the user had typed the markup. It is part
    // of that item's argument and must not be reported as a picture, or typed text could name a
    // file.
    const Text pasted = u"/c[\"D:\\a.png\"]x" + MakeTextItem(0, u"/c[\"D:\\typed.png\"]", 0) + u"/c[\"D:\\b.png\"]";
    EXPECT_EQ(TopLevelPicturePaths(pasted), (std::vector<Text>{u"D:\\a.png", u"D:\\b.png"}));
}

}  // namespace
