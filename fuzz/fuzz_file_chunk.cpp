// The chat window's receive rule for file chunks and the receive manager's name check. Input:
// the signed-in user's id (4 bytes), then a sub-24 message as the socket service hands it on;
// its bytes read as UTF-16 are also a name given for a received picture.
#include <cstring>
#include <memory>
#include <string>

#include "family/protocol/FamilyValidator.h"
#include "family/transfer/FileChunk.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t own;
    std::memcpy(&own, data, 4);
    data += 4;
    size -= 4;

    std::u16string name(size / 2, u'\0');
    if (!name.empty()) std::memcpy(&name[0], data, name.size() * 2);
    if (IsPlainReceiveFileName(name)) {
        // A plain name stays inside the receive folder: no separator, no drive or stream, no
        // parent step, nothing Windows would read as another file.
        FUZZ_CHECK(name.find_first_of(u"\\/:") == std::u16string::npos);
        FUZZ_CHECK(name.find(u"..") == std::u16string::npos);
        FUZZ_CHECK(name.back() != u'.' && name.back() != u' ');
        for (char16_t c : name) FUZZ_CHECK(c >= 0x20);
    }

    if (size < sizeof(NetMessageHead)) return 0;
    NetMessageHead head;
    std::memcpy(&head, data, sizeof head);
    head.uMainID = FAMILY_MAIN_ID;
    head.uAssistantID = FAMILY_SUB_FILE;
    if (head.uMessageSize > size || head.uMessageSize < sizeof head) head.uMessageSize = uint32_t(size);
    const size_t bodySize = head.uMessageSize - sizeof head;
    std::unique_ptr<uint8_t[]> body(bodySize ? new uint8_t[bodySize] : nullptr);
    if (bodySize) std::memcpy(body.get(), data + sizeof head, bodySize);

    FileChunkRoute r;
    const bool taken = RouteFileChunk(head, body.get(), own, r);
    if (!taken) return 0;
    // Only what the validator lets through, with the data inside the message.
    FUZZ_CHECK(IsFamilyMessageValid(head, body.get()));
    FUZZ_CHECK(r.data == body.get() + kFileChunkHeadSize);
    FUZZ_CHECK(kFileChunkHeadSize + r.length == bodySize);
    FamilyFileChunkHead h;
    std::memcpy(&h, body.get(), sizeof h);
    FUZZ_CHECK(r.senderId == h.uSenderID && r.idLow == h.uIdLow && r.idHigh == h.uIdHigh);
    if (h.bKind) {
        FUZZ_CHECK(r.chatId == 0 && h.uSenderID != own);
    } else {
        FUZZ_CHECK(h.uTo == own && r.chatId == int(h.uSenderID));
    }
    return 0;
}
