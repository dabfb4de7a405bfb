/*
 * Encrypts and decrypts single 16-byte blocks with AES-128, folding the substitution, row shift
 * and column mix of a round into four table lookups per column. AesSetKey builds the shared tables
 * on first use and expands the key into both schedules of an AesContext. It must run before either
 * block function, because these read the tables and the context without checking them. The block
 * functions themselves change nothing but their output block.
 */
#include "updater/Aes.h"

namespace {

// Filled by AesGenerateTables and only read afterwards. Tables 1 to 3 of g_fwd and g_inv are table
// 0 rotated left by 8, 16 and 24 bits, one for each byte position in a column.
uint8_t g_sbox[256], g_invSbox[256];
uint32_t g_fwd[4][256], g_inv[4][256];
uint32_t g_rcon[10];
bool g_tablesReady = false;

// Doubles x in GF(2^8): when the top bit is shifted out, 0x1B folds it back in, so 0x80 gives 0x1B
// and 0x57 gives 0xAE.
inline uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Multiplies in GF(2^8): a doubles for each bit of b and is XORed in where that bit is set.
// Mul(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

// With byte 0 lowest, a right rotation brings byte 1 to the front, as the key schedule's RotWord
// needs.
inline uint32_t Rotr8(uint32_t x) { return (x >> 8) | (x << 24); }

// Words are little-endian: byte 0 of a column is the low byte.
void AesGenerateTables() {
    // Powers and logarithms of the generator 3 give the multiplicative inverse.
    uint8_t pow[256], log[256];
    uint8_t x = 1;
    for (int i = 0; i < 256; ++i) {
        pow[i] = x;
        log[x] = static_cast<uint8_t>(i);
        // This multiplies x by 3. The powers repeat after 255 steps, so the last pass stores 1
        // again and leaves log[1] at 255.
        x = static_cast<uint8_t>(x ^ XTime(x));
    }
    for (int i = 0; i < 256; ++i) {
        // The inverse of 3^n is 3^(255-n); zero has no inverse and maps to 0.
        uint8_t inv = i ? pow[255 - log[i]] : 0;
        uint8_t s = inv;
        // XORs in the left rotations of inv by 1 to 4 bits. For inv = 1 this gives 0x1F, and 0x63
        // then makes g_sbox[1] 0x7C.
        for (int k = 1; k <= 4; ++k) s ^= static_cast<uint8_t>((inv << k) | (inv >> (8 - k)));
        s ^= 0x63;
        g_sbox[i] = s;
        g_invSbox[s] = static_cast<uint8_t>(i);
    }
    uint8_t rc = 1;
    for (int i = 0; i < 10; ++i) {
        g_rcon[i] = rc;
        rc = XTime(rc);
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = g_sbox[i];
        // The S-box output times the MixColumns factors 2, 1, 1, 3, low byte first.
        const uint32_t f = static_cast<uint32_t>(Mul(s, 2)) | (static_cast<uint32_t>(s) << 8) |
                           (static_cast<uint32_t>(s) << 16) | (static_cast<uint32_t>(Mul(s, 3)) << 24);
        const uint8_t v = g_invSbox[i];
        const uint32_t r = static_cast<uint32_t>(Mul(v, 14)) | (static_cast<uint32_t>(Mul(v, 9)) << 8) |
                           (static_cast<uint32_t>(Mul(v, 13)) << 16) |
                           (static_cast<uint32_t>(Mul(v, 11)) << 24);
        g_fwd[0][i] = f;
        g_inv[0][i] = r;
        for (int t = 1; t < 4; ++t) {
            g_fwd[t][i] = (g_fwd[t - 1][i] << 8) | (g_fwd[t - 1][i] >> 24);
            g_inv[t][i] = (g_inv[t - 1][i] << 8) | (g_inv[t - 1][i] >> 24);
        }
    }
    g_tablesReady = true;
}

inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t SubWord(uint32_t w) {
    return static_cast<uint32_t>(g_sbox[w & 0xFF]) | (static_cast<uint32_t>(g_sbox[(w >> 8) & 0xFF]) << 8) |
           (static_cast<uint32_t>(g_sbox[(w >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(g_sbox[w >> 24]) << 24);
}

// InvMixColumns of one round-key word, through the inverse tables and the S-box.
inline uint32_t InvMixWord(uint32_t w) {
    // The g_inv tables already contain the inverse S-box, so looking up through g_sbox cancels it
    // and leaves only the column mix.
    return g_inv[0][g_sbox[w & 0xFF]] ^ g_inv[1][g_sbox[(w >> 8) & 0xFF]] ^
           g_inv[2][g_sbox[(w >> 16) & 0xFF]] ^ g_inv[3][g_sbox[w >> 24]];
}

}  // namespace

void AesSetKey(AesContext& ctx, const uint8_t key[16]) {
    if (!g_tablesReady) AesGenerateTables();
    ctx.rounds = 10;
    uint32_t* rk = ctx.encRoundKeys;
    for (int i = 0; i < 4; ++i) rk[i] = Load32(key + 4 * i);
    for (int i = 4; i < 44; ++i) {
        uint32_t t = rk[i - 1];
        // Every fourth word starts a new round key; i = 4 takes g_rcon[0] and i = 40 takes
        // g_rcon[9].
        if (i % 4 == 0) t = SubWord(Rotr8(t)) ^ g_rcon[i / 4 - 1];
        rk[i] = rk[i - 4] ^ t;
    }
    for (int i = 44; i < 64; ++i) rk[i] = 0;
    // The equivalent inverse cipher: round keys in reverse order, the inner ones mixed.
    uint32_t* dk = ctx.decRoundKeys;
    for (int r = 0; r <= 10; ++r)
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = rk[4 * (10 - r) + c];
            // The first and last decryption keys meet no column mix, so they stay as they are.
            dk[4 * r + c] = (r == 0 || r == 10) ? w : InvMixWord(w);
        }
    for (int i = 44; i < 64; ++i) dk[i] = 0;
}

void AesEncryptBlock(const AesContext& ctx, const uint8_t in[16], uint8_t out[16]) {
    const uint32_t* rk = ctx.encRoundKeys;
    // The whole input is loaded before anything is stored, so in and out may be the same buffer.
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    const uint32_t *T0 = g_fwd[0], *T1 = g_fwd[1], *T2 = g_fwd[2], *T3 = g_fwd[3];
    for (int r = 1; r < ctx.rounds; ++r) {
        rk += 4;
        // ShiftRows is done by the choice of words: column 0 takes its bytes from columns 0, 1, 2,
        // 3. The results go to t0 to t3 because all four lookups need the old state.
        const uint32_t t0 = T0[s0 & 0xFF] ^ T1[(s1 >> 8) & 0xFF] ^ T2[(s2 >> 16) & 0xFF] ^ T3[s3 >> 24] ^ rk[0];
        const uint32_t t1 = T0[s1 & 0xFF] ^ T1[(s2 >> 8) & 0xFF] ^ T2[(s3 >> 16) & 0xFF] ^ T3[s0 >> 24] ^ rk[1];
        const uint32_t t2 = T0[s2 & 0xFF] ^ T1[(s3 >> 8) & 0xFF] ^ T2[(s0 >> 16) & 0xFF] ^ T3[s1 >> 24] ^ rk[2];
        const uint32_t t3 = T0[s3 & 0xFF] ^ T1[(s0 >> 8) & 0xFF] ^ T2[(s1 >> 16) & 0xFF] ^ T3[s2 >> 24] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    // The last round has no column mix, so it uses the plain S-box.
    const uint8_t* S = g_sbox;
    Store32(out, (S[s0 & 0xFF] | (S[(s1 >> 8) & 0xFF] << 8) | (S[(s2 >> 16) & 0xFF] << 16) |
                  (static_cast<uint32_t>(S[s3 >> 24]) << 24)) ^ rk[0]);
    Store32(out + 4, (S[s1 & 0xFF] | (S[(s2 >> 8) & 0xFF] << 8) | (S[(s3 >> 16) & 0xFF] << 16) |
                      (static_cast<uint32_t>(S[s0 >> 24]) << 24)) ^ rk[1]);
    Store32(out + 8, (S[s2 & 0xFF] | (S[(s3 >> 8) & 0xFF] << 8) | (S[(s0 >> 16) & 0xFF] << 16) |
                      (static_cast<uint32_t>(S[s1 >> 24]) << 24)) ^ rk[2]);
    Store32(out + 12, (S[s3 & 0xFF] | (S[(s0 >> 8) & 0xFF] << 8) | (S[(s1 >> 16) & 0xFF] << 16) |
                       (static_cast<uint32_t>(S[s2 >> 24]) << 24)) ^ rk[3]);
}

void AesDecryptBlock(const AesContext& ctx, const uint8_t in[16], uint8_t out[16]) {
    const uint32_t* rk = ctx.decRoundKeys;
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    const uint32_t *T0 = g_inv[0], *T1 = g_inv[1], *T2 = g_inv[2], *T3 = g_inv[3];
    for (int r = 1; r < ctx.rounds; ++r) {
        rk += 4;
        // The inverse row shift runs the other way: column 0 takes its bytes from columns 0, 3, 2,
        // 1.
        const uint32_t t0 = T0[s0 & 0xFF] ^ T1[(s3 >> 8) & 0xFF] ^ T2[(s2 >> 16) & 0xFF] ^ T3[s1 >> 24] ^ rk[0];
        const uint32_t t1 = T0[s1 & 0xFF] ^ T1[(s0 >> 8) & 0xFF] ^ T2[(s3 >> 16) & 0xFF] ^ T3[s2 >> 24] ^ rk[1];
        const uint32_t t2 = T0[s2 & 0xFF] ^ T1[(s1 >> 8) & 0xFF] ^ T2[(s0 >> 16) & 0xFF] ^ T3[s3 >> 24] ^ rk[2];
        const uint32_t t3 = T0[s3 & 0xFF] ^ T1[(s2 >> 8) & 0xFF] ^ T2[(s1 >> 16) & 0xFF] ^ T3[s0 >> 24] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    const uint8_t* S = g_invSbox;
    Store32(out, (S[s0 & 0xFF] | (S[(s3 >> 8) & 0xFF] << 8) | (S[(s2 >> 16) & 0xFF] << 16) |
                  (static_cast<uint32_t>(S[s1 >> 24]) << 24)) ^ rk[0]);
    Store32(out + 4, (S[s1 & 0xFF] | (S[(s0 >> 8) & 0xFF] << 8) | (S[(s3 >> 16) & 0xFF] << 16) |
                      (static_cast<uint32_t>(S[s2 >> 24]) << 24)) ^ rk[1]);
    Store32(out + 8, (S[s2 & 0xFF] | (S[(s1 >> 8) & 0xFF] << 8) | (S[(s0 >> 16) & 0xFF] << 16) |
                      (static_cast<uint32_t>(S[s3 >> 24]) << 24)) ^ rk[2]);
    Store32(out + 12, (S[s3 & 0xFF] | (S[(s2 >> 8) & 0xFF] << 8) | (S[(s1 >> 16) & 0xFF] << 16) |
                       (static_cast<uint32_t>(S[s0 >> 24]) << 24)) ^ rk[3]);
}
