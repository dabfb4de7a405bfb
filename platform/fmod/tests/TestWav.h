// Small WAV files for the sound tests: silent mono 16-bit PCM at 8 kHz, so a length in
// milliseconds is exactly 16 data bytes per millisecond.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zqtest {

inline std::vector<std::uint8_t> SilentWav(unsigned ms, bool withData = true) {
    const std::uint32_t data = ms * 16;
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);       // PCM
    put(1, 2);       // mono
    put(8000, 4);    // samples per second
    put(16000, 4);   // bytes per second
    put(2, 2);       // block
    put(16, 2);      // bits
    if (withData) {
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put(data, 4);
        b.resize(b.size() + data);
    }
    return b;
}

inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline bool WriteSilentWav(const std::string& path, unsigned ms) {
    return WriteBytes(path, SilentWav(ms));
}

}  // namespace zqtest
