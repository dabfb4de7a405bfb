// The packet cipher: DES against published answers, the frame format, the key rule, the salt,
// and that whatever the encoder builds the decoder's steps give back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mainlogic/Des.h"
#include "mainlogic/PacketCipher.h"
#include "mainlogic/PacketKeySettings.h"

namespace {

// Digits are taken in pairs, so "4E6F" gives the bytes 0x4E and 0x6F. The loop also tests the
// second digit of a pair, which means a leftover single digit at the end is dropped and not read
// past.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(text + i, 2), nullptr, 16)));
    }
    return out;
}

uint32_t LE32(const uint8_t* p) {
    // Putting the value together byte by byte, lowest first, gives the same number on any host and
    // needs no alignment of p.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A NetMessageHead (size, main, assistant, handle, 0, 0) and a patterned body.
std::vector<uint8_t> Message(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> m(size);
    // The sum is cut to its low eight bits: with seed 1, byte 24 is 131 + 168 = 299, stored as 43.
    for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(seed * 131 + i * 7);
    // The six head words take 24 bytes, so a shorter message keeps the bare pattern; copying the
    // head into it would run past the vector.
    if (size >= 24) {
        const uint32_t head[6] = {uint32_t(size), 0x1000030, 5, 0, 0, 0};
        std::memcpy(m.data(), head, sizeof head);
    }
    return m;
}

// Undoes a frame the way the socket service does: head, key rule, DES decipher.
std::vector<uint8_t> OpenFrame(const uint8_t* frame, const std::string& keyText) {
    uint32_t length = 0;
    char salt[kCipherSaltLength];
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // vector, so a bad head only marks the test as failed here.
    EXPECT_TRUE(ReadCipherFrameHead(frame, &length, salt));
    // The length in the head counts ciphertext, padding included. Decryption runs in place on this
    // copy, leaving the frame untouched, and the result still carries the zero bytes that filled
    // the last block.
    std::vector<uint8_t> plain(frame + kCipherFrameHeadSize, frame + kCipherFrameHeadSize + length);
    uint8_t key[8];
    BuildFrameKey(keyText.data(), keyText.size(), salt, key);
    DecryptEcb(plain.data(), plain.size(), key);
    return plain;
}

}  // namespace

TEST(Des, KnownAnswers) {
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        // Variable plaintext and variable key entries of the NBS validation set.
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
        {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
        // "Now is the time for all " in ECB: three independent blocks.
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
        {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
        // Parity bits do not enter the key schedule.
        {"0022446688AACCEE", "4E6F772069732074", "3FA40E8A984D4815"},
    };
    // Each case is checked in both directions. The last key differs from 0123456789ABCDEF only in
    // the lowest bit of each byte (0x00 for 0x01, 0x22 for 0x23), yet has to give the same
    // ciphertext.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.plain);
        const auto key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        uint8_t out[8];
        CDes(key.data(), CDes::Encrypt).ProcessBlock(plain.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher);
        CDes(key.data(), CDes::Decrypt).ProcessBlock(cipher.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), plain);
    }
}

TEST(Des, IteratedEncryptDecryptChainReachesPublishedValue) {
    // Sixteen alternating encryptions and decryptions, each keyed with the previous output,
    // touch every S-box entry path a single vector would miss.
    auto x = Hex("9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        const CDes des(x.data(), i % 2 ? CDes::Decrypt : CDes::Encrypt);
        // Input and output are the same buffer, so this also needs ProcessBlock to work in place.
        // The result becomes both key and input of the next round, which carries any single wrong
        // round into the final value.
        des.ProcessBlock(x.data(), x.data());
    }
    EXPECT_EQ(x, Hex("1B1A2DDB4C642438"));
}

TEST(PacketCipher, FrameSizes) {
    struct Case { size_t plain; bool built; size_t cipher; };
    const Case cases[] = {
        {24, true, 24}, {25, true, 32}, {31, true, 32}, {32, true, 32},
        {2044, true, 2048}, {2045, false, 2048}, {4000, false, 4000},
    };
    // The expected length is the size rounded up to a multiple of 8: 25 becomes 32. Both 2044 and
    // 2045 round to 2048 but only the first is built, so the limit lies on the plaintext and not
    // on the rounded length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const auto msg = Message(c.plain);
        std::vector<uint8_t> frame(kMaxCipherFrameSize, 0);
        size_t length = 0;
        const bool built = BuildCipherFrame(msg.data(), msg.size(), "abc", 3, frame.data(),
                                            frame.size(), &length);
        EXPECT_EQ(built, c.built);
        // The length is checked for refused messages too: the encoder reports the ciphertext size
        // even when it builds nothing.
        EXPECT_EQ(length, c.cipher);
        if (built) {
            EXPECT_LE(length + kCipherFrameHeadSize, kMaxCipherFrameSize);
            EXPECT_EQ(LE32(frame.data()), 0xFFFFFFFFu);
            EXPECT_EQ(LE32(frame.data() + 4), length);
        } else {
            EXPECT_EQ(frame, std::vector<uint8_t>(kMaxCipherFrameSize, 0)) << "nothing written";
        }
    }
}

TEST(PacketCipher, FrameThatDoesNotFitTheCallersBufferIsRefused) {
    const auto msg = Message(100);
    // 100 bytes of message pad to 104 of ciphertext, so a buffer sized from the unpadded length is
    // 4 bytes too small.
    std::vector<uint8_t> frame(100 + kCipherFrameHeadSize, 0);  // one block short of L + 16
    size_t length = 0;
    EXPECT_FALSE(BuildCipherFrame(msg.data(), msg.size(), "", 0, frame.data(), frame.size(), &length));
    EXPECT_EQ(length, 104u);
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
}

TEST(PacketCipher, FrameHoldsSaltAndDesEcbOfZeroPaddedPlaintext) {
    const auto msg = Message(25);
    const char salt[8] = {'A', 'b', '3', '%', 'x', 'Y', '0', '_'};
    uint8_t frame[kMaxCipherFrameSize] = {};
    size_t length = 0;
    ASSERT_TRUE(BuildCipherFrameWithSalt(msg.data(), msg.size(), "K3yText!", 8, salt, frame,
                                         sizeof frame, &length));
    // The salt travels unencrypted behind the marker and the length, because the receiver needs it
    // to rebuild the key.
    EXPECT_EQ(std::memcmp(frame + 8, salt, 8), 0);

    // Key bytes: key text 0, 1, salt 0 to 3, key text 6, 7; each block on its own.
    const uint8_t key[8] = {'K', '3', 'A', 'b', '3', '%', 't', '!'};
    // The 25 message bytes leave seven zeros in the fourth block. They must be zero for the
    // comparison to hold, since they are encrypted along with the last message byte.
    uint8_t padded[32] = {};
    std::memcpy(padded, msg.data(), msg.size());
    uint8_t expected[32];
    // The last argument counts blocks, not bytes: 4 blocks of 8 cover the 32 bytes.
    CDes(key, CDes::Encrypt).ProcessBlocks(padded, expected, 4);
    EXPECT_EQ(std::memcmp(frame + kCipherFrameHeadSize, expected, 32), 0);
}

TEST(PacketCipher, KeyRuleTakesMissingKeyTextBytesFromFixedKey) {
    const char* fixed = GetPacketKeySettings().fixedKey;
    const char salt[8] = {'s', '0', 's', '1', 'x', 'x', 'x', 'x'};
    struct Case { std::string keyText; std::string expected; };
    const Case cases[] = {
        {"", {fixed[0], fixed[1], 's', '0', 's', '1', fixed[6], fixed[7]}},
        {"ab", {'a', 'b', 's', '0', 's', '1', fixed[6], fixed[7]}},
        {"abcdefg", {'a', 'b', 's', '0', 's', '1', 'g', fixed[7]}},
        {"abcdefgh", {'a', 'b', 's', '0', 's', '1', 'g', 'h'}},
        {std::string(259, 'q'), {'q', 'q', 's', '0', 's', '1', 'q', 'q'}},
    };
    // Each key text position falls back on its own: seven characters still supply byte 6, and only
    // byte 7 comes from the fixed key. Characters 2 to 5 of the key text never show up because the
    // salt fills those places, and anything past the eighth has no effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyText.size());
        uint8_t key[8];
        BuildFrameKey(c.keyText.data(), c.keyText.size(), salt, key);
        // The key has no terminating zero, so the string is built with an explicit length.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 8), c.expected);
    }
}

TEST(PacketCipher, FramesOfOneTickShareSaltAndCiphertext) {
    char a[8], b[8], c[8];
    // The salt depends on nothing but the tick, so equal ticks must agree and these two
    // neighbouring ones must differ.
    MakeSaltForTick(123456, a);
    MakeSaltForTick(123456, b);
    MakeSaltForTick(123457, c);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    EXPECT_NE(std::memcmp(a, c, 8), 0);

    const std::string alphabet(GetPacketKeySettings().saltAlphabet, kSaltAlphabetLength);
    for (char ch : a) EXPECT_NE(alphabet.find(ch), std::string::npos) << ch;

    const auto msg = Message(60);
    uint8_t f1[kMaxCipherFrameSize] = {}, f2[kMaxCipherFrameSize] = {};
    size_t l1 = 0, l2 = 0;
    ASSERT_TRUE(BuildCipherFrameWithSalt(msg.data(), msg.size(), "key", 3, a, f1, sizeof f1, &l1));
    ASSERT_TRUE(BuildCipherFrameWithSalt(msg.data(), msg.size(), "key", 3, b, f2, sizeof f2, &l2));
    // The compared range covers head and ciphertext. The length field is part of the head, so
    // differing lengths would show up here as well.
    EXPECT_EQ(std::memcmp(f1, f2, l1 + kCipherFrameHeadSize), 0);
}

TEST(PacketCipher, SaltsSpreadOverTheAlphabet) {
    // A generator that only ever reached part of the alphabet would weaken every frame key.
    std::string seen;
    for (uint32_t tick = 0; tick < 2000; ++tick) {
        char s[8];
        // The ticks run from 0 to 31984 in steps of 16, giving 16000 salt characters in which
        // every letter of the alphabet has to turn up.
        MakeSaltForTick(tick * 16, s);
        for (char ch : s) {
            if (seen.find(ch) == std::string::npos) seen += ch;
        }
    }
    EXPECT_EQ(seen.size(), kSaltAlphabetLength);
}

TEST(PacketCipher, RandomMessagesRoundTrip) {
    // A fixed seed repeats the same 300 messages on each run, so a failure can be reproduced.
    std::mt19937 rng(42);
    for (int i = 0; i < 300; ++i) {
        // The added 1 makes the upper bound inclusive, so sizes run from a bare head to the
        // largest plaintext allowed.
        const size_t size = 24 + rng() % (kMaxCipherPlaintext - 24 + 1);
        auto msg = Message(size, rng());
        // Lengths run from 0 to 39, so some key texts are too short to fill their key bytes and
        // draw on the fixed key.
        std::string keyText(rng() % 40, '\0');
        for (char& ch : keyText) ch = static_cast<char>(0x21 + rng() % 94);
        uint8_t frame[kMaxCipherFrameSize] = {};
        size_t length = 0;
        // No salt is passed in, so OpenFrame can rebuild the key only from the one it reads in the
        // frame.
        ASSERT_TRUE(BuildCipherFrame(msg.data(), msg.size(), keyText.data(), keyText.size(), frame,
                                     sizeof frame, &length));
        auto plain = OpenFrame(frame, keyText);
        ASSERT_EQ(plain.size(), CipherTextLength(size));
        // Decryption cannot tell padding from data, so the original is extended with zeros to the
        // ciphertext length before the two are compared.
        msg.resize(plain.size(), 0);
        ASSERT_EQ(plain, msg) << "size " << size << " key length " << keyText.size();
    }
}
