// Properties over random content: what the input box sends is what the receiver shows.
#include <gtest/gtest.h>

#include <random>

#include "family/markup/IncomingText.h"
#include "family/markup/OutgoingText.h"
#include "family/markup/tests/MarkupFakes.h"

using namespace markup;
using namespace markup_test;

namespace {

// Text with what matters to the markup more often than chance would give it.
Text RandomRun(std::mt19937& rng, size_t maxLen) {
    static const char16_t* const pieces[] = {u"\"]", u"\")T#", u"/", u"//", u"\r\n", u"[\"", u"/c[\"",
                                             u"/f[\"1\"]", u"]", u"\"", u"#T(\"", u"a", u"\u4e2d", u" "};
    // The upper bound of piece is inclusive, so it can also draw std::size(pieces), one past the
    // last entry. The loop uses that extra value for a random unit and never indexes the array
    // with it.
    std::uniform_int_distribution<size_t> len(1, maxLen), piece(0, std::size(pieces)), unit(0, 0xFFFF);
    Text t;
    // The wanted length is drawn once, and whole pieces are added until it is reached, so a run is
    // never empty but may exceed maxLen. With maxLen 12, a run of 11 units can still take the
    // seven units of the face item and end at 18.
    for (size_t n = len(rng); t.size() < n;) {
        const size_t k = piece(rng);
        if (k == std::size(pieces)) {
            t += static_cast<char16_t>(unit(rng));   // any UTF-16 unit, NUL and lone surrogates included
        } else {
            t += pieces[k];
        }
    }
    return t;
}

TEST(MarkupProperties, WhatIsSentIsWhatIsShown) {
    // The fixed seed repeats the same engine sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(14);
    Faces faces = NumberedFaces(40);
    PicturePathRule rule(u"C:/Game/", &faces);
    for (int round = 0; round < 2000; ++round) {
        // An input box as the encoder writes it: runs between objects, faces, pictures.
        Text local;
        std::vector<Text> encoded, expected;
        int shownFaces = 0;
        std::uniform_int_distribution<int> kind(0, 3), face(0, 39), count(0, 12);
        for (int n = count(rng), i = 0; i < n; ++i) {
            const int k = kind(rng);
            if (k <= 1) {
                const Text run = RandomRun(rng, 12);
                local += MakeTextItem(0, run, 0);
                // The receiver shows the escaped run, so the expectation is built with the same
                // escape and not from the raw text.
                expected.push_back(u"t:0:0:" + EscapeRunText(run));
            } else if (k == 2 && shownFaces < kMaxFacesPerMessage) {
                const int id = face(rng);
                local += MakeFaceItem(id);
                expected.push_back(u"pic:" + faces.items[id].file + u":" + Decimal(id) + u":" + Decimal(id));
                ++shownFaces;
            } else if (k == 3 && encoded.size() < 2) {
                const Text path = u"C:\\Users\\u\\" + Decimal(round) + u"_" + Decimal(i) + u".png";
                local += MakeLocalPictureItem(path);
                encoded.push_back(path);
                // A placeholder, because the path shown at the end is known only once the receiver
                // has handed out its file. The other expectations start with t: or pic:, so none
                // can be mistaken for it.
                expected.push_back(u"#picture");
            }
        }
        Clock clock;
        PictureCounter counter;
        Files files;
        const PreparedText prepared = PrepareOutgoingText(local, encoded, faces, clock, counter, files);
        // Checked before the loop below indexes prepared.pictures, and likewise for handedOut: a
        // lost picture then fails here instead of reading past the end.
        ASSERT_EQ(prepared.pictures.size(), encoded.size()) << Narrow(local);

        Receiver receiver;
        const Text shown = ResolveIncomingPictures(prepared.wire, 9, 9, faces, receiver);
        ASSERT_EQ(receiver.handedOut.size(), encoded.size());
        size_t picture = 0;
        for (Text& e : expected)
            if (e == u"#picture") {
                Text path = receiver.handedOut[picture];
                for (char16_t& c : path)
                    if (c == u'/') c = u'\\';
                // The path was read with the old value of picture. The increment here moves on to
                // the next one, which keeps paths and ids paired in sending order.
                e = u"pic:" + path + u":" + Decimal(prepared.pictures[picture++].id) + u":-1";
            }
        ASSERT_EQ(Joined(Render(shown, faces, rule)), Joined(expected)) << Narrow(local);
    }
}

TEST(MarkupProperties, ATextItemIsAlwaysExactlyOneItem) {
    struct Items : IMarkupSink {
        std::vector<MarkupItem> items;
        size_t runs = 0;
        // Accepting each item leaves only the walk's own search for the item's end under test,
        // with no rule about faces or paths involved.
        bool Accept(const MarkupItem&) override { return true; }
        void OnRun(View, size_t, size_t) override { ++runs; }
        void OnItem(const MarkupItem& item) override { items.push_back(item); }
    };
    std::mt19937 rng(1403);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    for (int round = 0; round < 5000; ++round) {
        const Text run = RandomRun(rng, 40);
        const Text item = MakeTextItem(colour(rng), run, round % 2);
        Items sink;
        WalkMarkup(item, sink);
        ASSERT_EQ(sink.items.size(), 1u) << Narrow(run);
        EXPECT_EQ(sink.runs, 0u) << Narrow(run);
        // One item ending exactly at the end of the text means that no character of the run closed
        // it early and nothing was left behind as plain text.
        EXPECT_EQ(sink.items[0].end, item.size()) << Narrow(run);
        // The first end marker found must be the item's own. A run holding the same marker would
        // cut the result short if the escape had not put a blank into it.
        EXPECT_EQ(ExtractBetween(sink.items[0].argument, u"#T(\"", u"\")T#"), EscapeRunText(run)) << Narrow(run);
    }
}

}  // namespace
