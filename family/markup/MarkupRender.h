// Rendering a markup text: the walk decides which items show, and a canvas (the rich edit, or
// a recorder in tests) receives the runs, styled runs and pictures in order.
#pragma once
#include "family/markup/MarkupParser.h"
#include "family/markup/PicturePaths.h"

namespace markup {

class IMarkupCanvas {
public:
    virtual ~IMarkupCanvas() = default;
    virtual void InsertPlainRun(const Text& run) = 0;
    virtual void InsertStyledRun(const Text& text, ColorRef colour, int bold) = 0;
    // A face (its file, id and number) or a picture (id from the item, number -1). path has
    // passed the window's picture rule and exists.
    virtual void InsertPicture(const Text& path, int id, int number) = 0;
};

struct RenderContext {
    const IFaceLookup& faces;
    const PicturePathRule& pictures;
    IFileProbe& files;
};

// Renders text into canvas. A styled-text item shows its text (nothing when it has none) in
// its colour and boldness, never as a link; a face shows when the face table has it, up to
// kMaxFacesPerMessage; a picture when its path passes the rule and the file exists. Every
// item that does not show stays text. Returns the walk's steps.
size_t RenderMarkup(View text, const RenderContext& context, IMarkupCanvas& canvas);

}  // namespace markup
