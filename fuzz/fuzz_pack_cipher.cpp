// The pack cipher frame on real files: what the packer enciphers deciphers to the content and
// its zero padding, and a downloaded frame of any bytes is deciphered or refused cleanly, never
// leaving a partial output behind.
#include <cstring>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "updater/PackCipher.h"

// The first input byte picks a path and the second gives a password length of 0 to 15; the
// password and the body follow. On the even path the body is written as a file, enciphered by
// WritePackFrame and deciphered again by DecipherPackFrame for comparison. On the odd path the
// body itself is taken as the frame, and acceptance must agree with its length. Both paths share
// the progress callback, whose recorded counts are checked after a successful decipher.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool roundTrip = (data[0] & 1) == 0;
    const size_t pwLength = data[1] % 16;
    if (size < 2 + pwLength) return 0;
    std::string password(reinterpret_cast<const char*>(data + 2), pwLength);
    password = password.c_str();   // a C string: it ends at its first NUL
    const uint8_t* body = data + 2 + pwLength;
    const size_t n = size - 2 - pwLength;

    const auto& dir = FreshScratch();
    const std::string input = (dir / "in.bin").string(), frame = (dir / "in.r").string(),
                      plain = (dir / "out.bin").string();
    uint64_t lastRead = 0, bodyLength = 0;
    bool monotonic = true;
    auto progress = [&](uint64_t read, uint64_t total) {
        if (read < lastRead || read > total) monotonic = false;
        lastRead = read;
        bodyLength = total;
    };
    if (roundTrip) {
        WriteBytes(input, body, n);
        FUZZ_CHECK(WritePackFrame(input.c_str(), frame.c_str(), password.c_str(), true));
        const std::vector<uint8_t> sealed = ReadBytes(frame);
        FUZZ_CHECK(sealed.size() == PackFrameLength(n));
        // An empty file still enciphers, but its frame must be refused on the way back.
        if (n == 0) {
            FUZZ_CHECK(!DecipherPackFrame(frame.c_str(), plain.c_str(), password.c_str(), progress));
            FUZZ_CHECK(!std::filesystem::exists(plain));
            return 0;
        }
        uint64_t head = 0;
        // The frame's first 8 bytes hold the unpadded length, lowest byte first: 2C 01 and six
        // zeros give 300.
        for (int i = 0; i < 8; ++i) head |= uint64_t(sealed[i]) << (8 * i);
        FUZZ_CHECK(head == n);
        FUZZ_CHECK(DecipherPackFrame(frame.c_str(), plain.c_str(), password.c_str(), progress));
        const std::vector<uint8_t> out = ReadBytes(plain);
        FUZZ_CHECK(out.size() == sealed.size() - 8);
        FUZZ_CHECK(std::memcmp(out.data(), body, n) == 0);
        for (size_t i = n; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0);
        // Ending at the total rules out progress that stops short, which rising counts alone would
        // let through.
        FUZZ_CHECK(monotonic && lastRead == bodyLength && bodyLength == sealed.size() - 8);
    } else {
        WriteBytes(frame, body, n);
        const bool ok = DecipherPackFrame(frame.c_str(), plain.c_str(), password.c_str(), progress);
        // The length alone decides: a wrong password or an odd head value must not cause a
        // refusal.
        FUZZ_CHECK(ok == (n > 0 && IsPackFrameLength(n)));
        if (ok) {
            // The output keeps its padding; the length in the head does not shorten it.
            FUZZ_CHECK(std::filesystem::file_size(plain) == n - 8);
            FUZZ_CHECK(monotonic && lastRead == n - 8);
        } else {
            FUZZ_CHECK(!std::filesystem::exists(plain));
        }
    }
    return 0;
}
