// The parent link's parser of hall messages: whatever bytes the hall sends, the result reads only
// lent bytes (the replay hands over an exact-size copy), every text it gives back is terminated
// within its field, and the fields are the bytes at their wire offsets. The command-line port
// matches a regular-expression model of the quoted "%d|" scan.
#include <cstring>
#include <regex>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "mainlogic/parentlink/ParentLink.h"

namespace {

// Assembles a little-endian value byte by byte, since some fields lie at unaligned offsets such as
// 1 and 5 of the show body. Bytes 01 02 00 00 give 513. The caller must ensure that four bytes are
// there.
int32_t At(const uint8_t* p, size_t offset) {
    return int32_t(uint32_t(p[offset]) | (uint32_t(p[offset + 1]) << 8) |
                   (uint32_t(p[offset + 2]) << 16) | (uint32_t(p[offset + 3]) << 24));
}

// Returns 0 both when the text does not match and when the port is out of range. Leading zeros are
// taken outside the digit group, so a quote followed by +0080| gives 80, while -80| gives 0. At
// most six digits reach stol, which keeps it from overflowing; a longer number could not be a port
// anyway.
int ModelPort(const std::string& text) {
    static const std::regex scan("^\"[ \\t\\n\\v\\f\\r]*([+-]?)0*([0-9]{1,6})\\|");
    std::smatch m;
    if (!std::regex_search(text, m, scan)) return 0;
    const long value = std::stol(m[2].str());
    return (m[1].str() != "-" && value >= 1 && value <= 65535) ? int(value) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HallMessage m = ParseHallMessage(data, size);
    // The three head fields can be compared only when the 24-byte head is complete; anything
    // shorter must come back as kOther with a zero main id.
    if (size >= 24) {
        FUZZ_CHECK(m.messageSize == uint32_t(At(data, 0)));
        FUZZ_CHECK(m.mainId == uint32_t(At(data, 4)) && m.subId == uint32_t(At(data, 8)));
    } else {
        FUZZ_CHECK(m.kind == HallMessageKind::kOther && m.mainId == 0);
    }
    const uint8_t* body = data + 24;
    switch (m.kind) {
    case HallMessageKind::kInit: {
        FUZZ_CHECK(m.messageSize == 186 && size >= 186);
        FUZZ_CHECK(m.mainId == 0xFFFF0002 && m.subId == 2);
        FUZZ_CHECK(m.init.userId == At(body, 0) && m.init.vipLevel == At(body, 4));
        // The last field ends the message exactly: 24 bytes of head, offset 158 and 4 bytes make
        // 186.
        FUZZ_CHECK(m.init.familySrvPort == At(body, 150) && m.init.areaId == At(body, 154) &&
                   m.init.agencyId == At(body, 158));
        // The name field has 61 units, so a missing terminator counts to 61 and fails the check
        // below.
        size_t n = 0;
        while (n < 61 && m.init.nickName[n]) ++n;
        FUZZ_CHECK(n <= 60);
        for (size_t i = 0; i < n; ++i)
            FUZZ_CHECK(m.init.nickName[i] == char16_t(body[8 + 2 * i] | (body[9 + 2 * i] << 8)));
        const size_t ip = strnlen(m.init.familySrvIp, sizeof m.init.familySrvIp);
        FUZZ_CHECK(ip <= 19 && std::memcmp(m.init.familySrvIp, body + 130, ip) == 0);
        // The address field is 20 bytes wide but at most 19 are kept. Nineteen characters and a
        // NUL are not cut; twenty characters are.
        FUZZ_CHECK(m.init.familySrvIpCut == (ip == 19 && body[130 + 19] != 0));
        // What the module stores, sent again, reads the same.
        HallInitFields f;
        f.userId = m.init.userId;
        f.vipLevel = m.init.vipLevel;
        f.nickName = m.init.nickName;
        f.familySrvIp = m.init.familySrvIp;
        f.familySrvPort = m.init.familySrvPort;
        f.areaId = m.init.areaId;
        f.agencyId = m.init.agencyId;
        const std::vector<uint8_t> again = BuildHallInit(f);
        const HallMessage m2 = ParseHallMessage(again.data(), again.size());
        // Texts that were already shortened to fit must not be reported as cut a second time.
        FUZZ_CHECK(m2.kind == HallMessageKind::kInit && !m2.init.nickNameCut && !m2.init.familySrvIpCut);
        // Units behind the terminator are the hall's leftovers; the name is what precedes it.
        FUZZ_CHECK(std::u16string(m2.init.nickName) == std::u16string(m.init.nickName));
        FUZZ_CHECK(std::strcmp(m2.init.familySrvIp, m.init.familySrvIp) == 0);
        break;
    }
    case HallMessageKind::kShow:
        FUZZ_CHECK(m.messageSize == 33 && size >= 33 && m.subId == 3);
        // One command byte and two 4-byte coordinates after the head make up the 33 bytes.
        FUZZ_CHECK(m.show.command == body[0] && m.show.x == At(body, 1) && m.show.y == At(body, 5));
        break;
    case HallMessageKind::kWeb:
        FUZZ_CHECK(m.messageSize == 1057 && size >= 1057 && m.mainId == 0xFFFF0003 && m.subId == 6);
        FUZZ_CHECK(m.web.command == body[0]);
        // Title and address each fill 512 bytes, at body offsets 9 and 521, so 24 + 9 + 512 + 512
        // makes 1057. A size of 512 means the field had no terminator.
        FUZZ_CHECK(m.web.title.size() <= 512 && m.web.url.size() <= 512);
        FUZZ_CHECK(std::memcmp(m.web.title.data(), body + 9, m.web.title.size()) == 0);
        FUZZ_CHECK(std::memcmp(m.web.url.data(), body + 521, m.web.url.size()) == 0);
        FUZZ_CHECK(m.web.title.find('\0') == std::string::npos && m.web.url.find('\0') == std::string::npos);
        // Checked in one direction only: a set flag requires the prefix, but a matching prefix
        // with the flag clear passes. Six characters are enough for the longer prefix.
        if (m.web.httpAddress) {
            std::string lower = m.web.url.substr(0, 6);
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            FUZZ_CHECK(lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0);
        }
        break;
    case HallMessageKind::kBadSize:
        FUZZ_CHECK((m.mainId == 0xFFFF0002 && (m.subId == 2 || m.subId == 3)) ||
                   (m.mainId == 0xFFFF0003 && m.subId == 6));
        // A known message is bad either because it states the wrong size or because fewer bytes
        // arrived than it states, such as 33 stated with 30 present.
        FUZZ_CHECK(m.messageSize != (m.subId == 2 ? 186u : m.subId == 3 ? 33u : 1057u) ||
                   m.messageSize > size);
        break;
    case HallMessageKind::kOther:
        // A complete head with one of the three known id pairs must never end up here, whatever
        // its size field says.
        FUZZ_CHECK(size < 24 || !((m.mainId == 0xFFFF0002 && (m.subId == 2 || m.subId == 3)) ||
                                  (m.mainId == 0xFFFF0003 && m.subId == 6)));
        break;
    }

    // The same bytes as the text of "CmdLine.txt".
    const std::string text(reinterpret_cast<const char*>(data), size);
    // This runs for every input, whatever kind of message it was, and the explicit length lets the
    // text hold NUL bytes.
    const int port = ParseParentPort(text.data(), text.size());
    FUZZ_CHECK(port == ModelPort(text));
    return 0;
}
