/*
 * Reads and writes the index at the head of a pack image: a little-endian entry count, then one
 * record per entry holding a zero-terminated name in 260 bytes, a content offset and a length.
 * Parsing checks the whole index before the caller may use the map, and leaves the map empty on
 * refusal. Building assigns offsets in entry order, so the contents must be written after the head
 * in that same order.
 */
#include "updater/PackImage.h"

#include <algorithm>
#include <cstring>

#include "updater/PathText.h"

namespace {

uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::string LowerAnsiName(const std::string& name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // A trail byte may have the value of a capital letter, such as 0x41; lowering it would
        // make another character.
        if (IsLeadByte(c) && i + 1 < out.size()) {
            ++i;   // a lead byte: its trail byte is part of the same character
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

bool ParsePackIndex(uint32_t size, const uint8_t* image, PackIndexMap& map) {
    map.clear();
    if (!image || size < 4) return false;
    const uint32_t count = Load32(image);
    if (static_cast<int32_t>(count) < 0) return false;
    // With the whole record table inside the image, the loop can read records without further
    // bounds checks.
    if (PackContentStart(count) > size) return false;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = image + 4 + kPackRecordSize * static_cast<uint64_t>(i);
        const void* nul = std::memchr(rec, 0, 260);
        if (!nul) {
            map.clear();
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(rec),
                               static_cast<const uint8_t*>(nul) - rec);
        const uint32_t offset = Load32(rec + 260);
        const uint32_t length = Load32(rec + 264);
        // The sum is 64-bit: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (!IsSafePackEntryName(name) ||
            static_cast<uint64_t>(offset) + length > size ||
            (length > 0 && offset < PackContentStart(count))) {
            map.clear();
            return false;
        }
        if (length > 0) ranges.emplace_back(offset, length);
        // The last of several records with one lower-case name wins, yet the ranges of all of them
        // are checked below.
        map[LowerAnsiName(name)] = std::make_pair(offset, length);
    }
    // Contents lie back to back: entries that share bytes would let a small pack write far
    // more than it holds, so such a pack is corrupt.
    std::sort(ranges.begin(), ranges.end());
    // Once sorted, comparing neighbours is enough: 100+50 against 149 is refused, against 150
    // passes.
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (static_cast<uint64_t>(ranges[i - 1].first) + ranges[i - 1].second > ranges[i].first) {
            map.clear();
            return false;
        }
    }
    return true;
}

bool BuildPackIndex(const std::vector<PackEntry>& entries, std::vector<uint8_t>& head) {
    const uint64_t start = PackContentStart(entries.size());
    uint64_t offset = start;
    for (const PackEntry& e : entries) offset += e.length;
    if (offset > 0xFFFFFFFFull) return false;
    head.assign(static_cast<std::size_t>(start), 0);
    Store32(head.data(), static_cast<uint32_t>(entries.size()));
    offset = start;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PackEntry& e = entries[i];
        // At most 259 bytes, so the zero fill leaves a terminator.
        if (e.name.size() > 259 || !IsSafePackEntryName(e.name)) return false;
        uint8_t* rec = head.data() + 4 + kPackRecordSize * i;
        std::memcpy(rec, e.name.data(), e.name.size());
        Store32(rec + 260, static_cast<uint32_t>(offset));
        Store32(rec + 264, e.length);
        offset += e.length;
    }
    return true;
}
