/*
 * Computes a SHA-1 digest from input given in pieces of any size. Input gathers bytes in
 * Message_Block, or hands whole 64-byte blocks straight to ProcessBlock, which folds them into the
 * chaining words H. AddLength counts the bits on both paths, because PadMessage must end the
 * message with that count. The first Result pads and sets Computed; from then on new bytes set
 * Corrupted, and only Reset, or assignment from a usable object, makes the object usable again.
 */
#include "logicbase/hash/SHA1.h"

#include <cstring>

namespace {

// n must lie in 1 to 31, since a shift by 32 is undefined; the callers in this file's rounds pass
// 1, 5 and 30.
inline unsigned int Rol(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

inline unsigned int LoadBigEndian(const unsigned char* p) {
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | static_cast<unsigned int>(p[3]);
}

inline void StoreBigEndian(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

// The 80 steps are written out with the schedule kept in a ring of 16 words: the compiler then
// keeps the five working words in registers and never stores the 80-word schedule.
#define ZQ_SHA1_W(i) \
    (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// x must appear exactly once here: ZQ_SHA1_W assigns to the ring, so a second evaluation would
// rotate the word twice. The words themselves are not moved; the caller rotates the argument names
// instead.
#define ZQ_SHA1_STEP(a, b, c, d, e, f, k, x) \
    e += Rol(a, 5) + (f) + (k) + (x);        \
    b = Rol(b, 30)
// Takes the bit of c where b is 1 and the bit of d where b is 0.
#define ZQ_SHA1_CH(b, c, d) (((c ^ d) & b) ^ d)
#define ZQ_SHA1_PARITY(b, c, d) (b ^ c ^ d)
// The two terms never have a bit in common, so the addition cannot carry and equals an or.
#define ZQ_SHA1_MAJ(b, c, d) ((b & c) + (d & (b ^ c)))
#define ZQ_SHA1_R0(a, b, c, d, e, i) ZQ_SHA1_STEP(a, b, c, d, e, ZQ_SHA1_CH(b, c, d), 0x5A827999u, w[i])
// From step 16 on the message words are used up and the ring makes new ones: step 16 overwrites
// w[0] with w[13] ^ w[8] ^ w[2] ^ w[0], rotated by 1.
#define ZQ_SHA1_R1(a, b, c, d, e, i) ZQ_SHA1_STEP(a, b, c, d, e, ZQ_SHA1_CH(b, c, d), 0x5A827999u, ZQ_SHA1_W(i))
#define ZQ_SHA1_R2(a, b, c, d, e, i) ZQ_SHA1_STEP(a, b, c, d, e, ZQ_SHA1_PARITY(b, c, d), 0x6ED9EBA1u, ZQ_SHA1_W(i))
#define ZQ_SHA1_R3(a, b, c, d, e, i) ZQ_SHA1_STEP(a, b, c, d, e, ZQ_SHA1_MAJ(b, c, d), 0x8F1BBCDCu, ZQ_SHA1_W(i))
#define ZQ_SHA1_R4(a, b, c, d, e, i) ZQ_SHA1_STEP(a, b, c, d, e, ZQ_SHA1_PARITY(b, c, d), 0xCA62C1D6u, ZQ_SHA1_W(i))
// Five steps with the working words rotated, starting at step i.
#define ZQ_SHA1_FIVE(R, i)         \
    R(a, b, c, d, e, (i));         \
    R(e, a, b, c, d, (i) + 1);     \
    R(d, e, a, b, c, (i) + 2);     \
    R(c, d, e, a, b, (i) + 3);     \
    R(b, c, d, e, a, (i) + 4)

SHA1::SHA1() { Reset(); }

// The members are still uninitialised here and the assignment writes them all, so a new field must
// be added there too.
SHA1::SHA1(const SHA1& other) { *this = other; }

SHA1& SHA1::operator=(const SHA1& other) {
    if (this != &other) {
        std::memcpy(H, other.H, sizeof H);
        Length_Low = other.Length_Low;
        Length_High = other.Length_High;
        std::memcpy(Message_Block, other.Message_Block, sizeof Message_Block);
        Message_Block_Index = other.Message_Block_Index;
        Computed = other.Computed;
        Corrupted = other.Corrupted;
    }
    return *this;
}

SHA1::~SHA1() {}

void SHA1::Reset() {
    H[0] = 0x67452301u;
    H[1] = 0xEFCDAB89u;
    H[2] = 0x98BADCFEu;
    H[3] = 0x10325476u;
    H[4] = 0xC3D2E1F0u;
    Length_Low = Length_High = 0;
    std::memset(Message_Block, 0, sizeof Message_Block);
    Message_Block_Index = 0;
    Computed = Corrupted = false;
}

bool SHA1::AddLength(unsigned int bits) {
    const unsigned int low = Length_Low + bits;
    // An unsigned sum smaller than its operand has wrapped: 0xFFFFFFF8 + 8 gives 0 and carries 1
    // into the high half.
    if (low < Length_Low && ++Length_High == 0) Corrupted = true;
    Length_Low = low;
    return !Corrupted;
}

void SHA1::Input(const unsigned char* data, unsigned int length) {
    // Tested before the state, so an empty input after Result does no harm.
    if (length == 0) return;
    if (Computed || Corrupted) {
        Corrupted = true;
        return;
    }
    // With 1 byte buffered and 200 given, 63 go singly to fill the block, 128 go as two whole
    // blocks and 9 stay buffered.
    unsigned int i = 0;
    while (i < length) {
        // Whole blocks go straight from the caller's bytes, as long as 512 more bits cannot
        // carry the length past 2^64.
        if (Message_Block_Index == 0 && length - i >= 64 && Length_High != 0xFFFFFFFFu) {
            AddLength(512);
            ProcessBlock(data + i);
            i += 64;
            continue;
        }
        Message_Block[Message_Block_Index++] = data[i++];
        const bool counted = AddLength(8);
        if (Message_Block_Index == 64) ProcessMessageBlock();
        if (!counted) return;
    }
}

void SHA1::Input(const char* data, unsigned int length) {
    Input(reinterpret_cast<const unsigned char*>(data), length);
}

void SHA1::Input(unsigned char byte) { Input(&byte, 1); }

void SHA1::Input(char byte) { Input(reinterpret_cast<const unsigned char*>(&byte), 1); }

// A null text counts as empty. Data that may hold zero bytes needs Input with a length.
SHA1& SHA1::operator<<(const char* text) {
    for (; text && *text; ++text) Input(*text);
    return *this;
}

SHA1& SHA1::operator<<(const unsigned char* text) {
    for (; text && *text; ++text) Input(*text);
    return *this;
}

SHA1& SHA1::operator<<(char byte) {
    Input(byte);
    return *this;
}

SHA1& SHA1::operator<<(unsigned char byte) {
    Input(byte);
    return *this;
}

bool SHA1::Result(unsigned int* digest) {
    if (Corrupted) return false;
    // Padding changes H, so a second pass would give other words.
    if (!Computed) {
        PadMessage();
        Computed = true;
    }
    for (int i = 0; i < 5; ++i) digest[i] = H[i];
    return true;
}

void SHA1::ProcessMessageBlock() {
    ProcessBlock(Message_Block);
    Message_Block_Index = 0;
}

void SHA1::ProcessBlock(const unsigned char* block) {
    unsigned int w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
    unsigned int a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
    ZQ_SHA1_FIVE(ZQ_SHA1_R0, 0);
    ZQ_SHA1_FIVE(ZQ_SHA1_R0, 5);
    ZQ_SHA1_FIVE(ZQ_SHA1_R0, 10);
    // Step 15 is the first of a group of five that changes macro midway; the names go on rotating
    // through step 19, so step 20 starts with a in its own place again.
    ZQ_SHA1_R0(a, b, c, d, e, 15);
    ZQ_SHA1_R1(e, a, b, c, d, 16);
    ZQ_SHA1_R1(d, e, a, b, c, 17);
    ZQ_SHA1_R1(c, d, e, a, b, 18);
    ZQ_SHA1_R1(b, c, d, e, a, 19);
    ZQ_SHA1_FIVE(ZQ_SHA1_R2, 20);
    ZQ_SHA1_FIVE(ZQ_SHA1_R2, 25);
    ZQ_SHA1_FIVE(ZQ_SHA1_R2, 30);
    ZQ_SHA1_FIVE(ZQ_SHA1_R2, 35);
    ZQ_SHA1_FIVE(ZQ_SHA1_R3, 40);
    ZQ_SHA1_FIVE(ZQ_SHA1_R3, 45);
    ZQ_SHA1_FIVE(ZQ_SHA1_R3, 50);
    ZQ_SHA1_FIVE(ZQ_SHA1_R3, 55);
    ZQ_SHA1_FIVE(ZQ_SHA1_R4, 60);
    ZQ_SHA1_FIVE(ZQ_SHA1_R4, 65);
    ZQ_SHA1_FIVE(ZQ_SHA1_R4, 70);
    ZQ_SHA1_FIVE(ZQ_SHA1_R4, 75);
    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
}

void SHA1::PadMessage() {
    // There is room for this byte because Input empties the block as soon as it holds 64.
    Message_Block[Message_Block_Index++] = 0x80;
    // The length needs bytes 56 to 63. After 55 buffered bytes the index is now 56 and one block
    // is enough; after 56 it is 57, so this block is zero-filled and a second one carries the
    // length.
    if (Message_Block_Index > 56) {
        std::memset(Message_Block + Message_Block_Index, 0, 64 - Message_Block_Index);
        ProcessMessageBlock();
    }
    std::memset(Message_Block + Message_Block_Index, 0, 56 - Message_Block_Index);
    StoreBigEndian(Message_Block + 56, Length_High);
    StoreBigEndian(Message_Block + 60, Length_Low);
    ProcessMessageBlock();
}

unsigned int SHA1::CircularShift(int bits, unsigned int word) { return Rol(word, bits); }

#undef ZQ_SHA1_W
#undef ZQ_SHA1_STEP
#undef ZQ_SHA1_CH
#undef ZQ_SHA1_PARITY
#undef ZQ_SHA1_MAJ
#undef ZQ_SHA1_R0
#undef ZQ_SHA1_R1
#undef ZQ_SHA1_R2
#undef ZQ_SHA1_R3
#undef ZQ_SHA1_R4
#undef ZQ_SHA1_FIVE
