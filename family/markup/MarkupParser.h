// The chat markup walk. A message is plain characters and items: a slash, a letter (c, f, s,
// t) and an argument between the first [" found from two characters after the slash and the
// first "] after that, which must also be the first "] from two characters after the slash
// (the item ends there). "//" is one literal slash. Rendering, the rewriting of outgoing pictures
// and the resolving of incoming ones all walk with WalkMarkup, each deciding only whether an
// item succeeds, so they agree on where every item ends and where a failed one resumes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "family/markup/MarkupContext.h"

namespace markup {

using View = std::u16string_view;

// The text between the first start marker and the first end marker behind it; empty when
// either is missing or nothing lies between them.
Text ExtractBetween(View text, View start, View end);
// The text between the markers read as a decimal number: 1 to 9 ASCII digits, else def.
int ExtractNumberBetween(View text, View start, View end, int def);
// Reads 1 to 9 ASCII digits (the whole text), as ExtractNumberBetween does.
bool ParseSmallNumber(View text, int& out);
// "r,g,b" as a COLORREF: each value read digit by digit modulo 256, a minus sign negating it
// modulo 256; values that cannot be read count as 0.
ColorRef ParseItemColour(View text);
// A picture id as the wire carries it: an optional minus and 1 to 10 digits within 32 bits,
// nothing else.
bool ParsePictureId(View text, int32_t& out);

// The path of a picture item's argument: the text between <f(" and ")f> when there is one,
// else the whole argument.
Text PicturePathOf(View argument);
// The id of a picture item's argument: the picture id between <id(" and ")id>, else -1.
int32_t PictureIdOf(View argument);

struct MarkupItem {
    char16_t letter = 0;   // 'c', 'f', 's' or 't'
    size_t slash = 0;      // where the item starts
    size_t end = 0;        // just behind the argument's "]
    View argument;         // never empty
};

class IMarkupSink {
public:
    virtual ~IMarkupSink() = default;
    // Whether the item succeeds. A failed item's slash becomes text and the walk resumes at
    // its letter.
    virtual bool Accept(const MarkupItem& item) = 0;
    // A non-empty run of plain text ends, before an accepted item or at the end of the text.
    // shown is what it displays ("//" as one slash), [begin, end) the characters it came from.
    virtual void OnRun(View shown, size_t begin, size_t end) = 0;
    virtual void OnItem(const MarkupItem& item) = 0;
};

// Walks text into sink. Returns the characters the walk examined, searches included; the walk
// never examines a character more than a fixed number of times.
size_t WalkMarkup(View text, IMarkupSink& sink);

// The faces one message may show; the rest stay text.
constexpr int kMaxFacesPerMessage = 30;

// The decision on /f, /s and /t items that every walk shares: a face item succeeds when the
// face table holds its face and the message has shown fewer than kMaxFacesPerMessage faces,
// a styled-text item always (its argument is never empty).
class SharedItemRule {
public:
    explicit SharedItemRule(const IFaceLookup& faces) : faces_(faces) {}
    // For 'f', 's' and 't' items; face receives the face of an accepted face item.
    bool Accept(const MarkupItem& item, FaceEntry* face = nullptr);

private:
    const IFaceLookup& faces_;
    int shownFaces_ = 0;
};

}  // namespace markup
