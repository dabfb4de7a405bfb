#include "family/markup/IncomingText.h"

#include "family/markup/MarkupBuilders.h"

namespace markup {

namespace {

class ResolveSink : public IMarkupSink {
public:
    ResolveSink(View source, int chatId, int senderId, const IFaceLookup& faces, IPictureReceiver& receiver)
        : source_(source), chatId_(chatId), senderId_(senderId), shared_(faces), receiver_(receiver) {}

    Text out;

    bool Accept(const MarkupItem& item) override { return item.letter == u'c' || shared_.Accept(item); }

    // The run is written as it shows, every slash escaped. The message layout puts the body
    // before its line break item, so a slash left lone here (a trailing one, or an item that
    // found no end in the body) would start an item there, one that could name a picture of
    // the sender's choosing or swallow the line break.
    void OnRun(View shown, size_t, size_t) override {
        for (char16_t c : shown) {
            if (c == u'/') out += u'/';
            out += c;
        }
    }

    void OnItem(const MarkupItem& item) override {
        if (item.letter != u'c') {
            out += source_.substr(item.slash, item.end - item.slash);
            return;
        }
        int32_t id = 0;
        Text path;
        if (asked_ < kMaxPicturesPerMessage && ParsePictureId(item.argument, id)) {
            ++asked_;
            if (receiver_.ProcCreateFile(chatId_, senderId_, id, Text(), path) && Usable(path)) {
                out += MakeReceivedPictureItem(path, id);
                return;
            }
        }
        out += u' ';
    }

private:
    // The path goes inside an item: a quote would end it, and "/" would start items of its own
    // if the item were ever shown as text, so separators are written as backslashes.
    static bool Usable(Text& path) {
        if (path.empty() || path.find(u'"') != Text::npos) return false;
        for (char16_t& c : path)
            if (c == u'/') c = u'\\';
        return true;
    }

    View source_;
    int chatId_;
    int senderId_;
    SharedItemRule shared_;
    IPictureReceiver& receiver_;
    int asked_ = 0;
};

}  // namespace

Text ResolveIncomingPictures(View received, int chatId, int senderId, const IFaceLookup& faces,
                             IPictureReceiver& receiver) {
    ResolveSink sink(received, chatId, senderId, faces, receiver);
    WalkMarkup(received, sink);
    return std::move(sink.out);
}

}  // namespace markup
