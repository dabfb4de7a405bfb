/*
 * Builds and opens the enciphered frames that carry server messages. For sending, a salt is drawn
 * from the clock, mixed with the key text into a DES key, and written in the clear into the head
 * ahead of the ciphertext. The receiver reads the head first, rebuilds the key from that salt with
 * BuildFrameKey and only then deciphers, so both ends need the same key settings.
 */
#include "mainlogic/PacketCipher.h"

#include <chrono>
#include <cstring>

#include "mainlogic/Des.h"
#include "mainlogic/PacketKeySettings.h"

namespace {

constexpr size_t kKeyBlockLength = 26;

// Written byte by byte, so the frame is little-endian whatever the host's byte order or the
// pointer's alignment.
void StoreLE32(uint32_t v, uint8_t* p) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t CurrentTick() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void MakeSaltForTick(uint32_t tick, char out[kCipherSaltLength]) {
    // The same linear congruential sequence as the platform C library's rand() after
    // srand(tick), kept local so that concurrent senders share no state.
    const PacketKeySettings& settings = GetPacketKeySettings();
    uint32_t state = tick;
    for (size_t i = 0; i < kCipherSaltLength; ++i) {
        state = state * 214013u + 2531011u;
        // Takes bits 16 to 30 of the state, a value from 0 to 32767, and folds it onto the
        // alphabet.
        const uint32_t r = (state >> 16) & 0x7FFF;
        out[i] = settings.saltAlphabet[r % kSaltAlphabetLength];
    }
}

void MakeSalt(char out[kCipherSaltLength]) { MakeSaltForTick(CurrentTick(), out); }

void BuildFrameKey(const char* keyText, size_t keyTextLength, const char salt[kCipherSaltLength],
                   uint8_t key[8]) {
    const PacketKeySettings& settings = GetPacketKeySettings();
    uint8_t block[kKeyBlockLength];
    for (size_t i = 0; i < kKeyBlockLength; ++i) {
        // The fallback works per position: with a key text of three characters, block[0] to
        // block[2] come from it and bytes 6 and 7 from the fixed text. A null key text uses the
        // fixed text throughout.
        const char c = (keyText && i < keyTextLength) ? keyText[i] : settings.fixedKey[i];
        block[i] = static_cast<uint8_t>(c);
    }
    key[0] = block[0];
    key[1] = block[1];
    for (int i = 0; i < 4; ++i) key[2 + i] = static_cast<uint8_t>(salt[i]);
    key[6] = block[6];
    key[7] = block[7];
}

size_t EncryptEcb(const void* plaintext, size_t size, const uint8_t key[8], uint8_t* out) {
    const size_t length = CipherTextLength(size);
    // An empty plaintext returns before the copy, so its pointer is not touched.
    if (length == 0) return 0;
    std::memcpy(out, plaintext, size);
    // A 13-byte plaintext gives 16 bytes of output, so 3 zeros are added before the blocks are
    // enciphered in place.
    std::memset(out + size, 0, length - size);
    const CDes des(key, CDes::Encrypt);
    des.ProcessBlocks(out, out, length / 8);
    return length;
}

void DecryptEcb(uint8_t* data, size_t length, const uint8_t key[8]) {
    const CDes des(key, CDes::Decrypt);
    des.ProcessBlocks(data, data, length / 8);
}

bool BuildCipherFrameWithSalt(const void* plaintext, size_t size, const char* keyText,
                              size_t keyTextLength, const char salt[kCipherSaltLength],
                              uint8_t* frame, size_t capacity, size_t* cipherLength) {
    const size_t length = CipherTextLength(size);
    if (cipherLength) *cipherLength = length;
    // The largest plaintext, 2044 bytes, becomes 2048 of ciphertext and a frame of 2064, which
    // fits the 2085-byte buffer.
    if (size > kMaxCipherPlaintext || length + kCipherFrameHeadSize > capacity) return false;

    StoreLE32(static_cast<uint32_t>(kCipherFrameMarker), frame);
    StoreLE32(static_cast<uint32_t>(length), frame + 4);
    std::memcpy(frame + 8, salt, kCipherSaltLength);
    uint8_t key[8];
    BuildFrameKey(keyText, keyTextLength, salt, key);
    EncryptEcb(plaintext, size, key, frame + kCipherFrameHeadSize);
    return true;
}

bool BuildCipherFrame(const void* plaintext, size_t size, const char* keyText, size_t keyTextLength,
                      uint8_t* frame, size_t capacity, size_t* cipherLength) {
    char salt[kCipherSaltLength];
    MakeSalt(salt);
    return BuildCipherFrameWithSalt(plaintext, size, keyText, keyTextLength, salt, frame, capacity,
                                    cipherLength);
}

bool ReadCipherFrameHead(const uint8_t* head, uint32_t* cipherLength, char salt[kCipherSaltLength]) {
    // Without the marker both outputs stay untouched, so the caller must test the result before
    // using them.
    if (LoadLE32(head) != static_cast<uint32_t>(kCipherFrameMarker)) return false;
    *cipherLength = LoadLE32(head + 4);
    std::memcpy(salt, head + 8, kCipherSaltLength);
    return true;
}
