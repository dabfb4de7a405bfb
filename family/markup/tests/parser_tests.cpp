// The markup walk as a user sees it: what a text renders into.
#include <gtest/gtest.h>

#include "family/markup/tests/MarkupFakes.h"

using namespace markup;
using namespace markup_test;

namespace {

struct RenderCase {
    const char16_t* markup;
    const char* expected;   // canvas calls joined with " | "
};

class MarkupWalk : public ::testing::Test {
protected:
    Faces faces = NumberedFaces(10);
    PicturePathRule rule{u"C:/Game/", &faces};
    void SetUp() override {
        faces.items.push_back({20, -1, u"C:/Game/clientres\\Face\\smile.gif"});
        rule.AllowUserPath(u"C:\\p\\a.jpg");
        rule.AllowUserPath(u"C:\\x.jpg");
    }
};

TEST_F(MarkupWalk, RendersEachCaseOfTheTable) {
    const RenderCase cases[] = {
        {u"a//b", "run:a/b"},
        {u"a/xb", "run:a/xb"},
        {u"ab/", "run:ab/"},
        {u"/", "run:/"},
        {u"/f[\"7\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        {u"/f[\"007\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        {u"/f[\"-1\"]", "run:/f[\"-1\"]"},
        {u"/f[\"x\"]", "run:/f[\"x\"]"},
        {u"/f[\"\"]", "run:/f[\"\"]"},
        {u"/f[\"11\"]", "run:/f[\"11\"]"},
        // The argument is searched from two characters after the slash.
        {u"/fab[\"007\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        // An item whose first "] is not its argument's end fails: its argument lies beyond it.
        {u"/f\"][\"7\"]", "run:/f\"][\"7\"]"},
        {u"/c\"]/c\"]/c[\"C:\\x.jpg\"]", "run:/c\"]/c\"] | pic:C:\\x.jpg:-1:-1"},
        {u"/c[\"]C:\\x.jpg\"]", "run:/c[\"]C:\\x.jpg\"]"},
        // Nine digits read; ten are too many.
        {u"/f[\"000000007\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        {u"/f[\"0000000007\"]", "run:/f[\"0000000007\"]"},
        {u"/s[\"7\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        // A face whose file name is no number has number -1, which no item names.
        {u"/s[\"x\"]", "run:/s[\"x\"]"},
        {u"/s[\"-1\"]", "run:/s[\"-1\"]"},
        {u"/t[\"#C(\"255,0,0\")C##L(\"0\")L##B(\"1\")B##T(\"hi\")T#\"]", "t:255:1:hi"},
        {u"/t[\"#T(\"hi\")T#\"]", "t:0:0:hi"},
        // A link flag never makes a link.
        {u"/t[\"#C(\"0,0,255\")C##L(\"1\")L##B(\"0\")B##T(\"x\")T#\"]", "t:16711680:0:x"},
        {u"/t[\"#C(\"0,0,0\")C#\"]", ""},
        {u"a/t[\"\"]b", "run:a/t[\"\"]b"},
        // A run holding "] is cut there; the rest is text.
        {u"/t[\"#T(\"a\"]b\")T#\"]", "run:b\")T#\"]"},
        {u"x/c[\"C:\\p\\a.jpg\"]y", "run:x | pic:C:\\p\\a.jpg:-1:-1 | run:y"},
        {u"/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\ZqIM_5.jpg\")f><id(\"12\")id>\"]",
         "pic:C:\\Game\\ZqImGrablet\\Family\\ZqIM_5.jpg:12:-1"},
        // Received ids have ten digits and may be negative.
        {u"/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\a.jpg\")f><id(\"-1794967296\")id>\"]",
         "pic:C:\\Game\\ZqImGrablet\\Family\\a.jpg:-1794967296:-1"},
        {u"/c[\"\"]", "run:/c[\"\"]"},
        {u"/c[\"C:\\other.jpg\"]", "run:/c[\"C:\\other.jpg\"]"},
        // A failed item resumes at its letter, so an item inside it still shows.
        {u"/f[\"/c[\"C:\\x.jpg\"]", "run:/f[\" | pic:C:\\x.jpg:-1:-1"},
        {u"///f[\"7\"]", "run:/ | pic:C:/Game/clientres\\Face\\7.gif:7:7"},
        {u"////", "run://"},
        {u"/f[\"7\"]/f[\"8\"]", "pic:C:/Game/clientres\\Face\\7.gif:7:7 | pic:C:/Game/clientres\\Face\\8.gif:8:8"},
        {u"/t[\"#T(\"\u4e2d\r\n\")T#\"]", "t:0:0:\\u4e2d\\u000d\\u000a"},
    };
    for (const RenderCase& c : cases)
        EXPECT_EQ(Joined(Render(c.markup, faces, rule)), c.expected) << Narrow(c.markup);
}

TEST_F(MarkupWalk, AMessageShowsThirtyFacesAndTheRestAsText) {
    Text text;
    for (int i = 0; i < 31; ++i) text += MakeFaceItem(i % 10);
    const std::vector<Text> calls = Render(text, faces, rule);
    ASSERT_EQ(calls.size(), 31u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(calls[i].substr(0, 4), u"pic:") << i;
    EXPECT_EQ(calls[30], u"run:/f[\"000\"]");
}

TEST(MarkupExtract, BetweenMarkers) {
    EXPECT_EQ(ExtractBetween(u"a[\"xy\"]b", u"[\"", u"\"]"), u"xy");
    EXPECT_EQ(ExtractBetween(u"[\"\"]", u"[\"", u"\"]"), u"");
    EXPECT_EQ(ExtractBetween(u"[\"]", u"[\"", u"\"]"), u"");   // the end is searched behind the start
    EXPECT_EQ(ExtractBetween(u"[\"a\"]b\"]", u"[\"", u"\"]"), u"a");
    EXPECT_EQ(ExtractBetween(u"xy", u"[\"", u"\"]"), u"");
    EXPECT_EQ(ExtractBetween(u"", u"[\"", u"\"]"), u"");

    EXPECT_EQ(ExtractNumberBetween(u"(12)", u"(", u")", -1), 12);
    EXPECT_EQ(ExtractNumberBetween(u"(-12)", u"(", u")", -1), -1);
    EXPECT_EQ(ExtractNumberBetween(u"(1 )", u"(", u")", -1), -1);
    EXPECT_EQ(ExtractNumberBetween(u"(999999999)", u"(", u")", -1), 999999999);
    EXPECT_EQ(ExtractNumberBetween(u"(4294967297)", u"(", u")", -1), -1);
    EXPECT_EQ(ExtractNumberBetween(u"(\uff11)", u"(", u")", -1), -1);   // a fullwidth digit is no digit
}

TEST(MarkupExtract, ColoursAreReadModulo256) {
    struct {
        const char16_t* text;
        ColorRef expected;
    } cases[] = {
        {u"255,0,0", 0x0000FF},
        {u"1,2,3", 0x030201},
        {u"256,257,-1", 0xFF0100},
        {u"99999999999999999999999,0,0", 0x0000FF},   // 10^23 - 1 is 255 modulo 256
        {u"12", 0x00000C},
        {u"12,x,5", 0x00000C},
        {u" 7, 8, 9", 0x090807},
        {u"", 0},
        {u"a,b,c", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseItemColour(c.text), c.expected) << Narrow(c.text);
}

TEST(MarkupExtract, PictureIds) {
    struct {
        const char16_t* text;
        bool ok;
        int32_t id;
    } cases[] = {
        {u"5", true, 5},           {u"-5", true, -5},
        {u"2147483647", true, 2147483647}, {u"-2147483648", true, INT32_MIN},
        {u"2147483648", false, 0}, {u"12345678901", false, 0},
        {u"", false, 0},           {u"-", false, 0},
        {u"abc", false, 0},        {u"5x", false, 0},
        {u"+5", false, 0},         {u" 5", false, 0},
        {u"0000000005", true, 5},
    };
    for (const auto& c : cases) {
        int32_t id = 0;
        EXPECT_EQ(ParsePictureId(c.text, id), c.ok) << Narrow(c.text);
        if (c.ok) {
            EXPECT_EQ(id, c.id) << Narrow(c.text);
        }
    }
}

// Where a search fails again and again (a text of item starts that never close), the walk
// still looks at each character a bounded number of times.
TEST(MarkupWalkCost, GrowsLinearly) {
    struct Nothing : IMarkupSink {
        bool Accept(const MarkupItem&) override { return false; }
        void OnRun(View, size_t, size_t) override {}
        void OnItem(const MarkupItem&) override {}
    } sink;
    for (const Text& unit : {Text(u"/t[\""), Text(u"/f[\"x\"]"), Text(u"/c")}) {
        Text text;
        for (int i = 0; i < 5000; ++i) text += unit;
        EXPECT_LE(WalkMarkup(text, sink), 4 * text.size()) << Narrow(unit);
    }
}

}  // namespace
