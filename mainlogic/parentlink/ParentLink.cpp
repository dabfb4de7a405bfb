/*
 * Turns bytes lent by the hall into self-contained values and builds the messages of both
 * directions. ParseHallMessage copies the head out, picks a kind by its ids and reads a body only
 * when its size matches the record exactly. Every builder ends in PutHead, reached through Message
 * for a packed record or through BuildRawMessage for a loose body. The functions share no state,
 * so they can be called in any order.
 */
#include "mainlogic/parentlink/ParentLink.h"

#include <cstring>

namespace {

void PutHead(std::vector<uint8_t>& out, uint32_t messageSize, uint32_t mainId, uint32_t subId,
             uint32_t handleCode) {
    NetMessageHead head{messageSize, mainId, subId, handleCode, 0, 0};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&head);
    out.insert(out.end(), p, p + sizeof head);
}

// The record goes out byte for byte, so it must be packed and have every byte set by the caller.
template <typename Record>
std::vector<uint8_t> Message(uint32_t mainId, uint32_t subId, const Record& record) {
    std::vector<uint8_t> out;
    out.reserve(sizeof(NetMessageHead) + sizeof record);
    PutHead(out, uint32_t(sizeof(NetMessageHead) + sizeof record), mainId, subId, 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof record);
    return out;
}

// A text of a fixed field, up to its first NUL or the field's end.
std::string FieldText(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

// Writes no terminator and leaves the rest of the field alone, so the record must be zeroed
// beforehand. A text of 25 bytes in a field of 20 fills it completely, without a NUL.
void CopyField(char* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

HallInit ReadInit(const SFAMILY_IPC_INIT_DATA& d) {
    HallInit init;
    init.userId = d.dwUserID;
    init.vipLevel = d.nVipLevel;
    std::memcpy(init.nickName, d.szNickName, sizeof init.nickName);
    // Assumed cut until a zero unit turns up anywhere in the 61.
    init.nickNameCut = true;
    for (char16_t c : d.szNickName)
        if (c == 0) init.nickNameCut = false;
    // Changes nothing visible in a terminated name: its NUL is either this unit or an earlier one.
    init.nickName[60] = 0;
    // The cut drops the 61st unit: when that was the second half of a pair, the first half goes
    // too, so the name never ends in half a character.
    if (init.nickNameCut && init.nickName[59] >= 0xD800 && init.nickName[59] <= 0xDBFF) init.nickName[59] = 0;
    std::memcpy(init.familySrvIp, d.szFamilySrvIP, sizeof init.familySrvIp);
    init.familySrvIpCut = std::memchr(d.szFamilySrvIP, 0, sizeof d.szFamilySrvIP) == nullptr;
    init.familySrvIp[19] = 0;
    init.familySrvPort = d.nFamilySrvPort;
    init.areaId = d.AreaID;
    init.agencyId = d.AgencyID;
    return init;
}

}  // namespace

// The text "5000| with its leading quote gives 5000; the same with 70000, or without the bar,
// gives 0.
int ParseParentPort(const char* text, size_t length) {
    if (!text) return 0;
    size_t i = 0;
    if (i >= length || text[i] != '"') return 0;
    ++i;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // A minus is read as part of the number and refused only at the end, so both signs take the
    // same path through the digits.
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Accumulation stops above 65535, so a long run of digits cannot overflow: 99999999 stays
        // at 99999 from the fifth digit on and is refused below.
        if (value <= 65535) value = value * 10 + (text[i] - '0');  // stays out of range once it is
        ++i;
    }
    if (i == digits || i >= length || text[i] != '|') return 0;
    if (negative || value < 1 || value > 65535) return 0;
    return static_cast<int>(value);
}

HallMessage ParseHallMessage(const void* bytes, size_t length) {
    HallMessage m;
    // The untouched result already means kOther with all ids 0.
    if (!bytes || length < sizeof(NetMessageHead)) return m;
    NetMessageHead head;
    std::memcpy(&head, bytes, sizeof head);
    m.mainId = head.uMainID;
    m.subId = head.uAssistantID;
    m.messageSize = head.uMessageSize;
    const bool init = head.uMainID == kParentMainId && head.uAssistantID == kParentSubInit;
    const bool show = head.uMainID == kParentMainId && head.uAssistantID == kParentSubShow;
    const bool web = head.uMainID == kParentWebMainId && head.uAssistantID == kParentSubWeb;
    // Other messages leave with ids and claimed size filled in but that size unchecked, so the
    // caller must not rely on it.
    if (!init && !show && !web) return m;
    // A head claiming more bytes than were lent is as wrong as a body of the wrong size.
    const size_t size = head.uMessageSize;
    // A head claiming 33 bytes when 30 were lent is not whole and ends as kBadSize. Lent bytes
    // beyond the claimed size are ignored.
    const bool whole = size >= sizeof head && size <= length;
    const size_t body = whole ? size - sizeof head : 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes) + sizeof head;
    // The verdict stands unless one of the branches below accepts the body, so each new record
    // needs its own exact size test.
    m.kind = HallMessageKind::kBadSize;
    if (init && whole && body == sizeof(SFAMILY_IPC_INIT_DATA)) {
        SFAMILY_IPC_INIT_DATA d;
        // Copying to a local keeps the multi-byte fields independent of the lent buffer's
        // alignment.
        std::memcpy(&d, p, sizeof d);
        m.init = ReadInit(d);
        m.kind = HallMessageKind::kInit;
    } else if (show && whole && body == sizeof(SFAMILY_IPC_SHOW_DATA)) {
        SFAMILY_IPC_SHOW_DATA d;
        std::memcpy(&d, p, sizeof d);
        m.show.command = d.bCommand;
        m.show.x = d.x;
        m.show.y = d.y;
        m.kind = HallMessageKind::kShow;
    } else if (web && whole && body == sizeof(SFAMILY_IPC_WEB_DATA)) {
        const SFAMILY_IPC_WEB_DATA* d = reinterpret_cast<const SFAMILY_IPC_WEB_DATA*>(p);  // bytes only
        m.web.command = d->bCommand;
        m.web.title = FieldText(d->szTitle, sizeof d->szTitle);
        m.web.url = FieldText(d->szUrl, sizeof d->szUrl);
        // Both checks see the text already cut at its NUL, the same string the caller receives, so
        // bytes behind the NUL cannot affect the result.
        m.web.scheme = WebAddressScheme(m.web.url);
        m.web.httpAddress = IsHttpWebAddress(m.web.url);
        m.kind = HallMessageKind::kWeb;
    }
    return m;
}

std::vector<uint8_t> BuildRawMessage(uint32_t messageSize, uint32_t mainId, uint32_t subId,
                                     const std::vector<uint8_t>& body, uint32_t handleCode) {
    std::vector<uint8_t> out;
    out.reserve(sizeof(NetMessageHead) + body.size());
    PutHead(out, messageSize, mainId, subId, handleCode);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> BuildParentHeartbeat() { return BuildParentNotice(kParentSubHeartbeat); }

std::vector<uint8_t> BuildParentNotice(uint32_t subId) {
    // The size put in the head is that of a bare head, matching the empty body.
    return BuildRawMessage(uint32_t(kParentHeartbeatSize), kParentMainId, subId, {});
}

std::vector<uint8_t> BuildParentHasFamily(uint8_t hasFamily) {
    return BuildRawMessage(uint32_t(kParentHasFamilySize), kParentMainId, kParentSubHasFamily,
                           {hasFamily});
}

std::vector<uint8_t> BuildHallInit(const HallInitFields& f) {
    SFAMILY_IPC_INIT_DATA d;
    // Zeroing terminates texts shorter than their field and keeps stray stack bytes off the wire.
    std::memset(&d, 0, sizeof d);
    d.dwUserID = f.userId;
    d.nVipLevel = f.vipLevel;
    // The limit counts units, not bytes: a name of 70 units is cut to 61, which copies 122 bytes.
    const size_t units = f.nickName.size() < 61 ? f.nickName.size() : 61;
    std::memcpy(d.szNickName, f.nickName.data(), units * sizeof(char16_t));
    CopyField(d.szFamilySrvIP, sizeof d.szFamilySrvIP, f.familySrvIp);
    d.nFamilySrvPort = f.familySrvPort;
    d.AreaID = f.areaId;
    d.AgencyID = f.agencyId;
    return Message(kParentMainId, kParentSubInit, d);
}

std::vector<uint8_t> BuildHallShow(uint8_t command, int32_t x, int32_t y) {
    // Needs no zeroing: the record is packed and all three of its fields are set.
    SFAMILY_IPC_SHOW_DATA d;
    d.bCommand = command;
    d.x = x;
    d.y = y;
    return Message(kParentMainId, kParentSubShow, d);
}

std::vector<uint8_t> BuildHallWeb(uint8_t command, const std::string& title, const std::string& url) {
    SFAMILY_IPC_WEB_DATA d;
    std::memset(&d, 0, sizeof d);
    d.bCommand = command;
    CopyField(d.szTitle, sizeof d.szTitle, title);
    CopyField(d.szUrl, sizeof d.szUrl, url);
    return Message(kParentWebMainId, kParentSubWeb, d);
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // These defaults, U+FFFD and one byte consumed, remain for a byte that cannot start a
        // sequence, such as a stray 0x80.
        uint32_t cp = 0xFFFD;
        size_t len = 1, need = 0;
        // The smallest code point the sequence length may carry. It rejects overlong forms: C0 80
        // decodes to 0, below 0x80.
        uint32_t min = 0;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
        if (need) {
            bool ok = true;
            for (size_t k = 1; ok && k <= need; ++k) {
                // The bounds test comes first, so a sequence cut off by the end of the text is
                // never read past it.
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            // Only a valid sequence is skipped whole. After a bad one the scan resumes at the very
            // next byte, so E2 82 41 gives U+FFFD twice and then A, and the loop always advances.
            if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) len = need + 1;
            else cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += len;
    }
    return out;
}
