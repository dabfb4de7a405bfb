/*
 * Rewrites a message for sending in a single walk. Accept matches picture items against the
 * encoder's list and notes the slashes of refused ones; OnRun copies source characters and doubles
 * those slashes, while OnItem copies other items verbatim or swaps a picture for its wire id. They
 * share two cursors that only move forward: next_ into the encoded list and done_ into the noted
 * slashes.
 */
#include "family/markup/OutgoingText.h"

#include "family/markup/MarkupBuilders.h"

namespace markup {

namespace {

class PrepareSink : public IMarkupSink {
public:
    PrepareSink(View source, const std::vector<Text>& encoded, const IFaceLookup& faces, const IClock& clock,
                IPictureCounter& counter, IFileProbe& files)
        : source_(source), encoded_(encoded), shared_(faces), clock_(clock), counter_(counter), files_(files) {}

    PreparedText out;

    bool Accept(const MarkupItem& item) override {
        if (item.letter != u'c') return shared_.Accept(item);
        // Only the next awaited picture matches: with A, B encoded and B, A in the text, B is
        // refused and A accepted.
        if (next_ < encoded_.size() && item.argument == encoded_[next_]) return true;
        doubled_.push_back(item.slash);
        return false;
    }

    // Copies from the source range, since the shown text has "//" already folded to one slash.
    void OnRun(View, size_t begin, size_t end) override {
        for (size_t i = begin; i < end; ++i) {
            if (done_ < doubled_.size() && doubled_[done_] == i) {
                out.wire += u'/';
                ++done_;
            }
            out.wire += source_[i];
        }
    }

    void OnItem(const MarkupItem& item) override {
        if (item.letter != u'c') {
            out.wire += source_.substr(item.slash, item.end - item.slash);
            return;
        }
        OutgoingPicture p;
        // The counter separates pictures of the same second: at 1700000000 with a counter at 2000,
        // the ids are 1700002000 and 1700002001.
        p.id = clock_.NowSeconds() + counter_.Take();
        p.path = encoded_[next_++];
        const int64_t size = files_.FileSize(p.path);
        p.size = size > 0 ? size : 0;
        // The low 32 bits are written as signed: 2147483648 goes out as -2147483648, while p.id
        // keeps the full value.
        out.wire += MakeWirePictureItem(static_cast<int32_t>(static_cast<uint32_t>(p.id)));
        out.pictures.push_back(std::move(p));
    }

private:
    View source_;
    const std::vector<Text>& encoded_;
    SharedItemRule shared_;
    const IClock& clock_;
    IPictureCounter& counter_;
    IFileProbe& files_;
    size_t next_ = 0;
    std::vector<size_t> doubled_;   // slashes of refused picture items, in text order
    size_t done_ = 0;
};

}  // namespace

PreparedText PrepareOutgoingText(View localMarkup, const std::vector<Text>& encodedPictures,
                                 const IFaceLookup& faces, const IClock& clock, IPictureCounter& counter,
                                 IFileProbe& files) {
    PrepareSink sink(localMarkup, encodedPictures, faces, clock, counter, files);
    WalkMarkup(localMarkup, sink);
    return std::move(sink.out);
}

}  // namespace markup
