// The packet cipher frame of the server protocol:
//   int32 marker -1 | int32 ciphertext length L | 8 salt characters | L bytes of DES-ECB
// The plaintext is a NetMessageHead and its body; L is its size rounded up to whole blocks, the
// last block padded with zeros. Each frame's DES key is built from the packet key text (enSeri),
// the fixed key text of the build settings and the frame's salt. The main module enciphers with
// it, the socket service deciphers with it: both compile this one source.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kCipherFrameMarker = -1;
constexpr size_t kCipherFrameHeadSize = 16;   // marker, L, salt
constexpr size_t kCipherSaltLength = 8;
constexpr size_t kMaxCipherFrameSize = 2085;  // the sender's frame buffer
constexpr size_t kMaxCipherPlaintext = 2044;  // the sender's plaintext buffer

// Ciphertext length for a plaintext of `size` bytes: whole DES blocks, 0 for an empty one.
constexpr size_t CipherTextLength(size_t size) { return (size + 7) / 8 * 8; }

// Eight salt characters drawn from the build's salt alphabet with a generator seeded by the
// millisecond tick, so frames made within one tick share their salt. The generator state lives
// on the stack: threads building frames at once never disturb each other or the C library's.
void MakeSalt(char out[kCipherSaltLength]);
void MakeSaltForTick(uint32_t tick, char out[kCipherSaltLength]);

// The frame's DES key: bytes 0, 1, 6 and 7 of a 26-byte block that holds the packet key text,
// completed from the fixed key text where the packet key text is shorter; bytes 2 to 5 are the
// salt's first four characters.
void BuildFrameKey(const char* keyText, size_t keyTextLength, const char salt[kCipherSaltLength],
                   uint8_t key[8]);

// DES-ECB over ceil(size / 8) blocks, the last one zero-padded; returns L. `out` holds L bytes.
size_t EncryptEcb(const void* plaintext, size_t size, const uint8_t key[8], uint8_t* out);
// Deciphers `length` bytes (a multiple of 8) in place.
void DecryptEcb(uint8_t* data, size_t length, const uint8_t key[8]);

// Builds the whole frame into `frame` (capacity bytes) and stores L. Refuses (false, nothing
// written but L) a plaintext above kMaxCipherPlaintext or a frame that does not fit; the sender
// then sends nothing. On success the frame is L + kCipherFrameHeadSize bytes long.
bool BuildCipherFrame(const void* plaintext, size_t size, const char* keyText, size_t keyTextLength,
                      uint8_t* frame, size_t capacity, size_t* cipherLength);
// The same with a given salt (the clock-free core of BuildCipherFrame).
bool BuildCipherFrameWithSalt(const void* plaintext, size_t size, const char* keyText,
                              size_t keyTextLength, const char salt[kCipherSaltLength],
                              uint8_t* frame, size_t capacity, size_t* cipherLength);

// Reads a frame head: true when it carries the marker; L and the salt are then filled in.
// `head` holds kCipherFrameHeadSize bytes. L is returned as sent: the caller checks it.
bool ReadCipherFrameHead(const uint8_t* head, uint32_t* cipherLength, char salt[kCipherSaltLength]);
