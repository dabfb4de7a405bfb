// Pictures on the way out (wire ids and send records) and on the way in (receive files).
#include <gtest/gtest.h>

#include "family/markup/IncomingText.h"
#include "family/markup/OutgoingText.h"
#include "family/markup/tests/MarkupFakes.h"

using namespace markup;
using namespace markup_test;

namespace {

struct Outgoing : ::testing::Test {
    Faces faces = NumberedFaces(5);
    Clock clock;
    PictureCounter counter;   // a new window's counter starts at 2000
    Files files;
    const Text shot = u"C:/Game/ZqImGrablet\\Family\\shot.jpg";
    const Text photo = u"D:\\photo.png";

    PreparedText Prepare(const Text& local, const std::vector<Text>& encoded) {
        return PrepareOutgoingText(local, encoded, faces, clock, counter, files);
    }
};

TEST_F(Outgoing, PicturesGetTimePlusCounterIds) {
    files.sizes[shot] = 1234;
    const Text local = MakeTextItem(0, u"a", 0) + MakeLocalPictureItem(shot) + MakeFaceItem(3) +
                       MakeLocalPictureItem(photo);
    const PreparedText p = Prepare(local, {shot, photo});
    EXPECT_EQ(p.wire, MakeTextItem(0, u"a", 0) + u"/c[\"1700002000\"]" + MakeFaceItem(3) + u"/c[\"1700002001\"]");
    ASSERT_EQ(p.pictures.size(), 2u);
    EXPECT_EQ(p.pictures[0].id, 1700002000);
    EXPECT_EQ(p.pictures[0].size, 1234);
    EXPECT_EQ(p.pictures[0].path, shot);
    EXPECT_EQ(p.pictures[1].id, 1700002001);
    EXPECT_EQ(p.pictures[1].size, 0);   // cannot be examined
    EXPECT_EQ(p.pictures[1].path, photo);

    // The counter goes on across messages, and the wire carries the id's low 32 bits.
    clock.seconds = INT32_MAX;
    const PreparedText q = Prepare(MakeLocalPictureItem(shot), {shot});
    EXPECT_EQ(q.pictures[0].id, int64_t(INT32_MAX) + 2002);
    EXPECT_EQ(q.wire, u"/c[\"-2147481647\"]");
}

TEST_F(Outgoing, OnlyTheEncodersPicturesBecomeRecords) {
    const Text typed = MakeTextItem(0, u"see /c[\"" + photo + u"\"]", 0);
    const Text stray = u"/c[\"C:\\Windows\\win.ini\"]";
    const Text local = typed + stray + MakeLocalPictureItem(photo) + MakeLocalPictureItem(shot) + u"/c[\"\"]";
    // The encoder saw one picture; a path typed into a run, a stray item, and one more than
    // the encoder listed make no record and show as text.
    const PreparedText p = Prepare(local, {photo});
    ASSERT_EQ(p.pictures.size(), 1u);
    EXPECT_EQ(p.pictures[0].path, photo);
    EXPECT_EQ(p.wire, typed + u"/" + stray + u"/c[\"1700002000\"]/" + MakeLocalPictureItem(shot) + u"/c[\"\"]");
    EXPECT_EQ(files.calls, std::vector<Text>{photo});

    // In order: a listed path that comes first in the text but second in the list is refused.
    const PreparedText r = Prepare(MakeLocalPictureItem(shot) + MakeLocalPictureItem(photo), {photo, shot});
    EXPECT_EQ(r.wire, u"/" + MakeLocalPictureItem(shot) + u"/c[\"1700002001\"]");

    // At the receiver the refused ones stay text.
    Receiver receiver;
    PicturePathRule rule(u"C:/Game/", &faces);
    const Text shown = ResolveIncomingPictures(p.wire, 0, 7, faces, receiver);
    EXPECT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(Joined(Render(shown, faces, rule)),
              "t:0:0:see /c[\"D:\\photo.png\" ] | run:/c[\"C:\\Windows\\win.ini\"] | "
              "pic:C:\\Game\\ZqImGrablet\\Family\\ZqIM_1700002000.jpg:1700002000:-1 | "
              "run:/c[\"C:/Game/ZqImGrablet\\Family\\shot.jpg\"]/c[\"\"]");
}

struct Incoming : ::testing::Test {
    Faces faces = NumberedFaces(5);
    Receiver receiver;
    Text Resolve(const Text& text) { return ResolveIncomingPictures(text, 0, 42, faces, receiver); }
};

TEST_F(Incoming, WireIdsBecomeReceiveFiles) {
    EXPECT_EQ(Resolve(u"a/c[\"5\"]b"),
              u"a/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\ZqIM_5.jpg\")f><id(\"5\")id>\"]b");
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].chatId, 0);     // the family chat
    EXPECT_EQ(receiver.calls[0].senderId, 42);
    EXPECT_EQ(receiver.calls[0].pictureId, 5);
    receiver.calls.clear();
    EXPECT_EQ(Resolve(u"/c[\"-5\"]"),
              u"/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\ZqIM_-5.jpg\")f><id(\"-5\")id>\"]");
    EXPECT_EQ(receiver.calls[0].pictureId, -5);
}

TEST_F(Incoming, WhatCannotBeResolvedLeavesABlank) {
    const struct {
        const char16_t* received;
        const char16_t* resolved;
        size_t asks;
    } cases[] = {
        {u"/c[\"abc\"]", u" ", 0},
        {u"/c[\"12345678901\"]", u" ", 0},
        {u"/c[\"2147483648\"]", u" ", 0},
        {u"/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\x.jpg\")f><id(\"1\")id>\"]", u" ", 0},
        {u"x///c[\"abc\"]//y", u"x// //y", 0},
        // Without the blank the text around the dropped item would form a face item; the
        // slashes of text are written escaped.
        {u"/f[/c[\"abc\"]\"1\"]", u"//f[ \"1\"]", 0},
        {u"/c[\"\"]", u"//c[\"\"]", 0},
        {u"/t[\"#T(\"/c[\"5\"]\")T#\"]", u"/t[\"#T(\"/c[\"5\"]\")T#\"]", 0},
        {u"/f[\"3\"]/s[\"2\"]", u"/f[\"3\"]/s[\"2\"]", 0},
    };
    for (const auto& c : cases) {
        receiver.calls.clear();
        EXPECT_EQ(Resolve(c.received), c.resolved) << Narrow(c.received);
        EXPECT_EQ(receiver.calls.size(), c.asks) << Narrow(c.received);
    }

    receiver.fail = true;
    EXPECT_EQ(Resolve(u"a/c[\"5\"]b"), u"a b");
    receiver.fail = false;

    // Five pictures: four are asked for, the fifth is a blank.
    receiver.calls.clear();
    const Text out = Resolve(u"/c[\"1\"]/c[\"2\"]/c[\"3\"]/c[\"4\"]/c[\"5\"]");
    EXPECT_EQ(receiver.calls.size(), 4u);
    EXPECT_EQ(out.substr(out.size() - 1), u" ");
    EXPECT_EQ(out.find(u"ZqIM_5"), Text::npos);
}

// A received body is shown inside the message layout, followed by its line break. Whatever it
// leaves open must not reach into that item: no picture of a path the sender chose, and the
// line break still a line break.
TEST_F(Incoming, ABodyCannotReachIntoTheLayoutAroundIt) {
    const Text lineBreak = u"t:5263440:0:\r\n";
    const struct {
        const char16_t* received;
        const char* shownBody;
    } cases[] = {
        {u"/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\other.jpg\")f>", "/c[\"<f(\"C:\\Game\\ZqImGrablet\\Family\\other.jpg\")f>"},
        {u"ab/", "ab/"},
        {u"/f[\"", "/f[\""},
        {u"x//c[\"1\"]/t", "x/c[\"1\"]/t"},
    };
    PicturePathRule rule(u"C:/Game/", &faces);
    Clock clock;
    for (const auto& c : cases) {
        const Text layout = BuildMessageLayout(u"n", kColourOtherName, Resolve(c.received), clock);
        const std::vector<Text> shown = Render(layout, faces, rule);
        ASSERT_GE(shown.size(), 3u) << Narrow(c.received);
        EXPECT_EQ(Narrow(shown[shown.size() - 2]), std::string("run:") + c.shownBody) << Narrow(c.received);
        EXPECT_EQ(Narrow(shown.back()), Narrow(lineBreak)) << Narrow(c.received);
    }
}

TEST_F(Incoming, ReceivePathsAreWrittenSafely) {
    struct Odd : IPictureReceiver {
        Text path;
        bool ProcCreateFile(int, int, int64_t, const Text&, Text& out) override {
            out = path;
            return true;
        }
    } odd;
    odd.path = u"C:/soft/ZqImGrablet\\Family\\ZqIM_1.jpg";
    EXPECT_EQ(ResolveIncomingPictures(u"/c[\"1\"]", 0, 1, faces, odd),
              u"/c[\"<f(\"C:\\soft\\ZqImGrablet\\Family\\ZqIM_1.jpg\")f><id(\"1\")id>\"]");
    odd.path = u"C:\\a\"]b.jpg";
    EXPECT_EQ(ResolveIncomingPictures(u"/c[\"1\"]", 0, 1, faces, odd), u" ");
}

}  // namespace
