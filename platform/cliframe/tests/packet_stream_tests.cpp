// Stream reassembly and validation of received server messages, independent of how TCP cuts
// the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mainlogic/PacketCipher.h"
#include "platform/cliframe/PacketStream.h"
#include "testing/peers/tcp/TcpTestServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Neighbouring bytes differ by 3 modulo 256 (seed 1 gives 1, 4, 7), so a byte lost or doubled at a
// cut shows up in the comparison.
Bytes Body(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 3);
    return b;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Copies the host's byte order, which is little-endian on Windows. `b` must already hold at + 4
// bytes, since nothing grows here.
void PutLE32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Feeds `stream` in pieces of `piece` bytes and collects what comes out.
std::vector<Bytes> Feed(const Bytes& stream, size_t piece, const std::string& key,
                        CPacketStream::Result* last = nullptr) {
    CPacketStream s;
    std::vector<Bytes> out;
    CPacketStream::Result r = CPacketStream::kNeedMore;
    // `piece` must not be 0, or `at` would never advance. Draining after each piece means one
    // Append may yield several messages, and the result left for `last` is kNeedMore or
    // kMalformed, never kMessage.
    for (size_t at = 0; at < stream.size() && r != CPacketStream::kMalformed; at += piece) {
        s.Append(stream.data() + at, std::min(piece, stream.size() - at));
        Bytes m;
        while ((r = s.Next(key, m)) == CPacketStream::kMessage) out.push_back(m);
    }
    if (last) *last = r;
    return out;
}

const std::string kKey = "enSeriText";

}  // namespace

// Pieces of 1, 3 and 7 bytes split the size fields and heads, 24 is exactly one plain head, and
// the full length delivers all four messages from a single Append. Message b is a head without a
// body, the smallest size allowed.
TEST(PacketStream, CutsPlainAndCipherMessagesWhateverTheChunking) {
    const Bytes a = MakePlainMessage(0xFFFF0002, 2, Body(162, 1));
    const Bytes b = MakePlainMessage(1, 1, {});
    const Bytes c = MakePlainMessage(0x1000030, 7, Body(40000, 9));   // far above a send buffer
    const Bytes d = MakePlainMessage(113, 3, Body(5, 4));
    const Bytes stream = Concat({a, MakeCipherMessage(b, kKey), MakeCipherMessage(c, kKey, 77), d});
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(24), size_t(4096), stream.size()}) {
        SCOPED_TRACE(piece);
        CPacketStream::Result last;
        const auto got = Feed(stream, piece, kKey, &last);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_EQ(got[2], c);
        EXPECT_EQ(got[3], d);
        EXPECT_EQ(last, CPacketStream::kNeedMore);
    }
}

// The 24-byte head brings the plain message to 8,388,608 bytes, which is both the cap and a whole
// number of 8-byte blocks, so the framed copy needs no filler. The limit checks refuse only what
// is above the cap.
TEST(PacketStream, LargestMessagesAtTheCapPass) {
    const Bytes plain = MakePlainMessage(5, 5, Body(CPacketStream::kMaxMessageSize - 24, 2));
    const Bytes framed = MakeCipherMessage(plain, kKey);   // L is exactly the cap
    const auto got = Feed(Concat({plain, framed}), 1000, kKey);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], plain);
    EXPECT_EQ(got[1], plain);
}

TEST(PacketStream, MalformedSizesStopTheStream) {
    const Bytes good = MakePlainMessage(1, 1, {});
    auto plainWithSize = [](uint32_t size) {
        Bytes m = MakePlainMessage(9, 9, Body(40, 1));
        PutLE32(m, 0, size);
        return m;
    };
    // The marker stays in place, so Next takes the cipher path and the length at offset 4 alone
    // decides the outcome.
    auto frameWithLength = [&](uint32_t length) {
        Bytes f = MakeCipherMessage(good, kKey);
        PutLE32(f, 4, length);
        f.resize(16 + 64, 0);
        return f;
    };
    // The size is written before enciphering, so the frame's own length is valid and the fault
    // shows only after deciphering: 23 is less than a head, and 41 does not fit into 40 bytes.
    auto frameHoldingSize = [&](uint32_t size, size_t cipherBytes) {
        Bytes plain = Body(cipherBytes, 5);
        PutLE32(plain, 0, size);
        return MakeCipherMessage(plain, kKey);
    };
    struct Case { const char* what; Bytes bad; };
    const Case cases[] = {
        {"plain size 0", plainWithSize(0)},
        {"plain size 23", plainWithSize(23)},
        {"plain size above the cap", plainWithSize(CPacketStream::kMaxMessageSize + 1)},
        {"plain size near 4 GiB", plainWithSize(0xFFFFFFFE)},
        {"cipher length 0", frameWithLength(0)},
        {"cipher length not whole blocks", frameWithLength(28)},
        {"cipher length above the cap", frameWithLength(CPacketStream::kMaxMessageSize + 8)},
        {"deciphered size below a head", frameHoldingSize(23, 32)},
        {"deciphered size beyond its frame", frameHoldingSize(41, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPacketStream::Result last;
        const auto got = Feed(Concat({good, c.bad, good}), 5, kKey, &last);
        ASSERT_EQ(got.size(), 1u) << "only the message before the fault";
        // A bad size that was merely waited for would end in kNeedMore, so this tells refusal from
        // waiting.
        EXPECT_EQ(last, CPacketStream::kMalformed);
    }
}

TEST(PacketStream, FaultIsSeenFromTheHeadAloneAndSticks) {
    // A size that can never be valid is refused at once, not after waiting for its body.
    CPacketStream s;
    // Read as a cipher head, the second field is a length of 12, which is not a multiple of 8. The
    // eight bytes stop before the salt, so the verdict cannot depend on the rest of the head.
    const uint8_t head[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0, 0, 0};
    s.Append(head, sizeof head);
    Bytes m;
    const char* reason = nullptr;
    EXPECT_EQ(s.Next(kKey, m, &reason), CPacketStream::kMalformed);
    ASSERT_NE(reason, nullptr);
    const Bytes good = MakePlainMessage(1, 1, {});
    // Append drops what comes after a fault, so even a valid message cannot revive the stream and
    // Buffered stays 0.
    s.Append(good.data(), good.size());
    EXPECT_EQ(s.Next(kKey, m), CPacketStream::kMalformed);
    EXPECT_EQ(s.Buffered(), 0u);
}

TEST(PacketStream, FramesNeedTheSameKeyText) {
    // Deciphered with another key text the frame no longer carries a believable size.
    const Bytes framed = MakeCipherMessage(MakePlainMessage(7, 7, Body(30, 3)), "right key");
    // No check compares keys; only the deciphered size gives a mismatch away. The 54-byte message
    // fills 56 cipher bytes, so just the sizes 24 to 56 would pass, 33 out of 2^32 values.
    CPacketStream::Result last;
    EXPECT_TRUE(Feed(framed, 64, "wrong key", &last).empty());
    EXPECT_EQ(last, CPacketStream::kMalformed);
}

TEST(PacketStream, WhatTheEncoderBuildsComesBackWhole) {
    // Random messages up to the sender's limit, framed by the main module's encoder, arrive
    // through the socket service's decoder unchanged, however the stream is cut.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::string key(rng() % 30, '\0');
        // Key characters run from 0x21 to 0x7E, so no NUL falls inside a key, and key lengths run
        // from 0 to 29.
        for (char& ch : key) ch = static_cast<char>(0x21 + rng() % 94);
        std::vector<Bytes> sent;
        Bytes stream;
        for (int i = 0; i < 15; ++i) {
            // The + 1 makes the limit itself reachable: with its head, a message has from 24 to
            // kMaxCipherPlaintext bytes.
            const size_t body = rng() % (kMaxCipherPlaintext - 24 + 1);
            sent.push_back(MakePlainMessage(rng(), rng(), Body(body, uint8_t(rng()))));
            uint8_t frame[kMaxCipherFrameSize] = {};
            size_t length = 0;
            ASSERT_TRUE(BuildCipherFrame(sent.back().data(), sent.back().size(), key.data(), key.size(),
                                         frame, sizeof frame, &length));
            // `length` counts the cipher bytes alone, so the head is added to copy the whole frame
            // and leave out the unused end of the array.
            stream.insert(stream.end(), frame, frame + kCipherFrameHeadSize + length);
        }
        // The 1 + keeps the piece size from being 0, on which Feed would loop forever.
        const auto got = Feed(stream, 1 + rng() % 3000, key);
        ASSERT_EQ(got, sent) << "round " << round;
    }
}
