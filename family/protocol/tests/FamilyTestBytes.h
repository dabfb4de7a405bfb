// Small byte builders for the family wire tests: little-endian words, raw text and padding.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace familytest {

using Bytes = std::vector<uint8_t>;

inline Bytes& operator<<(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}
struct Text {           // `s` then zeros up to `n` bytes
    std::string s;
    size_t n;
};
inline Bytes& operator<<(Bytes& b, const Text& t) {
    Bytes field(t.n, 0);
    std::memcpy(field.data(), t.s.data(), t.s.size() < t.n ? t.s.size() : t.n);
    b.insert(b.end(), field.begin(), field.end());
    return b;
}
struct Byte {
    uint8_t v;
};
inline Bytes& operator<<(Bytes& b, Byte v) {
    b.push_back(v.v);
    return b;
}

}  // namespace familytest
