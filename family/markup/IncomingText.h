// The resolving of a received message: each picture id gets its receive file, which the
// message then shows (the loading picture until the file is complete).
#pragma once
#include "family/markup/MarkupParser.h"

namespace markup {

// Pictures one received message may make the receive manager open; a sender sends at most 2.
constexpr int kMaxPicturesPerMessage = 4;

// Copies received, replacing every top-level picture item. A valid wire id (an optional minus
// and 1 to 10 digits within 32 bits) gets its receive file from receiver.ProcCreateFile(
// chatId, senderId, id) and becomes /c["<f("path")f><id("id")id>"]; the first kMaxPicturesPerMessage
// items may ask. Any other picture item, and one whose file fails, becomes a blank, so the
// text around it cannot join into a new item. Face and styled-text items are copied unchanged,
// and plain text as it shows with every slash written "//", so the result walks the same
// wherever it is put, before other items included.
Text ResolveIncomingPictures(View received, int chatId, int senderId, const IFaceLookup& faces,
                             IPictureReceiver& receiver);

}  // namespace markup
