// SHA1 and MD5_CTX_WYX against the published test vectors, and their object rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logicbase/hash/MD5_CTX_WYX.h"
#include "logicbase/hash/SHA1.h"

namespace {

// Each call writes eight digits and a terminator, which the next call overwrites; the last
// terminator lands at index 40, hence 41 characters.
std::string Hex(const unsigned int* words) {
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", words[i]);
    return text;
}

// Takes the object by reference because Result finishes it: further input through the same object
// would corrupt it. The word returned on failure can never equal a 40-digit digest.
std::string ShaHex(SHA1& sha) {
    unsigned int words[5] = {};
    if (!sha.Result(words)) return "corrupted";
    return Hex(words);
}

std::string Sha(const std::string& message) {
    SHA1 sha;
    sha.Input(message.data(), static_cast<unsigned>(message.size()));
    return ShaHex(sha);
}

// Writes two digits per byte, so the last terminator lands at index 32.
std::string Md5Final(MD5_CTX_WYX& md5) {
    unsigned char digest[16];
    md5.MD5Final(digest);
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// Through the exported non-const form of MD5Update, as outside callers use it.
void Md5Feed(MD5_CTX_WYX& md5, std::string message) {
    // The by-value parameter gives a writable buffer for the non-const pointer. For an empty
    // message, message[0] is the string's terminator, so the address is valid and the length is 0.
    md5.MD5Update(reinterpret_cast<unsigned char*>(&message[0]), static_cast<unsigned>(message.size()));
}

// The values wrap modulo 256: p[0] is 3, p[36] is 255 and p[37] is 6. As 7 is odd, 256
// neighbouring bytes are all different, so a lost or swapped byte shows in the digest.
std::vector<unsigned char> Pattern(std::size_t n) {
    std::vector<unsigned char> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 7 + 3);
    return p;
}

// A fixed value, so the split tests do not merely compare the class with itself.
const char* const kPatternSha = "4231a8a50a10fa9758db8ec71fdef855b751048a";   // Pattern(1000)

TEST(Sha1, MatchesThePublishedVectors) {
    EXPECT_EQ(Sha(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 letters already force the padding into a second block.
    EXPECT_EQ(Sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // Padding at the block edges: the length fits after 55 bytes, not after 56.
    EXPECT_EQ(Sha(std::string(55, 'x')), "cef734ba81a024479e09eb5a75b6ddae62e6abf1");
    EXPECT_EQ(Sha(std::string(56, 'x')), "901305367c259952f4e7af8323f480d59f81335b");
    EXPECT_EQ(Sha(std::string(63, 'x')), "0ddc4e0cccd9a12850deb5abb0853a4425559fec");
    EXPECT_EQ(Sha(std::string(64, 'x')), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163");
    // The same edge one block later: 119 is 64 + 55 and 120 is 64 + 56.
    EXPECT_EQ(Sha(std::string(119, 'x')), "4300320394f7ee239bcdce7d3b8bcee173a0cd5c");
    EXPECT_EQ(Sha(std::string(120, 'x')), "ceb2821639c4b6dcb10bce0e522ca2e608ce056d");
    // Exactly 15625 whole blocks, so the buffer is empty when the padding begins.
    EXPECT_EQ(Sha(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, AnySplitOfTheInputGivesTheSameDigest) {
    const std::vector<unsigned char> p = Pattern(1000);
    // Each list adds up to 1000. They cover a block completed by a single byte (63, 1), input that
    // starts on a block edge (64, 64), one that leaves a byte over (65) and empty pieces (0).
    const std::vector<std::vector<unsigned>> splits = {
        {1000}, {1, 999}, {63, 1, 64, 872}, {64, 64, 872}, {65, 130, 805}, {0, 7, 0, 993}};
    for (const auto& split : splits) {
        SHA1 sha;
        unsigned at = 0;
        for (unsigned n : split) {
            sha.Input(p.data() + at, n);
            at += n;
        }
        EXPECT_EQ(ShaHex(sha), kPatternSha) << "split starting " << split[0] << ", " << split[1];
    }
    // The whole-block path must count the length like the byte path: each edge length after a
    // prefix that leaves the block empty, or part full.
    for (unsigned prefix : {0u, 1u, 55u, 56u, 63u, 64u}) {
        // The longest case reads 64 + 128 = 192 bytes, well inside the pattern. The bytewise
        // object never takes the whole-block path and so serves as the reference.
        for (unsigned n : {55u, 56u, 63u, 64u, 119u, 120u, 128u}) {
            SHA1 split;
            split.Input(p.data(), prefix);
            split.Input(p.data() + prefix, n);
            SHA1 bytewise;
            for (unsigned i = 0; i < prefix + n; ++i) bytewise.Input(p[i]);
            SHA1 whole;
            whole.Input(p.data(), prefix + n);
            const std::string expected = ShaHex(bytewise);
            EXPECT_EQ(ShaHex(split), expected) << prefix << " + " << n;
            EXPECT_EQ(ShaHex(whole), expected) << prefix + n;
        }
    }
    SHA1 bytes;
    for (std::size_t i = 0; i < 500; ++i) bytes.Input(p[i]);
    // Where char is signed, bytes above 127 become negative here and must still hash as the same
    // bytes.
    for (std::size_t i = 500; i < 1000; ++i) bytes.Input(static_cast<char>(p[i]));
    EXPECT_EQ(ShaHex(bytes), kPatternSha);
}

TEST(Sha1, StreamOperatorsTakeTextsUpToTheirTerminatorAndSingleBytes) {
    SHA1 text;
    text << "ab" << 'c';
    EXPECT_EQ(ShaHex(text), Sha("abc"));
    SHA1 unsignedText;
    // The z behind the zero must not reach the digest.
    const unsigned char abc[] = {'a', 'b', 0, 'z'};
    unsignedText << abc << static_cast<unsigned char>('c');
    EXPECT_EQ(ShaHex(unsignedText), Sha("abc"));
    SHA1 nothing;
    // An empty text and a null pointer both add nothing.
    nothing << "" << static_cast<const char*>(nullptr);
    EXPECT_EQ(ShaHex(nothing), Sha(""));
}

TEST(Sha1, InputAfterResultCorruptsUntilReset) {
    SHA1 sha;
    sha << "abc";
    unsigned int first[5], again[5];
    ASSERT_TRUE(sha.Result(first));
    ASSERT_TRUE(sha.Result(again));
    EXPECT_EQ(Hex(first), Hex(again));
    sha.Input("", 0);   // no bytes: nothing happens
    EXPECT_TRUE(sha.Result(again));
    sha << 'd';
    EXPECT_FALSE(sha.Result(again));
    // More input must not bring a corrupted object back.
    sha << "more";
    EXPECT_FALSE(sha.Result(again));
    sha.Reset();
    sha << "abc";
    EXPECT_EQ(ShaHex(sha), Sha("abc"));
}

TEST(Sha1, CopiesCarryTheWholeState) {
    const std::vector<unsigned char> p = Pattern(1000);
    SHA1 a;
    // 300 bytes are four blocks and 44 buffered bytes, so a copy that missed the buffer, its index
    // or the length would give another digest.
    a.Input(p.data(), 300);
    // b checks the copy constructor, and c the assignment over an object that already exists.
    SHA1 b(a), c;
    c = a;
    a.Input(p.data() + 300, 700);
    b.Input(p.data() + 300, 700);
    c.Input(p.data() + 300, 700);
    EXPECT_EQ(ShaHex(a), kPatternSha);
    EXPECT_EQ(ShaHex(b), kPatternSha);
    EXPECT_EQ(ShaHex(c), kPatternSha);
}

TEST(Md5Wyx, MatchesTheRfcSuite) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) {
        MD5_CTX_WYX md5;
        Md5Feed(md5, c.message);
        // The label is cut to 20 characters, or a failure would print the million-letter message.
        EXPECT_EQ(Md5Final(md5), c.digest) << c.message.substr(0, 20);
    }
}

// Unlike SHA1, which needs Reset, an MD5 object must be ready for a new message as soon as
// MD5Final returns.
TEST(Md5Wyx, OneObjectDigestsOneMessageAfterAnother) {
    MD5_CTX_WYX md5;
    Md5Feed(md5, "abc");
    EXPECT_EQ(Md5Final(md5), "900150983cd24fb0d6963f7d28e17f72");
    // Two pieces, so the buffered part must also start clean after the first digest.
    Md5Feed(md5, "message ");
    Md5Feed(md5, "digest");
    EXPECT_EQ(Md5Final(md5), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Final(md5), "d41d8cd98f00b204e9800998ecf8427e") << "a final with no input is the empty message";
}

TEST(Md5Wyx, CopiesCarryTheWholeState) {
    MD5_CTX_WYX a;
    // Eight bytes are pending at the time of the copy; each object then finishes alone and must
    // not disturb the others.
    Md5Feed(a, "message ");
    MD5_CTX_WYX b(a), c;
    c = a;
    Md5Feed(a, "digest");
    Md5Feed(b, "digest");
    Md5Feed(c, "digest");
    EXPECT_EQ(Md5Final(a), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Final(b), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Final(c), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
