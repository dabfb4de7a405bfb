/*
 * Packs one picture chunk into a message body and, on the receiving side, decides whether a chunk
 * concerns the signed-in user and which chat it belongs to. A route borrows the caller's buffer:
 * the head fields are copied out, but the data pointer still points into the body, so it must be
 * used before that buffer goes. The name check works on text alone and never touches the disk.
 */
#include "family/transfer/FileChunk.h"

#include <cstring>

std::vector<uint8_t> BuildFileChunkBody(uint32_t sender, uint32_t to, uint8_t kind, uint64_t pictureId,
                                        uint8_t continuation, uint8_t last, const uint8_t* data, size_t n) {
    if (n > kMaxFileChunkData) n = kMaxFileChunkData;
    FamilyFileChunkHead h{};
    h.uSenderID = sender;
    h.uTo = to;
    h.bKind = kind;
    // The 64-bit id travels as two halves: 0x100000002 is sent as low 2, high 1.
    h.uIdLow = uint32_t(pictureId);
    h.uIdHigh = uint32_t(pictureId >> 32);
    h.bContinuation = continuation;
    h.bLast = last;
    h.uLength = uint16_t(n);
    std::vector<uint8_t> body(kFileChunkHeadSize + n);
    std::memcpy(body.data(), &h, sizeof h);
    if (n) std::memcpy(body.data() + kFileChunkHeadSize, data, n);
    return body;
}

bool RouteFileChunk(const NetMessageHead& head, const uint8_t* body, uint32_t ownUserId, FileChunkRoute& out) {
    // Must come before the copy: a message of 45 bytes leaves exactly the 21 head bytes in the
    // body.
    if (head.uMessageSize < kFileChunkMessageExtra || !body) return false;
    FamilyFileChunkHead h;
    std::memcpy(&h, body, sizeof h);
    // Exact equality keeps the data range inside the body: a head giving 100 needs a message of
    // 145 bytes. The sum is taken in 64 bits so that it cannot wrap.
    if (uint64_t(head.uMessageSize) != kFileChunkMessageExtra + uint64_t(h.uLength)) return false;
    if (h.bKind) {
        if (h.uSenderID == ownUserId) return false;   // our own family chunk, relayed back
        out.chatId = 0;
    } else {
        if (h.uTo != ownUserId) return false;
        out.chatId = int(h.uSenderID);
    }
    out.senderId = h.uSenderID;
    out.idLow = h.uIdLow;
    out.idHigh = h.uIdHigh;
    out.continuation = h.bContinuation;
    out.last = h.bLast;
    out.data = body + kFileChunkHeadSize;
    out.length = h.uLength;
    return true;
}

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool IsDeviceName(const std::u16string& name) {
    // The stem before the first dot decides: "nul.jpg" and "COM1.tar.gz" name devices too.
    std::u16string stem;
    for (char16_t c : name) {
        if (c == u'.') break;
        stem += Upper(c);
    }
    while (!stem.empty() && stem.back() == u' ') stem.pop_back();
    static const char16_t* const kNames[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (const char16_t* d : kNames) {
        if (stem == d) return true;
    }
    // Exactly four characters, so "COM10" and plain "COM" pass as ordinary names.
    if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0)) {
        const char16_t d = stem[3];
        // COM1-9, and the superscript digits Windows also reserves.
        return (d >= u'1' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

}  // namespace

bool IsPlainReceiveFileName(const std::u16string& name) {
    if (name.empty() || name.size() > 200) return false;
    if (name == u"." || name == u"..") return false;
    if (name.find(u"..") != std::u16string::npos) return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            return false;
    }
    if (name.back() == u'.' || name.back() == u' ') return false;
    return !IsDeviceName(name);
}
