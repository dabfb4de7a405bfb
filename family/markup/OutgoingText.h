// The rewriting of an outgoing message: each picture of the input box becomes a wire id, and
// the send manager streams the file under that id after the text.
#pragma once
#include <vector>

#include "family/markup/MarkupParser.h"

namespace markup {

// What the send manager needs to stream one picture.
struct OutgoingPicture {
    int64_t id = 0;
    int64_t size = 0;   // 0 when the file cannot be examined
    Text path;
};

struct PreparedText {
    Text wire;
    std::vector<OutgoingPicture> pictures;
};

// Rewrites the top-level picture items of localMarkup that match, in order, the pictures the
// encoder found in the input box (encodedPictures): each becomes /c["id"] with id = the
// current time in seconds + the next picture counter value, written as its low 32 bits. Every
// other top-level picture item gets its slash doubled, so it travels and shows as text and no
// file is ever sent for a path that was typed, pasted as text or stored. Everything else is
// copied unchanged.
PreparedText PrepareOutgoingText(View localMarkup, const std::vector<Text>& encodedPictures,
                                 const IFaceLookup& faces, const IClock& clock, IPictureCounter& counter,
                                 IFileProbe& files);

}  // namespace markup
