// The builders: exact forms, the escape, and the message layout with a fixed clock.
#include <gtest/gtest.h>

#include "family/markup/tests/MarkupFakes.h"

using namespace markup;
using namespace markup_test;

namespace {

// The fixed strings here are the wire and screen format itself, so a builder change that alters
// one character shows up in this test. The later tests compare builders with each other and would
// not notice it.
TEST(MarkupBuilders, ExactForms) {
    // A colour is written as three decimal bytes from the lowest up: 0x0041A4 gives 0xA4 = 164,
    // then 0x41 = 65, then 0.
    EXPECT_EQ(MakeTextItem(0x0041A4, u"hi", 0), u"/t[\"#C(\"164,65,0\")C##L(\"0\")L##B(\"0\")B##T(\"hi\")T#\"]");
    EXPECT_EQ(MakeTextItem(0, u"", 1), u"/t[\"#C(\"0,0,0\")C##L(\"0\")L##B(\"1\")B##T(\"\")T#\"]");
    EXPECT_EQ(MakeSpacesItem(3), MakeTextItem(0x505050, u"   ", 0));
    EXPECT_EQ(MakeLineBreakItem(), MakeTextItem(0x505050, u"\r\n", 0));
    // Face numbers are padded to three digits but not cut to them: 3 becomes 003, while 1234 keeps
    // its four digits.
    EXPECT_EQ(MakeFaceItem(3), u"/f[\"003\"]");
    EXPECT_EQ(MakeFaceItem(1234), u"/f[\"1234\"]");
    EXPECT_EQ(MakeWirePictureItem(-5), u"/c[\"-5\"]");
    EXPECT_EQ(MakeReceivedPictureItem(u"C:\\a.jpg", 1700002000),
              u"/c[\"<f(\"C:\\a.jpg\")f><id(\"1700002000\")id>\"]");
    EXPECT_EQ(MakeLocalPictureItem(u"C:\\a.jpg"), u"/c[\"C:\\a.jpg\"]");
    // INT64_MIN has no positive counterpart in 64 bits, so a conversion that negates first and
    // then writes digits would overflow here.
    EXPECT_EQ(Decimal(INT64_MIN), u"-9223372036854775808");
}

TEST(MarkupBuilders, TheEscapeKeepsARunInsideItsItem) {
    const struct {
        const char16_t* text;
        const char16_t* written;
    } cases[] = {
        {u"a\"]b", u"a\" ]b"},
        {u"\")T#", u"\" )T#"},
        {u"\"]\"]", u"\" ]\" ]"},
        {u"\"\"]", u"\"\" ]"},
        {u"]x", u" ]x"},   // the item's own quote stands before the run
        {u"x\"", u"x\""},
        {u"\")T", u"\")T"},
        {u"/c[\"C:\\x.jpg\"]", u"/c[\"C:\\x.jpg\" ]"},
    };
    Faces none;
    PicturePathRule rule(u"C:/Game/", &none);
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeRunText(c.text), c.written) << Narrow(c.text);
        // Rendering shows the escaped form, blank included. The escape is not undone on display,
        // so the text must come out as one run with nothing left over.
        EXPECT_EQ(Joined(Render(MakeTextItem(0, c.text, 0), none, rule)), "t:0:0:" + Narrow(c.written))
            << Narrow(c.text);
    }
}

TEST(MarkupBuilders, MessageLayoutWithTheTimeOfTheClock) {
    Clock clock;
    clock.local = {9, 5, 7};
    const Text body = MakeTextItem(0, u"hello", 0) + MakeFaceItem(3);
    const Text layout = BuildMessageLayout(u"\u5f20\u4e09", kColourOwnName, body, clock);
    EXPECT_EQ(layout, MakeSpacesItem(2) + MakeTextItem(0x806700, u"\u5f20\u4e09", 0) + MakeSpacesItem(3) +
                          MakeTextItem(0x806700, u"09:05:07", 0) + MakeLineBreakItem() + MakeSpacesItem(2) + body +
                          MakeLineBreakItem());
    clock.local = {23, 59, 0};
    EXPECT_EQ(MakeTimeItem(1, clock), MakeTextItem(1, u"23:59:00", 0));

    Faces faces = NumberedFaces(5);
    PicturePathRule rule(u"C:/Game/", &faces);
    // 5263440 is 0x505050 in decimal, the colour of the spaces and the line break around the text.
    EXPECT_EQ(Joined(Render(BuildSystemLine(u"a\"]"), faces, rule)),
              "t:5263440:0:   | t:5263440:1:a\" ] | t:5263440:0:\\u000d\\u000a");
}

}  // namespace
