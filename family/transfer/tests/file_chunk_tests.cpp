// The chunk wire and the chat window's receive rule for sub 24, natively and under Wine.
#include <gtest/gtest.h>

#include <cstring>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyValidator.h"
#include "family/transfer/FileChunk.h"

namespace {

// Builds a complete message: a 24-byte message head, a 21-byte chunk head and n data bytes, so an
// honest size is n + 45. A sizeDelta other than 0 alters only the size field in the first four
// bytes. The buffer keeps its real length, which lets a case claim a size that disagrees with n.
std::vector<uint8_t> ChunkMessage(uint32_t sender, uint32_t to, uint8_t kind, uint64_t id, uint8_t cont, uint8_t last,
                                  size_t n, int sizeDelta = 0) {
    std::vector<uint8_t> data(n, 0x5C);
    std::vector<uint8_t> body = BuildFileChunkBody(sender, to, kind, id, cont, last, data.data(), n);
    std::vector<uint8_t> m = MakeFamilyMessage(FAMILY_SUB_FILE, body);
    const uint32_t size = uint32_t(int64_t(m.size()) + sizeDelta);
    std::memcpy(m.data(), &size, 4);
    return m;
}

TEST(FileChunkWire, HeadIsPackedLittleEndian) {
    const uint8_t bytes[3] = {1, 2, 3};
    const std::vector<uint8_t> b = BuildFileChunkBody(0x11223344, 0x55667788, 1, 0x0102030405060708ULL, 0, 1, bytes, 3);
    // Sender and receiver take four bytes each, then come kind, the eight id bytes, continuation,
    // last and a two-byte length: 21 bytes before the data.
    const std::vector<uint8_t> want = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 1, 8, 7, 6, 5, 4, 3, 2, 1,
                                       0, 1, 3, 0, 1, 2, 3};
    EXPECT_EQ(b, want);
    // A full chunk gives 24 + 21 + 1,799 = 1,844. The 402 below is what remains of a 4,000-byte
    // file after two full chunks.
    EXPECT_EQ(ChunkMessage(1, 2, 1, 3, 0, 0, 1799).size(), 1844u);
    EXPECT_EQ(ChunkMessage(1, 2, 1, 3, 0, 1, 402).size(), 447u);
}

// The receive rule of the chat window, as a table: signed-in user 7, family chunks kind 1.
TEST(FileChunkRoute, Table) {
    // The expected chat is 0 for the family and the sender's id for a private chunk. Rows that are
    // refused never have it compared.
    struct Case {
        const char* what;
        uint32_t sender, to;
        uint8_t kind;
        int sizeDelta;
        bool taken;
        int chat;
    } cases[] = {
        {"family chunk of another member", 9, 300, 1, 0, true, 0},
        {"own family chunk comes back", 7, 300, 1, 0, false, 0},
        {"private chunk for the signed-in user", 9, 7, 0, 0, true, 9},
        {"private chunk for somebody else", 9, 8, 0, 0, false, 0},
        {"own private chunk to another", 7, 9, 0, 0, false, 0},
        {"size one byte over n + 45", 9, 300, 1, 1, false, 0},
        {"size one byte under n + 45", 9, 300, 1, -1, false, 0},
        {"any kind byte other than 0 is the family", 9, 300, 2, 0, true, 0},
    };
    for (const Case& c : cases) {
        // The id is 2^32 + 5, so its halves differ (low 5, high 1) and a swapped or truncated id
        // would show.
        std::vector<uint8_t> m = ChunkMessage(c.sender, c.to, c.kind, 0x100000005ULL, 0, 1, 10, c.sizeDelta);
        NetMessageHead h;
        std::memcpy(&h, m.data(), sizeof h);
        FileChunkRoute r;
        EXPECT_EQ(RouteFileChunk(h, m.data() + 24, 7, r), c.taken) << c.what;
        if (!c.taken) continue;
        EXPECT_EQ(r.chatId, c.chat) << c.what;
        EXPECT_EQ(r.senderId, c.sender);
        EXPECT_EQ(r.idLow, 5u);
        EXPECT_EQ(r.idHigh, 1u);
        EXPECT_EQ(r.length, 10u);
        EXPECT_EQ(r.last, 1);
        // The route points into the message buffer and holds no copy, so the buffer must outlive
        // it.
        EXPECT_EQ(r.data, m.data() + 24 + 21);
    }
    // A head alone, shorter than a chunk head, is no chunk.
    NetMessageHead h = {30, FAMILY_MAIN_ID, FAMILY_SUB_FILE, 0, 0, 0};
    // The size 30 is 24 + 6 and agrees with these six bytes; reading a full 21-byte chunk head
    // would run past the array.
    const uint8_t six[6] = {};
    FileChunkRoute r;
    EXPECT_FALSE(RouteFileChunk(h, six, 7, r));
}

TEST(FileChunkRoute, AgreesWithTheValidator) {
    // The n above 1,799 with a matching size passes both: the receive manager drops it.
    std::vector<uint8_t> body(21 + 1800, 0);
    FamilyFileChunkHead head{};
    // The receiver stays 0, which kind 1 makes harmless: a family chunk is not matched against the
    // signed-in user.
    head.uSenderID = 9;
    head.bKind = 1;
    head.uLength = 1800;
    std::memcpy(body.data(), &head, sizeof head);
    std::vector<uint8_t> m = MakeFamilyMessage(FAMILY_SUB_FILE, body);
    NetMessageHead h;
    std::memcpy(&h, m.data(), sizeof h);
    FileChunkRoute r;
    EXPECT_TRUE(IsFamilyMessageValid(h, m.data() + 24));
    EXPECT_TRUE(RouteFileChunk(h, m.data() + 24, 7, r));
    EXPECT_EQ(r.length, 1800u);
}

TEST(ReceiveFileName, PlainNamesOnly) {
    // Near misses that must pass: a reserved device word followed by another character, and COM
    // with 0, are ordinary names.
    const std::u16string good[] = {u"a.jpg", u"ZqIM_5.jpg", u"图片.jpg", u"\u8868.jpg", u"con1.jpg", u"COM0.jpg"};
    for (const auto& n : good) EXPECT_TRUE(IsPlainReceiveFileName(n));
    // Reserved device names are refused in either case, with an extension or with a space before
    // the dot. Win32 normally strips a trailing dot or space, so such a name would open a
    // different file. A colon can select a drive or a stream.
    const std::u16string bad[] = {u"", u".", u"..", u"..\\a.jpg", u"a..b", u"sub\\a.jpg", u"sub/a.jpg", u"C:a.jpg",
                                  u"C:\\x\\a.jpg", u"\\\\host\\a.jpg", u"a.jpg:stream", u"nul", u"NUL.jpg",
                                  u"com1.jpg", u"Lpt9", u"con .jpg", u"a.jpg.", u"a.jpg ", u"a*b", u"a\x01"};
    for (const auto& n : bad) EXPECT_FALSE(IsPlainReceiveFileName(n));
}

}  // namespace
