// AES-128 (FIPS-197), one 16-byte block at a time, in the table-driven form.
#pragma once
#include <cstdint>

struct AesContext {
    uint32_t encRoundKeys[64];
    uint32_t decRoundKeys[64];   // for the equivalent inverse cipher
    int rounds;                  // 10
};

// Builds the process-wide tables on first use, then expands the 128-bit key.
// The first call must happen before other threads use the block functions.
void AesSetKey(AesContext& ctx, const uint8_t key[16]);
void AesEncryptBlock(const AesContext& ctx, const uint8_t in[16], uint8_t out[16]);
void AesDecryptBlock(const AesContext& ctx, const uint8_t in[16], uint8_t out[16]);
