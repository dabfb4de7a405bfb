// A chat message: any text goes through the picture resolving and the render walk of the
// message layout. Whatever a sender writes, the receiver shows only pictures it received for
// this message (at most 4) and faces (at most 30), the layout's closing line break stays, and
// the walk costs linear time. The same text as the local
// markup of an outgoing message sends files only for the input box's own pictures, and the
// receiver asks for exactly those.
// Input: one byte choosing which receive files fail, then the text as UTF-16LE.
#include <algorithm>
#include <string>

#include "family/markup/IncomingText.h"
#include "family/markup/MarkupBuilders.h"
#include "family/markup/OutgoingText.h"
#include "family/markup/tests/MarkupFakes.h"
#include "fuzz/FuzzCheck.h"

using namespace markup;
using namespace markup_test;

namespace {

struct FailingReceiver : Receiver {
    unsigned failMask = 0;
    bool ProcCreateFile(int chatId, int senderId, int64_t pictureId, const Text& path, Text& outPath) override {
        fail = (failMask >> (calls.size() % 8)) & 1;
        return Receiver::ProcCreateFile(chatId, senderId, pictureId, path, outPath);
    }
};

Text Backslashed(Text path) {
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    return path;
}

// Counts what the canvas shows, and checks each picture against what this message received.
struct CheckingCanvas : IMarkupCanvas {
    const Faces* faces = nullptr;
    const std::vector<Text>* received = nullptr;
    const std::vector<int64_t>* ids = nullptr;   // the picture id of each received file
    int pictures = 0, faceCount = 0;
    bool endsWithLineBreak = false;
    void InsertPlainRun(const Text&) override { endsWithLineBreak = false; }
    void InsertStyledRun(const Text& text, ColorRef colour, int) override {
        endsWithLineBreak = text == u"\r\n" && colour == kColourSystem;
    }
    // A face shows its own file from the table; a picture only a file received for this
    // message, under the id it was received with.
    void InsertPicture(const Text& path, int id, int number) override {
        endsWithLineBreak = false;
        if (number >= 0) {
            ++faceCount;
            bool inTable = false;
            for (const FaceEntry& f : faces->items) inTable |= f.id == id && f.number == number && f.file == path;
            FUZZ_CHECK(inTable);
            return;
        }
        ++pictures;
        bool handedOut = false;
        for (size_t i = 0; i < received->size(); ++i)
            handedOut |= Backslashed((*received)[i]) == path && (*ids)[i] == id;
        FUZZ_CHECK(handedOut);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Text text;
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);

    static const Faces faces = NumberedFaces(40);
    PicturePathRule rule(u"C:/Game/", &faces);
    rule.AllowUserPath(u"C:\\Users\\u\\typed.png");   // the receiver's own pasted picture
    FailingReceiver receiver;
    receiver.failMask = data[0];
    const Text shown = ResolveIncomingPictures(text, 0, 3, faces, receiver);
    FUZZ_CHECK(receiver.calls.size() <= static_cast<size_t>(kMaxPicturesPerMessage));

    Files files;
    files.everyFileExists = true;   // earlier pictures and screenshots lie in the folder too
    CheckingCanvas canvas;
    canvas.faces = &faces;
    canvas.received = &receiver.handedOut;
    canvas.ids = &receiver.handedOutIds;
    // Shown as the message view shows it: inside the layout, before its line break.
    Clock clock;
    const Text layout = BuildMessageLayout(u"/c[\"", kColourOtherName, shown, clock);
    const size_t n = layout.size() + 1;
    const size_t steps = RenderMarkup(layout, RenderContext{faces, rule, files}, canvas);
    // The walk looks at each character a bounded number of times.
    FUZZ_CHECK(steps <= 8 * n);
    FUZZ_CHECK(canvas.endsWithLineBreak);
    FUZZ_CHECK(canvas.pictures <= kMaxPicturesPerMessage);
    FUZZ_CHECK(canvas.faceCount <= kMaxFacesPerMessage);

    const std::vector<Text> inputBox = {u"C:\\Users\\u\\typed.png", u"D:\\b.png"};
    PictureCounter counter;
    const PreparedText out = PrepareOutgoingText(text, inputBox, faces, clock, counter, files);
    FUZZ_CHECK(out.pictures.size() <= inputBox.size());
    Receiver peer;
    ResolveIncomingPictures(out.wire, 0, 3, faces, peer);
    FUZZ_CHECK(peer.calls.size() == std::min<size_t>(out.pictures.size(), kMaxPicturesPerMessage));
    for (size_t i = 0; i < out.pictures.size(); ++i) {
        FUZZ_CHECK(out.pictures[i].path == inputBox[i]);
        FUZZ_CHECK(peer.calls[i].pictureId == static_cast<int32_t>(static_cast<uint32_t>(out.pictures[i].id)));
    }
    return 0;
}
