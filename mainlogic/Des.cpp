// DES after FIPS 46-3. The round function works on combined S-box and P-permutation tables
// (one 64-entry table per S-box, computed at compile time from the standard's tables), and the
// initial and final permutations are done with word-wide bit swaps instead of bit-by-bit copies.
// Both keep the cipher fast enough for bulk traffic without changing a single output bit.
#include "mainlogic/Des.h"

#include <array>

namespace {

constexpr uint8_t kSBox[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};

// Bit numbers of the standard: 1 is the most significant bit.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                            2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
                              10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
                              14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
                              23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint32_t RotL(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }
constexpr uint32_t RotR(uint32_t v, unsigned n) { return (v >> n) | (v << (32 - n)); }

// SP[j][v]: S-box j applied to the 6-bit group v, placed at its nibble and run through P.
// The halves are kept rotated left by one bit during the rounds (that lines up every key group
// with a byte), so the table output is rotated the same way.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSpTables() {
    std::array<std::array<uint32_t, 64>, 8> sp{};
    for (int j = 0; j < 8; ++j) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 15;
            const uint32_t s = static_cast<uint32_t>(kSBox[j][row * 16 + col]) << (28 - 4 * j);
            uint32_t p = 0;
            for (int k = 0; k < 32; ++k) {
                if (s & (0x80000000u >> (kP[k] - 1))) p |= 0x80000000u >> k;
            }
            sp[j][v] = RotL(p, 1);
        }
    }
    return sp;
}

constexpr bool SBoxRowsArePermutations() {
    for (const auto& box : kSBox) {
        for (int row = 0; row < 4; ++row) {
            unsigned seen = 0;
            for (int col = 0; col < 16; ++col) seen |= 1u << box[row * 16 + col];
            if (seen != 0xFFFF) return false;
        }
    }
    return true;
}
static_assert(SBoxRowsArePermutations(), "an S-box row is mistyped");

constexpr auto kSP = MakeSpTables();

inline uint32_t LoadBE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBE(uint32_t v, uint8_t* p) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Exchanges the bits of a selected by (m << n) with the bits of b selected by m.
inline void SwapMove(uint32_t& a, uint32_t& b, unsigned n, uint32_t m) {
    const uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// The initial permutation as five bit-matrix transpositions; applied in reverse order they are
// the final permutation, since each step is its own inverse.
inline void InitialPermutation(uint32_t& l, uint32_t& r) {
    SwapMove(l, r, 4, 0x0F0F0F0Fu);
    SwapMove(l, r, 16, 0x0000FFFFu);
    SwapMove(r, l, 2, 0x33333333u);
    SwapMove(r, l, 8, 0x00FF00FFu);
    SwapMove(l, r, 1, 0x55555555u);
}

inline void FinalPermutation(uint32_t& l, uint32_t& r) {
    SwapMove(l, r, 1, 0x55555555u);
    SwapMove(r, l, 8, 0x00FF00FFu);
    SwapMove(r, l, 2, 0x33333333u);
    SwapMove(l, r, 16, 0x0000FFFFu);
    SwapMove(l, r, 4, 0x0F0F0F0Fu);
}

// f(R, K) folded into L, with R held rotated left by one.
inline uint32_t Feistel(uint32_t r, const uint32_t* k) {
    const uint32_t a = RotR(r, 4) ^ k[0];
    const uint32_t b = r ^ k[1];
    return kSP[0][(a >> 24) & 63] ^ kSP[2][(a >> 16) & 63] ^ kSP[4][(a >> 8) & 63] ^
           kSP[6][a & 63] ^ kSP[1][(b >> 24) & 63] ^ kSP[3][(b >> 16) & 63] ^
           kSP[5][(b >> 8) & 63] ^ kSP[7][b & 63];
}

// PC2 split by source: each 7-bit chunk of C or D contributes its bits to the round's two key
// words (groups 1, 3, 5, 7 and 2, 4, 6, 8), so a round key is sixteen table look-ups.
struct SubkeyPart {
    uint32_t a;
    uint32_t b;
};
using Pc2Parts = std::array<std::array<std::array<SubkeyPart, 128>, 4>, 2>;

constexpr Pc2Parts MakePc2Parts() {
    Pc2Parts parts{};
    for (int half = 0; half < 2; ++half) {
        for (int chunk = 0; chunk < 4; ++chunk) {
            for (uint32_t v = 0; v < 128; ++v) {
                const uint32_t bits = v << (21 - 7 * chunk);   // bit 1 of the half is bit 27
                uint32_t groups[8] = {};
                for (int k = 0; k < 48; ++k) {
                    const int src = kPC2[k] - 28 * half;        // 1..28 within this half
                    if (src < 1 || src > 28) continue;
                    if (bits & (1u << (28 - src))) groups[k / 6] |= 1u << (5 - k % 6);
                }
                parts[half][chunk][v].a = (groups[0] << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
                parts[half][chunk][v].b = (groups[1] << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
            }
        }
    }
    return parts;
}

constexpr auto kPc2Parts = MakePc2Parts();

inline bool Bit(const uint8_t* bytes, int bitNumber) {  // bitNumber from 1, MSB first
    return (bytes[(bitNumber - 1) >> 3] >> (7 - ((bitNumber - 1) & 7))) & 1;
}

}  // namespace

void CDes::SetKey(const uint8_t key[8], Direction dir) {
    // C and D, 28 bits each, kept in the low bits of two words.
    uint32_t c = 0, d = 0;
    for (int i = 0; i < 28; ++i) {
        c = (c << 1) | Bit(key, kPC1[i]);
        d = (d << 1) | Bit(key, kPC1[28 + i]);
    }
    uint32_t rounds[32];
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
        }
        uint32_t a = 0, b = 0;
        for (int chunk = 0; chunk < 4; ++chunk) {
            const unsigned shift = 21 - 7 * chunk;
            const SubkeyPart& pc = kPc2Parts[0][chunk][(c >> shift) & 0x7F];
            const SubkeyPart& pd = kPc2Parts[1][chunk][(d >> shift) & 0x7F];
            a |= pc.a | pd.a;
            b |= pc.b | pd.b;
        }
        rounds[2 * round] = a;
        rounds[2 * round + 1] = b;
    }
    for (int round = 0; round < 16; ++round) {
        const int from = dir == Encrypt ? round : 15 - round;
        m_subkeys[2 * round] = rounds[2 * from];
        m_subkeys[2 * round + 1] = rounds[2 * from + 1];
    }
}

void CDes::ProcessBlock(const uint8_t in[8], uint8_t out[8]) const {
    ProcessBlocks(in, out, 1);
}

void CDes::ProcessBlocks(const uint8_t* in, uint8_t* out, size_t blockCount) const {
    const uint32_t* const k = m_subkeys;
    for (size_t n = 0; n < blockCount; ++n, in += 8, out += 8) {
        uint32_t l = LoadBE(in), r = LoadBE(in + 4);
        InitialPermutation(l, r);
        l = RotL(l, 1);
        r = RotL(r, 1);
        for (int round = 0; round < 32; round += 4) {
            l ^= Feistel(r, k + round);
            r ^= Feistel(l, k + round + 2);
        }
        // The last round does not swap the halves: R16 comes first into the final permutation.
        l = RotR(l, 1);
        r = RotR(r, 1);
        FinalPermutation(r, l);
        StoreBE(r, out);
        StoreBE(l, out + 4);
    }
}
