// The pack image's index: whatever the bytes, an accepted index names only safe entries whose
// contents lie inside the image without sharing bytes, and writing those entries back gives
// the same index.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "updater/PackImage.h"
#include "updater/PathText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    PackIndexMap map;
    if (!ParsePackIndex(static_cast<uint32_t>(size), data, map)) {
        FUZZ_CHECK(map.empty());
        return 0;
    }
    uint32_t count;
    std::memcpy(&count, data, 4);
    FUZZ_CHECK(map.size() <= count);
    // The contents lie back to back in the image: all records together, the replaced ones too,
    // hold no more than the bytes after the index.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length;
        std::memcpy(&length, data + 4 + 268 * size_t(i) + 264, 4);
        total += length;
    }
    FUZZ_CHECK(total <= size - PackContentStart(count));
    std::vector<PackEntry> entries;
    std::vector<uint8_t> contents;
    for (const auto& e : map) {
        const uint32_t offset = e.second.first, length = e.second.second;
        FUZZ_CHECK(uint64_t(offset) + length <= size);
        FUZZ_CHECK(length == 0 || offset >= PackContentStart(count));
        FUZZ_CHECK(IsSafePackEntryName(e.first) && e.first.size() < 260);
        FUZZ_CHECK(LowerAnsiName(e.first) == e.first);
        entries.push_back({e.first, length});
        contents.insert(contents.end(), data + offset, data + offset + length);
    }

    std::vector<uint8_t> image;
    FUZZ_CHECK(BuildPackIndex(entries, image));
    image.insert(image.end(), contents.begin(), contents.end());
    PackIndexMap again;
    FUZZ_CHECK(ParsePackIndex(static_cast<uint32_t>(image.size()), image.data(), again));
    FUZZ_CHECK(again.size() == map.size());
    auto a = map.begin();
    for (auto b = again.begin(); b != again.end(); ++a, ++b) {
        FUZZ_CHECK(a->first == b->first && a->second.second == b->second.second);
        const uint32_t n = a->second.second;
        FUZZ_CHECK(n == 0 || std::memcmp(data + a->second.first, image.data() + b->second.first, n) == 0);
    }
    return 0;
}
