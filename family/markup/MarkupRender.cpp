/*
 * Turns walked markup into canvas calls in text order. WalkMarkup offers each candidate item to
 * Accept; once one is accepted, the plain run before it is inserted, then OnItem draws that same
 * item. Accept leaves the face or path it found in the sink, so OnItem needs no second lookup.
 */
#include "family/markup/MarkupRender.h"

namespace markup {

namespace {

class RenderSink : public IMarkupSink {
public:
    RenderSink(const RenderContext& context, IMarkupCanvas& canvas)
        : context_(context), canvas_(canvas), shared_(context.faces) {}

    bool Accept(const MarkupItem& item) override {
        if (item.letter != u'c') return shared_.Accept(item, &face_);
        // The rule is decided on the path alone, so a path it refuses is never opened.
        path_ = PicturePathOf(item.argument);
        return context_.pictures.Allows(path_) && context_.files.Exists(path_);
    }

    void OnRun(View shown, size_t, size_t) override { canvas_.InsertPlainRun(Text(shown)); }

    void OnItem(const MarkupItem& item) override {
        switch (item.letter) {
        case u't': {
            const View a = item.argument;
            const ColorRef colour = ParseItemColour(ExtractBetween(a, u"#C(\"", u"\")C#"));
            const int bold = ExtractNumberBetween(a, u"#B(\"", u"\")B#", 0);
            const Text text = ExtractBetween(a, u"#T(\"", u"\")T#");
            if (!text.empty()) canvas_.InsertStyledRun(text, colour, bold);
            break;
        }
        case u'c':
            // A bare path carries no id and gives -1; the number is -1 because a picture is no
            // face.
            canvas_.InsertPicture(path_, PictureIdOf(item.argument), -1);
            break;
        default:
            canvas_.InsertPicture(face_.file, face_.id, face_.number);
            break;
        }
    }

private:
    const RenderContext& context_;
    IMarkupCanvas& canvas_;
    // Lives for one render, so the face limit counts per message.
    SharedItemRule shared_;
    // OnItem must read face_ and path_ before the next Accept overwrites them.
    FaceEntry face_;
    Text path_;
};

}  // namespace

size_t RenderMarkup(View text, const RenderContext& context, IMarkupCanvas& canvas) {
    RenderSink sink(context, canvas);
    return WalkMarkup(text, sink);
}

}  // namespace markup
