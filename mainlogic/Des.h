// DES block cipher (FIPS 46-3) in ECB mode, used by the packet cipher frames of the server
// protocol. Written without any platform header so it builds in both trees.
#pragma once

#include <cstddef>
#include <cstdint>

// One DES key schedule, fixed to one direction when it is built. Parity bits of the key are
// ignored, as the standard's key schedule drops them.
class CDes {
public:
    enum Direction { Encrypt, Decrypt };

    CDes() = default;
    CDes(const uint8_t key[8], Direction dir) { SetKey(key, dir); }

    void SetKey(const uint8_t key[8], Direction dir);

    // One 8-byte block; in and out may be the same buffer.
    void ProcessBlock(const uint8_t in[8], uint8_t out[8]) const;

    // Whole blocks, each one independently (ECB); in and out may be the same buffer.
    void ProcessBlocks(const uint8_t* in, uint8_t* out, size_t blockCount) const;

private:
    // Two words per round: the 6-bit key groups 1, 3, 5, 7 and 2, 4, 6, 8, one per byte,
    // laid out as the round function picks them.
    uint32_t m_subkeys[32] = {};
};
