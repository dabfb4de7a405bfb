// The family wire: the bodies the client builds, the validator's table at each limit, and the
// readers and receive rules that run behind it.
#include <gtest/gtest.h>

#include <cstring>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyValidator.h"
#include "family/protocol/tests/FamilyTestBytes.h"

using namespace familytest;

namespace {

// A message of `sub` with `body`; `size` replaces uMessageSize when given (never above the
// bytes there are, so a wrong validator overreads and the sanitizer sees it).
bool Valid(uint32_t sub, const Bytes& body, uint32_t main = FAMILY_MAIN_ID, int64_t size = -1) {
    NetMessageHead head{uint32_t(24 + body.size()), main, sub, 0, 0, 0};
    if (size >= 0) head.uMessageSize = uint32_t(size);
    // An exact heap copy, so reading one byte past the body is caught.
    std::unique_ptr<uint8_t[]> copy(body.empty() ? nullptr : new uint8_t[body.size()]);
    if (!body.empty()) std::memcpy(copy.get(), body.data(), body.size());
    return IsFamilyMessageValid(head, copy.get());
}

Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes ListBody(uint32_t count, size_t records, size_t recordSize) {
    Bytes b;
    b << 0u << count;
    b.resize(b.size() + records * recordSize, 0x41);
    return b;
}

Bytes ChatBody(uint32_t length, const Bytes& text) {
    Bytes b;
    b << 1u << 2u << 1u << length;
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes ChunkBody(uint16_t length, size_t data) {
    Bytes b;
    b << 1u << 2u << Byte{1} << 3u << 4u << Byte{0} << Byte{1} << Byte{uint8_t(length)}
      << Byte{uint8_t(length >> 8)};
    b.resize(b.size() + data, 0x55);
    return b;
}

// n with 41 n = 1 modulo 2^32: a 32-bit product makes this count's size 33.
constexpr uint32_t InverseOf41() {
    uint32_t x = 41;   // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 5; ++i) x *= 2 - 41 * x;
    return x;
}
static_assert(uint32_t(41u * InverseOf41()) == 1u, "inverse");

}  // namespace

TEST(FamilyValidator, BodiesWithAMinimumPassAtItAndFailOneByteUnder) {
    struct Row { uint32_t main, sub; size_t min; };
    const Row rows[] = {
        {FAMILY_MAIN_ID, 7, 40},  {FAMILY_MAIN_ID, 8, 12},  {FAMILY_MAIN_ID, 10, 16},
        {FAMILY_MAIN_ID, 11, 4},  {FAMILY_MAIN_ID, 15, 264}, {FAMILY_MAIN_ID, 16, 264},
        {FAMILY_MAIN_ID, 17, 4},  {FAMILY_MAIN_ID, 21, 8},  {FAMILY_MAIN_ID, 23, 8},
        {FAMILY_MAIN_ID, 25, 5},  {FAMILY_MAIN_ID, 26, 32}, {FAMILY_MAIN_ID, 27, 9},
        {FAMILY_MAIN_ID, 28, 9},  {VIP_MAIN_ID, 1, 36},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "main " << r.main << " sub " << r.sub);
        EXPECT_TRUE(Valid(r.sub, Zeros(r.min), r.main));
        EXPECT_TRUE(Valid(r.sub, Zeros(r.min + 7), r.main));
        EXPECT_FALSE(Valid(r.sub, Zeros(r.min - 1), r.main));
        EXPECT_FALSE(Valid(r.sub, Zeros(0), r.main));
    }
}

TEST(FamilyValidator, ExactBodiesPassOnlyAtTheirSize) {
    for (auto [sub, size] : {std::pair<uint32_t, size_t>{4, 332}, {6, 36}}) {
        SCOPED_TRACE(sub);
        EXPECT_TRUE(Valid(sub, Zeros(size)));
        EXPECT_FALSE(Valid(sub, Zeros(size - 1)));
        EXPECT_FALSE(Valid(sub, Zeros(size + 1)));
    }
}

TEST(FamilyValidator, CodeOnlyAndUnknownMessagesPassAndAHeadShorterThan24Fails) {
    for (uint32_t sub : {5u, 12u, 14u, 13u, 18u, 19u, 22u, 29u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(Valid(sub, Zeros(0))) << sub;
    }
    EXPECT_TRUE(Valid(2, Zeros(0), IGNORED_MAIN_ID));   // main 300 has no rule
    EXPECT_TRUE(Valid(7, Zeros(0), VIP_MAIN_ID));       // nor other VIP assistants
    EXPECT_FALSE(Valid(12, Zeros(0), FAMILY_MAIN_ID, 23));
    EXPECT_FALSE(Valid(1, Zeros(0), VIP_MAIN_ID, 0));
}

TEST(FamilyValidator, ListsNeedTheirHeadThenExactlyTheCountedRecords) {
    struct Case { uint32_t sub; size_t record; };
    for (const Case c : {Case{2, 332}, Case{3, 41}}) {
        SCOPED_TRACE(c.sub);
        EXPECT_FALSE(Valid(c.sub, Zeros(7)));                           // no room for the count
        EXPECT_TRUE(Valid(c.sub, ListBody(0, 0, c.record)));             // size 32
        EXPECT_TRUE(Valid(c.sub, ListBody(1, 1, c.record)));
        EXPECT_TRUE(Valid(c.sub, ListBody(3, 3, c.record)));
        EXPECT_FALSE(Valid(c.sub, ListBody(1, 0, c.record)));
        EXPECT_FALSE(Valid(c.sub, ListBody(0, 1, c.record)));
        Bytes oneShort = ListBody(1, 1, c.record);
        oneShort.pop_back();
        EXPECT_FALSE(Valid(c.sub, oneShort));
        Bytes oneOver = ListBody(1, 1, c.record);
        oneOver.push_back(0);
        EXPECT_FALSE(Valid(c.sub, oneOver));
    }
    // 332 x 0x40000000 is 0 in 32 bits: the count must not pass as an empty list.
    EXPECT_FALSE(Valid(2, ListBody(0x40000000u, 0, 332)));
    // 41 n wraps to 1: 32 + 1 = 33 would match a 9-byte body in 32 bits.
    Bytes wrapped = ListBody(InverseOf41(), 0, 41);
    wrapped.push_back(0);
    EXPECT_FALSE(Valid(3, wrapped));
}

TEST(FamilyValidator, ChatTextsNeedALengthInRangeTheExactSizeAndAFinalZero) {
    for (uint32_t sub : {9u, 20u}) {
        SCOPED_TRACE(sub);
        EXPECT_FALSE(Valid(sub, Zeros(15)));
        EXPECT_FALSE(Valid(sub, ChatBody(0, {})));                          // L = 0
        EXPECT_TRUE(Valid(sub, ChatBody(1, {0})));
        EXPECT_TRUE(Valid(sub, ChatBody(6, {'h', 'e', 'l', 'l', 'o', 0})));
        EXPECT_FALSE(Valid(sub, ChatBody(5, {'h', 'e', 'l', 'l', 'o'})));  // unterminated
        EXPECT_FALSE(Valid(sub, ChatBody(5, {'h', 'e', 'l', 0, 0, 0})));    // size 40 + L + 1
        EXPECT_FALSE(Valid(sub, ChatBody(6, {'h', 'e', 'l', 0, 0})));       // size 40 + L - 1
        EXPECT_TRUE(Valid(sub, ChatBody(1599, Zeros(1599))));
        EXPECT_FALSE(Valid(sub, ChatBody(1600, Zeros(1600))));
        // 40 + 0xFFFFFFF8 is 32 in 32 bits.
        EXPECT_FALSE(Valid(sub, ChatBody(0xFFFFFFF8u, Zeros(0))));
        EXPECT_FALSE(Valid(sub, ChatBody(0xFFFFFFF8u, Zeros(8))));
    }
}

TEST(FamilyValidator, FileChunksNeedTheirHeadAndExactlyTheirData) {
    EXPECT_FALSE(Valid(24, Zeros(20)));
    EXPECT_TRUE(Valid(24, ChunkBody(0, 0)));
    EXPECT_TRUE(Valid(24, ChunkBody(1799, 1799)));
    EXPECT_FALSE(Valid(24, ChunkBody(3, 2)));
    EXPECT_FALSE(Valid(24, ChunkBody(3, 4)));
    EXPECT_FALSE(Valid(24, ChunkBody(0xFFFF, 0)));
}

TEST(FamilyValidator, DropLinesNameTheSubAndSizeAndTheListKeepsItsOwn) {
    NetMessageHead list{33, FAMILY_MAIN_ID, 2, 0, 0, 0};
    EXPECT_EQ(FamilyDropLogLine(list), "zqFamilyMain::OnGroupListRes  size err");
    NetMessageHead apply{59, FAMILY_MAIN_ID, 6, 0, 0, 0};
    const std::string line = FamilyDropLogLine(apply);
    EXPECT_NE(line.find("sub:6"), std::string::npos) << line;
    EXPECT_NE(line.find("size:59"), std::string::npos) << line;
}

TEST(FamilyBuilders, BodiesAreByteExact) {
    Bytes listReq, create, join, answer, cond, kick, exitReq, login, notice, info, autoAgree;
    listReq << 7u << 100u << 9u;
    create << 100u << Text{"Dragon", 32};
    join << 100u << 200u << 7u;
    answer << 200u << 100u << 3u << Text{"Bob", 24} << 1u;
    cond << 100u;
    kick << 200u << 200u << 7u << 100u;
    exitReq << 100u << 7u;
    login << 100u;
    notice << 200u << 7u << Text{"sig", 128} << Text{"hello all", 128};
    info << 100u << 5u << Text{"Ann", 24};
    autoAgree << 7u << 200u << Byte{1};
    struct Case { const char* name; FamilyBytes built; Bytes expected; };
    const Case cases[] = {
        {"1 list", BuildListRequest(7, 100, 9), listReq},
        {"4 create", BuildCreateRequest(100, "Dragon"), create},
        {"5 join", BuildJoinRequest(100, 200, 7), join},
        {"7 answer", BuildJoinAnswer(200, 100, 3, "Bob", true), answer},
        {"8 conditions", BuildCreateCondRequest(100), cond},
        {"10 kick", BuildKickRequest(200, 200, 7, 100), kick},
        {"11 exit", BuildExitRequest(100, 7), exitReq},
        {"12 login", BuildLoginRequest(100), login},
        {"15 notice", BuildSetNotice(200, 7, "sig", "hello all"), notice},
        {"26 member info", BuildMemberInfo(100, 5, "Ann"), info},
        {"27 auto-agree", BuildSetAutoAgree(7, 200, true), autoAgree},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
    EXPECT_EQ(BuildJoinAnswer(1, 2, 0, "x", false)[36], 0);
}

TEST(FamilyBuilders, TextFieldsKeepTheirTerminatorAndCutAtACharacterBoundary) {
    // 40 ASCII bytes: the 32-byte name keeps 31 and its zero.
    const FamilyBytes longName = BuildCreateRequest(1, std::string(40, 'a'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&longName[4])), std::string(31, 'a'));
    // 30 ASCII bytes and a three-byte character: it does not fit whole and is left out.
    const FamilyBytes cut = BuildCreateRequest(1, std::string(30, 'a') + u8"龙");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cut[4])), std::string(30, 'a'));
    // The 24-byte names keep 23 bytes: 7 three-byte characters (21) fit, an eighth does not.
    const FamilyBytes info = BuildMemberInfo(1, 0, u8"一二三四五六七八");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[8])), std::string(u8"一二三四五六七"));
}

TEST(FamilyReaders, ListsAreCopiedRecordByRecord) {
    FamilyGroupRecord a{}, b{};
    a.uGroupID = 7;
    std::strcpy(a.szGroupName, "A");
    b.uGroupID = 8;
    b.szNotice[127] = 'x';
    Bytes body;
    body << 0u << 2u;
    body.insert(body.end(), reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + 332);
    body.insert(body.end(), reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + 332);
    const NetMessageHead head{uint32_t(24 + body.size()), FAMILY_MAIN_ID, 2, 0, 0, 0};
    ASSERT_TRUE(IsFamilyMessageValid(head, body.data()));
    const auto groups = ReadGroupList(head, body.data());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::memcmp(&groups[0], &a, 332), 0);
    EXPECT_EQ(std::memcmp(&groups[1], &b, 332), 0);
}

TEST(FamilyReaders, ChatTextsAndChunksAreCopiedWithTheirFields) {
    const Bytes chat = ChatBody(6, {'h', 'i', 0, 'x', 'y', 0});
    const NetMessageHead chatHead{uint32_t(24 + chat.size()), FAMILY_MAIN_ID, 9, 0, 0, 0};
    FamilyChatMessage m;
    ASSERT_TRUE(ReadChatMessage(chatHead, chat.data(), m));
    EXPECT_EQ(uint32_t(m.head.uSenderID), 1u);
    EXPECT_EQ(uint32_t(m.head.uReceiverID), 2u);
    EXPECT_EQ(m.text, "hi");   // up to the first zero

    const Bytes chunk = ChunkBody(3, 3);
    const NetMessageHead chunkHead{uint32_t(24 + chunk.size()), FAMILY_MAIN_ID, 24, 0, 0, 0};
    FamilyFileChunk c;
    ASSERT_TRUE(ReadFileChunk(chunkHead, chunk.data(), c));
    EXPECT_EQ(uint32_t(c.head.uIdLow), 3u);
    EXPECT_EQ(uint32_t(c.head.uIdHigh), 4u);
    EXPECT_EQ(int(c.head.bLast), 1);
    EXPECT_EQ(c.data, Bytes(3, 0x55));
}

TEST(FamilyReaders, ReceiveRulesOfChatsAndChunks) {
    const uint32_t own = 100;
    struct Case { uint32_t sender, receiver; bool group; int64_t chat; };
    const Case cases[] = {
        {200, 7, true, 0},       // family chat from another member
        {own, 7, true, -1},      // our own family text echoed back
        {200, own, false, 200},  // private text to us: the sender's chat
        {200, 300, false, -1},   // private text for somebody else
        {own, own, false, own},  // a private text to oneself is one's own chat
    };
    for (const Case& c : cases) {
        const FamilyChatHead chat{c.sender, c.receiver, c.group ? 1u : 0u, 1};
        EXPECT_EQ(ChatTargetOf(chat, own), c.chat) << c.sender << " " << c.receiver;
        FamilyFileChunkHead chunk{};
        chunk.uSenderID = c.sender;
        chunk.uTo = c.receiver;
        chunk.bKind = c.group ? 1 : 0;
        EXPECT_EQ(FileChunkTargetOf(chunk, own), c.chat) << c.sender << " " << c.receiver;
    }
}
