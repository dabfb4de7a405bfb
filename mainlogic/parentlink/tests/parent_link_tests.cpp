// The parent-link records as the hall and the module put them on the wire, and the one parser of
// the hall's messages: lengths checked before anything is read, texts always terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mainlogic/parentlink/ParentLink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the value byte by byte, so the check does not lean on the machine's byte order. Reads
// b[at] to b[at + 3] without a bounds check; the vector must be long enough.
uint32_t LE32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

HallMessage Parse(const Bytes& b) { return ParseHallMessage(b.data(), b.size()); }

}  // namespace

// The accepted form is a quote, a decimal number from 1 to 65535 and a bar. Whatever departs from
// it gives 0, which therefore also stands for "no port".
TEST(ParentPort, CommandLineTable) {
    struct Case { const char* text; int port; };
    const Case cases[] = {
        {"\"7000|family", 7000},
        {"\"1|", 1},
        {"\"65535|x", 65535},
        {"\"007000|", 7000},
        {"\" 7000|", 7000},     // %d skips blanks
        {"\"+7000|", 7000},
        {"7000|family", 0},     // no leading quote
        {"\"0|family", 0},
        {"\"-5|family", 0},
        {"\"70000|family", 0},  // no port above 65535
        {"\"65536|", 0},
        {"\"99999999999999999999999|", 0},
        {"\"7000family", 0},    // no bar
        {"\"7000", 0},
        {"\"|", 0},
        {"\"x7000|", 0},
        {"", 0},
        {"\"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseParentPort(c.text, std::strlen(c.text)), c.port) << c.text;
    // The length bounds the scan: the bar behind it is not seen, a NUL ends the number.
    EXPECT_EQ(ParseParentPort("\"7000|", 5), 0);
    // The escape takes three octal digits, so the literal is quote, 7, 0, NUL, 0, bar. Length 7
    // covers all of that and the terminator: the bar is within reach, yet the NUL stops the number
    // at 70 with no bar behind it.
    EXPECT_EQ(ParseParentPort("\"70\0000|", 7), 0);
    // A null text gives 0 even when the length claims there is something to read.
    EXPECT_EQ(ParseParentPort(nullptr, 4), 0);
}

// Builds a record and parses it back, but also looks at raw bytes in between: a wrong offset
// shared by builder and parser would survive the round trip unseen.
TEST(HallMessages, InitRoundTripsEveryField) {
    HallInitFields f;
    f.userId = 123456;
    f.vipLevel = 7;
    f.nickName = Utf8ToUtf16(u8"玩家一号");
    f.familySrvIp = "127.0.0.1";
    f.familySrvPort = 9100;
    f.areaId = 31;
    f.agencyId = -2;
    const Bytes b = BuildHallInit(f);
    // 24 bytes of head and 162 of body. An assertion, because the reads below index into the
    // buffer.
    ASSERT_EQ(b.size(), 186u);
    EXPECT_EQ(LE32(b, 0), 186u);
    EXPECT_EQ(LE32(b, 4), 0xFFFF0002u);
    EXPECT_EQ(LE32(b, 8), 2u);
    // The body offset adds up from the fields before it: 8 bytes of user id and VIP level, 61
    // UTF-16 units of nickname (122 bytes) and 20 bytes of address make 150. The last 8 of the 162
    // bytes hold the area and agency ids.
    EXPECT_EQ(LE32(b, 24 + 150), 9100u);  // the port's wire offset
    EXPECT_EQ(b[24 + 8], 0xA9);           // 玩 is U+73A9, little-endian
    EXPECT_EQ(b[24 + 9], 0x73);

    const HallMessage m = Parse(b);
    ASSERT_EQ(m.kind, HallMessageKind::kInit);
    EXPECT_EQ(m.init.userId, 123456);
    EXPECT_EQ(m.init.vipLevel, 7);
    EXPECT_EQ(std::u16string(m.init.nickName), f.nickName);
    EXPECT_STREQ(m.init.familySrvIp, "127.0.0.1");
    EXPECT_EQ(m.init.familySrvPort, 9100);
    EXPECT_EQ(m.init.areaId, 31);
    EXPECT_EQ(m.init.agencyId, -2);
    EXPECT_FALSE(m.init.nickNameCut);
    EXPECT_FALSE(m.init.familySrvIpCut);
}

TEST(HallMessages, UnterminatedTextsAreCutWithinTheirFields) {
    HallInitFields f;
    // 61 units fill the nickname field to its end and leave no room for a terminator. The parser
    // gives up the last unit for one, so 60 come back and the cut flag is set.
    f.nickName = std::u16string(61, u'名');
    f.familySrvIp = "12345678901234567890";  // 20 bytes, no terminator
    const HallMessage m = Parse(BuildHallInit(f));
    ASSERT_EQ(m.kind, HallMessageKind::kInit);
    EXPECT_EQ(std::u16string(m.init.nickName), std::u16string(60, u'名'));
    EXPECT_TRUE(m.init.nickNameCut);
    EXPECT_EQ(std::string(m.init.familySrvIp), "1234567890123456789");
    EXPECT_TRUE(m.init.familySrvIpCut);

    // A cut never leaves half of a surrogate pair: a character beyond the plane, whose two
    // units are the 60th and 61st, goes whole.
    f.nickName = std::u16string(59, u'名') + u"\U0001F600";
    const HallMessage pair = Parse(BuildHallInit(f));
    ASSERT_EQ(pair.kind, HallMessageKind::kInit);
    // Cutting at 60 units would keep the 59 characters plus the first half of the pair, so the
    // parser steps back one more unit.
    EXPECT_EQ(std::u16string(pair.init.nickName), std::u16string(59, u'名'));
    EXPECT_TRUE(pair.init.nickNameCut);

    // 60 units and 19 bytes fit with their terminators and are kept whole.
    f.nickName = std::u16string(60, u'a');
    f.familySrvIp = "255.255.255.255.255";
    const HallMessage whole = Parse(BuildHallInit(f));
    EXPECT_EQ(std::u16string(whole.init.nickName).size(), 60u);
    EXPECT_FALSE(whole.init.nickNameCut);
    EXPECT_EQ(std::string(whole.init.familySrvIp), "255.255.255.255.255");
    EXPECT_FALSE(whole.init.familySrvIpCut);

    const std::string title(512, 't'), url = "https://" + std::string(504, 'u');
    const HallMessage web = Parse(BuildHallWeb(1, title + "overflow", url + "overflow"));
    ASSERT_EQ(web.kind, HallMessageKind::kWeb);
    EXPECT_EQ(web.web.title, title);
    EXPECT_EQ(web.web.url, url);
}

// The main id and sub id together choose the record; only then does its size count. An unknown
// pair is kOther whatever its length, while a known pair with a body one byte short or long is
// kBadSize.
TEST(HallMessages, SizesAndIdsDecideTheKind) {
    const Bytes init = BuildHallInit({});
    const Bytes show = BuildHallShow(1, 40, 30);
    const Bytes web = BuildHallWeb(1, u8"标题", "https://example.test/");
    struct Case { const char* what; Bytes bytes; HallMessageKind kind; };
    // Head and buffer agree after this, so only the record's own length is wrong.
    auto resized = [](Bytes b, size_t body) {  // the head's size follows the body
        b.resize(24 + body);
        const uint32_t size = uint32_t(b.size());
        std::memcpy(b.data(), &size, 4);
        return b;
    };
    // Changes the claimed size alone, so that the head disagrees with the bytes really handed
    // over. With a 161-byte body the buffer holds 185 bytes while the head says 186.
    auto lying = [](Bytes b, uint32_t size) { std::memcpy(b.data(), &size, 4); return b; };
    // The exact body sizes are 162 for init, 9 for show and 1033 for web; the neighbours on both
    // sides are tried for each.
    const Case cases[] = {
        {"init", init, HallMessageKind::kInit},
        {"init 161", resized(init, 161), HallMessageKind::kBadSize},
        {"init 163", resized(init, 163), HallMessageKind::kBadSize},
        {"init claims more than lent", lying(resized(init, 161), 186), HallMessageKind::kBadSize},
        {"init claims under a head", lying(init, 10), HallMessageKind::kBadSize},
        {"show", show, HallMessageKind::kShow},
        {"show 8", resized(show, 8), HallMessageKind::kBadSize},
        {"show 10", resized(show, 10), HallMessageKind::kBadSize},
        {"web", web, HallMessageKind::kWeb},
        {"web 1032", resized(web, 1032), HallMessageKind::kBadSize},
        {"web 1034", resized(web, 1034), HallMessageKind::kBadSize},
        {"heartbeat", BuildParentHeartbeat(), HallMessageKind::kOther},
        {"web sub on the other main id", BuildRawMessage(1057, kParentMainId, 6, Bytes(1033)),
         HallMessageKind::kOther},
        {"init sub on the web main id", BuildRawMessage(186, kParentWebMainId, 2, Bytes(162)),
         HallMessageKind::kOther},
        {"server heartbeat", BuildRawMessage(24, 1, 1, {}), HallMessageKind::kOther},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes).kind, c.kind) << c.what;

    const HallMessage bad = Parse(resized(init, 161));
    // A refused message still reports its size and ids: 24 + 161 = 185.
    EXPECT_EQ(bad.messageSize, 185u);  // what the caller logs
    EXPECT_EQ(bad.subId, 2u);

    // Fewer bytes than a head: nothing read, no ids.
    const HallMessage none = ParseHallMessage(init.data(), 23);
    EXPECT_EQ(none.kind, HallMessageKind::kOther);
    EXPECT_EQ(none.mainId, 0u);
    // A plausible length does not make a null pointer readable; the result is the same as for too
    // few bytes.
    EXPECT_EQ(ParseHallMessage(nullptr, 186).kind, HallMessageKind::kOther);
}

TEST(HallMessages, ShowAndWebFields) {
    const HallMessage show = Parse(BuildHallShow(kShowCmdShow, -40, 30));
    ASSERT_EQ(show.kind, HallMessageKind::kShow);
    EXPECT_EQ(show.show.command, kShowCmdShow);
    EXPECT_EQ(show.show.x, -40);
    EXPECT_EQ(show.show.y, 30);
    const Bytes raw = BuildHallShow(7, 1, 2);
    // 24 bytes of head, one command byte and two 4-byte coordinates. Padding after the command
    // would make it longer.
    EXPECT_EQ(raw.size(), 33u);
    EXPECT_EQ(raw[24], 7);
    EXPECT_EQ(raw[25], 1);  // x right behind the command byte: packed

    const Bytes webBytes = BuildHallWeb(1, u8"家族活动", "HTTPS://example.test/a?b=1");
    EXPECT_EQ(webBytes.size(), 1057u);
    EXPECT_EQ(LE32(webBytes, 4), 0xFFFF0003u);
    EXPECT_EQ(LE32(webBytes, 8), 6u);
    const HallMessage web = Parse(webBytes);
    ASSERT_EQ(web.kind, HallMessageKind::kWeb);
    EXPECT_EQ(web.web.command, 1);
    EXPECT_EQ(web.web.title, u8"家族活动");
    EXPECT_EQ(web.web.url, "HTTPS://example.test/a?b=1");
    // The scheme comes back in lower case while the address above keeps the case it was sent in.
    EXPECT_EQ(web.web.scheme, "https");
    EXPECT_TRUE(web.web.httpAddress);
    EXPECT_EQ(Parse(BuildHallWeb(0, "t", "https://x/")).web.command, 0);
}

// A scheme starts with a letter and ends at the first colon; without one the result is empty. It
// is compared whole and in lower case, so a drive path such as "c:\\..." reads as scheme "c" and
// is turned down like any other that is not http or https.
TEST(WebAddresses, OnlyHttpAndHttpsPass) {
    struct Case { const char* url; const char* scheme; bool http; };
    const Case cases[] = {
        {"http://example.test/", "http", true},
        {"https://example.test/", "https", true},
        {"hTtPs://example.test/", "https", true},
        {"javascript:alert(1)", "javascript", false},
        {"JavaScript:alert(1)", "javascript", false},
        {"file:///c:/windows/win.ini", "file", false},
        {"ms-settings:", "ms-settings", false},
        {"c:\\windows\\notepad.exe", "c", false},
        {" http://example.test/", "", false},   // no blank before a scheme
        {"http//example.test/", "", false},
        {"1http://example.test/", "", false},
        {"://x", "", false},
        {"", "", false},
        {"https", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebAddressScheme(c.url), c.scheme) << c.url;
        EXPECT_EQ(IsHttpWebAddress(c.url), c.http) << c.url;
    }
}

TEST(ToTheHall, NoticesCarryZeroHandleAndReserved) {
    const Bytes hb = BuildParentHeartbeat();
    // Size 24, main id 0xFFFF0002 and sub id 1, each low byte first, then twelve zero bytes.
    const Bytes expect = {24, 0, 0, 0, 0x02, 0, 0xFF, 0xFF, 1, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(hb, expect);
    const Bytes notice = BuildParentNotice(kParentSubChatNotice);
    EXPECT_EQ(notice.size(), 24u);
    EXPECT_EQ(LE32(notice, 8), 4u);
    const Bytes family = BuildParentHasFamily(1);
    // The head plus a single flag byte, which is why back() reads the flag below.
    ASSERT_EQ(family.size(), 25u);
    EXPECT_EQ(LE32(family, 0), 25u);
    EXPECT_EQ(LE32(family, 8), 5u);
    // The OR of the three words is zero only if each of them is.
    EXPECT_EQ(LE32(family, 12) | LE32(family, 16) | LE32(family, 20), 0u);
    EXPECT_EQ(family.back(), 1);
}

// Bytes that form no valid character each become one U+FFFD, so the count of replacements equals
// the count of bad bytes and decoding never fails outright.
TEST(Utf8ToUtf16, CharactersSurrogatesAndBrokenBytes) {
    EXPECT_EQ(Utf8ToUtf16("abc"), u"abc");
    EXPECT_EQ(Utf8ToUtf16(u8"家族"), std::u16string({0x5BB6, 0x65CF}));
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string({0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("a\xE5\xAE"), std::u16string({u'a', 0xFFFD, 0xFFFD}));  // cut short
    // Decoded loosely these two bytes would be 0x2F, a slash, which has a one-byte form; the
    // longer form is refused.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string({0xFFFD, 0xFFFD}));          // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), std::u16string({0xFFFD, 0xFFFD, 0xFFFD}));  // a surrogate
}
