// The packet cipher frame: any plaintext the sender accepts comes back whole from the receiver's
// decode path, and decoding any received frame head and body stays within its bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "mainlogic/PacketCipher.h"

// The input supplies a key of 0 to 31 bytes, a salt and a plaintext, which
// BuildCipherFrameWithSalt turns into a frame. The receiver's steps then run in order:
// ReadCipherFrameHead yields length and salt, BuildFrameKey mixes that salt with the key, and
// DecryptEcb deciphers the body in place. Afterwards the whole input, from its first byte, goes
// through the same steps as a received frame, with no check on the resulting text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kCipherSaltLength) return 0;
    const size_t keyLength = data[0] % 32;
    if (size < 1 + keyLength + kCipherSaltLength) return 0;
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    char salt[kCipherSaltLength];
    std::memcpy(salt, data + 1 + keyLength, kCipherSaltLength);
    const uint8_t* plain = data + 1 + keyLength + kCipherSaltLength;
    const size_t plainSize = size - 1 - keyLength - kCipherSaltLength;

    // Sender, then receiver.
    std::vector<uint8_t> frame(kMaxCipherFrameSize);
    size_t length = 0;
    const bool built = BuildCipherFrameWithSalt(plain, plainSize, key.data(), key.size(), salt,
                                                frame.data(), frame.size(), &length);
    // The length is checked before the result because it must be reported even when the frame is
    // refused.
    FUZZ_CHECK(length == CipherTextLength(plainSize));
    FUZZ_CHECK(built == (plainSize <= kMaxCipherPlaintext && length + kCipherFrameHeadSize <= frame.size()));
    if (built) {
        uint32_t sentLength = 0;
        char sentSalt[kCipherSaltLength];
        FUZZ_CHECK(ReadCipherFrameHead(frame.data(), &sentLength, sentSalt));
        FUZZ_CHECK(sentLength == length && std::memcmp(sentSalt, salt, kCipherSaltLength) == 0);
        uint8_t frameKey[8];
        BuildFrameKey(key.data(), key.size(), sentSalt, frameKey);
        uint8_t* body = frame.data() + kCipherFrameHeadSize;
        DecryptEcb(body, sentLength, frameKey);
        FUZZ_CHECK(plainSize == 0 || std::memcmp(body, plain, plainSize) == 0);
        // The head carries the padded length, so the bytes between the plaintext's end and that
        // length must decipher to zero.
        for (size_t i = plainSize; i < length; ++i) FUZZ_CHECK(body[i] == 0);
    }

    // The input itself taken as a received frame.
    if (size >= kCipherFrameHeadSize) {
        uint32_t sentLength = 0;
        char sentSalt[kCipherSaltLength];
        if (ReadCipherFrameHead(data, &sentLength, sentSalt)) {
            // DecryptEcb writes over its buffer, so it gets a copy and the input stays unchanged.
            std::vector<uint8_t> body(data + kCipherFrameHeadSize, data + size);
            // The stated length may exceed what arrived, and only whole 8-byte blocks are
            // deciphered: 100 stated with 21 present gives 16.
            const size_t n = std::min<size_t>(sentLength, body.size()) / 8 * 8;
            uint8_t frameKey[8];
            BuildFrameKey(key.data(), key.size(), sentSalt, frameKey);
            body.resize(n);
            DecryptEcb(body.data(), n, frameKey);
        }
    }
    return 0;
}
