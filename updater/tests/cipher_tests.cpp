/*
 * Tests the AES block cipher, the MD5 digest, the pack key derived from that digest, and the pack
 * frame built on top, from single blocks up to files on disk. Known vectors are written as hex
 * text, so Hex and Unhex stand between them and the raw bytes. The frame tests work in a
 * ScratchDir: CryptPackFile turns a .tem file into a .r file beside it, and DecipherPackFrame
 * reads that back with the same password. A frame is an 8-byte length followed by 16-byte blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "updater/Aes.h"
#include "updater/Md5.h"
#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/tests/TestFiles.h"

namespace {

// High half of the byte first, so 0x0a gives "0a". The digits are lowercase, and the expected
// strings must be too, since they are compared as text.
std::string Hex(const uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Writing the test as i + 1 < size keeps an empty string from wrapping below zero and drops an odd
// last digit.
std::string Unhex(const std::string& h) {
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
}

// Digests the text in one MD5Update call, which makes it the reference for the split-input test.
std::string Md5Hex(const std::string& text) {
    MD5_CTX md5;
    md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    uint8_t digest[16];
    md5.MD5Final(digest);
    return Hex(digest, 16);
}

}  // namespace

TEST(Aes128, MatchesTheStandardVectorsBothWays) {
    struct Case { const char* key; const char* plain; const char* cipher; } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const Case& c : cases) {
        const std::string key = Unhex(c.key), plain = Unhex(c.plain);
        AesContext ctx;
        AesSetKey(ctx, reinterpret_cast<const uint8_t*>(key.data()));
        // AES runs 10 rounds for a 16-byte key; longer keys would need 12 or 14.
        EXPECT_EQ(ctx.rounds, 10);
        uint8_t out[16], back[16];
        AesEncryptBlock(ctx, reinterpret_cast<const uint8_t*>(plain.data()), out);
        EXPECT_EQ(Hex(out, 16), c.cipher);
        // Uses the same context as the encryption, so one AesSetKey call has to prepare both
        // directions.
        AesDecryptBlock(ctx, out, back);
        EXPECT_EQ(Hex(back, 16), c.plain);
    }
}

TEST(Md5, MatchesTheRfcTestSuite) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Hex("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(Md5Hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              "d174ab98d277d9f5a5611c2c9f419d9f");
    EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Md5, SplitInputGivesTheSameDigest) {
    std::string text(1000, '\0');
    // As 7 is odd, the byte values repeat only after 256 positions, so neighbouring 64-byte blocks
    // differ and a mixed-up block changes the digest.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
    MD5_CTX md5;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The pieces add up to 1000 and meet the 64-byte block edge in different ways: 1 leaves a
    // partial block, 63 fills it exactly, 100 is one block and 36 bytes, and 836 completes that
    // block with 28, then gives 12 more and 40 bytes over.
    md5.MD5Update(p, 1);
    md5.MD5Update(p + 1, 63);
    md5.MD5Update(p + 64, 100);
    md5.MD5Update(p + 164, 836);
    uint8_t digest[16];
    md5.MD5Final(digest);
    EXPECT_EQ(Hex(digest, 16), Md5Hex(text));
}

TEST(PackKey, IsTheMaskedDigestWithZeroBytesReplaced) {
    const uint8_t mask = GetPackKeyMask();
    // MD5("") has a zero at byte 5, which becomes 5; every third byte is masked.
    const std::string digest = Unhex("d41d8cd98f00b204e9800998ecf8427e");
    uint8_t key[16];
    DeriveCipherKey("", 0, key);
    for (int i = 0; i < 16; ++i) {
        uint8_t expect = static_cast<uint8_t>(digest[i]);
        // The zero is replaced before the mask is applied. Index 5 is no multiple of 3, so it
        // stays 5, while a zero at index 3 would end as 3 ^ mask.
        if (expect == 0) expect = static_cast<uint8_t>(i);
        if (i % 3 == 0) expect ^= mask;
        EXPECT_EQ(key[i], expect) << i;
    }
    // Only the given length counts.
    uint8_t a[16], b[16];
    DeriveCipherKey("123456789", 6, a);
    DeriveCipherKey("123456", 6, b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
}

TEST(PackFrame, SizesFollowThePaddingRule) {
    // Padding adds 1 to 16 bytes: 1000 grows to 1008, plus the 8-byte header is 1016. A size
    // already on a block edge gains a whole block, so 32 becomes 48 + 8 = 56.
    EXPECT_EQ(PackFrameLength(1000), 1016u);
    EXPECT_EQ(PackFrameLength(32), 56u);
    EXPECT_EQ(PackFrameLength(1600), 8u + 101 * 16);
    EXPECT_EQ(PackFrameLength(0), 0u);
    // A valid length is 8 plus a multiple of 16, with zero blocks allowed; 20 leaves 12 bytes
    // over, and 5 is shorter than the header.
    EXPECT_TRUE(IsPackFrameLength(8));
    EXPECT_FALSE(IsPackFrameLength(20));
    EXPECT_FALSE(IsPackFrameLength(5));
}

TEST(PackFrame, EnciphersFilesAndDeciphersThemBack) {
    testfiles::ScratchDir dir;
    for (std::size_t size : {std::size_t(1), std::size_t(32), std::size_t(1000), std::size_t(1600), std::size_t(5000)}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 7);
        // The dot in the folder name checks that the extension is replaced in the file name and
        // not at the first dot of the path.
        const std::string in = dir / "a.b\\pack.tem";
        ASSERT_TRUE(testfiles::WriteFile(in, content));
        CDecrypFiles files(nullptr);
        ASSERT_TRUE(files.CryptPackFile(in.c_str(), "424242", true));
        EXPECT_FALSE(PathExists(in.c_str())) << "the input is deleted";
        const std::string frame = testfiles::ReadFile(dir / "a.b\\pack.r");
        ASSERT_EQ(frame.size(), PackFrameLength(size));
        uint64_t head = 0;
        // The length is stored lowest byte first, so reading goes from byte 7 down to 0; 1000 is
        // stored as E8 03 and six zero bytes.
        for (int i = 7; i >= 0; --i) head = (head << 8) | static_cast<uint8_t>(frame[i]);
        EXPECT_EQ(head, size);

        uint64_t lastRead = 0, body = 0;
        ASSERT_TRUE(DecipherPackFrame((dir / "a.b\\pack.r").c_str(), (dir / "plain").c_str(), "424242",
                                      [&](uint64_t r, uint64_t b) { lastRead = r; body = b; }));
        EXPECT_EQ(lastRead, body);
        const std::string plain = testfiles::ReadFile(dir / "plain");
        // Deciphering keeps the padding, so 1000 bytes come back as 1008; the exact size has to
        // come from the header.
        ASSERT_EQ(plain.size(), frame.size() - 8);
        EXPECT_EQ(plain.substr(0, size), content);
        EXPECT_EQ(plain.substr(size), std::string(plain.size() - size, '\0')) << "1 to 16 zero bytes";
    }
}

TEST(PackFrame, EdgeCasesOfTheFileCipher) {
    testfiles::ScratchDir dir;
    CDecrypFiles files(nullptr);
    // Empty input: an empty output and the input is gone.
    ASSERT_TRUE(testfiles::WriteFile(dir / "e.tem", ""));
    EXPECT_TRUE(files.CryptPackFile((dir / "e.tem").c_str(), "1", true));
    EXPECT_EQ(testfiles::ReadFile(dir / "e.r"), "");
    EXPECT_FALSE(PathExists((dir / "e.tem").c_str()));
    // No '.' in the file name (only in a folder name): nothing is made, the input stays.
    ASSERT_TRUE(testfiles::WriteFile(dir / "x.y\\pack", "data"));
    EXPECT_FALSE(files.CryptPackFile((dir / "x.y\\pack").c_str(), "1", true));
    EXPECT_EQ(testfiles::ReadFile(dir / "x.y\\pack"), "data");
    EXPECT_FALSE(PathExists((dir / "x.r").c_str()));
    // An input already named .r would be its own output: refused, kept.
    ASSERT_TRUE(testfiles::WriteFile(dir / "same.r", "keep me"));
    EXPECT_FALSE(files.CryptPackFile((dir / "same.r").c_str(), "1", true));
    EXPECT_EQ(testfiles::ReadFile(dir / "same.r"), "keep me");
    // A missing input makes nothing.
    EXPECT_FALSE(files.CryptPackFile((dir / "missing.tem").c_str(), "1", true));
    EXPECT_FALSE(PathExists((dir / "missing.r").c_str()));
}

TEST(PackFrame, DecipheringRefusesWhatIsNoFrame) {
    testfiles::ScratchDir dir;
    ASSERT_TRUE(testfiles::WriteFile(dir / "p20", std::string(20, 'x')));
    EXPECT_FALSE(DecipherPackFrame((dir / "p20").c_str(), (dir / "t").c_str(), "1", nullptr));
    ASSERT_TRUE(testfiles::WriteFile(dir / "p0", ""));
    // Enciphering an empty file gives an empty file, but that is not a frame that can be
    // deciphered.
    EXPECT_FALSE(DecipherPackFrame((dir / "p0").c_str(), (dir / "t").c_str(), "1", nullptr));
    EXPECT_FALSE(DecipherPackFrame((dir / "none").c_str(), (dir / "t").c_str(), "1", nullptr));
    ASSERT_TRUE(testfiles::WriteFile(dir / "p8", std::string(8, 'x')));
    // A header without blocks passes by its length and gives an empty output.
    ASSERT_TRUE(DecipherPackFrame((dir / "p8").c_str(), (dir / "t").c_str(), "1", nullptr));
    EXPECT_EQ(testfiles::ReadFile(dir / "t"), "");
}
