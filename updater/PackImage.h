// The pack image: a 32-bit count N, N index records of 268 bytes, then the entries' contents
// back to back. All integers are unsigned 32-bit little-endian; offsets count from the
// image's first byte. Bytes after the last content (the cipher's padding) are ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#pragma pack(push, 1)
struct PackIndexRecord {
    char name[260];     // root folder name, '\', path below it; NUL-terminated, NUL-padded
    uint32_t offset;    // where the content begins in the image
    uint32_t length;    // content size in bytes
};
#pragma pack(pop)
static_assert(sizeof(PackIndexRecord) == 268, "index record is 268 bytes");
static_assert(offsetof(PackIndexRecord, offset) == 260, "offset field at 260");
static_assert(offsetof(PackIndexRecord, length) == 264, "length field at 264");

const std::size_t kPackRecordSize = 268;

// Key: the record's name lower-cased (ASCII letters only, and never the second byte of a
// double-byte character of the path code page); value: (offset, length). A later record replaces an earlier one
// with the same key.
typedef std::map<std::string, std::pair<uint32_t, uint32_t>> PackIndexMap;

// Fills the map from the image's index. False, with an empty map, when the index cannot be
// trusted: a size below 4, a negative count, records that do not fit after the count, a
// name field with no NUL, a name that could leave the target folder (see
// IsSafePackEntryName), an entry whose content reaches beyond the image, or two entries
// whose contents share bytes. An image with
// a count of 0 is a valid empty pack.
bool ParsePackIndex(uint32_t size, const uint8_t* image, PackIndexMap& map);

// Lower-cases the ASCII capitals of a text in the path code page (PathText.h), leaving
// double-byte characters whole.
std::string LowerAnsiName(const std::string& name);

// Offset of the first content for N records, in 64 bits: 4 + 268 * N.
inline uint64_t PackContentStart(uint64_t count) { return 4 + kPackRecordSize * count; }

// One record of an image about to be written: the stored name and the content length.
struct PackEntry {
    std::string name;
    uint32_t length;
};
// The count and the records of an image whose entries follow in this order. False when a
// name does not fit the field (259 characters) or is unsafe, or the image would pass 4 GB.
bool BuildPackIndex(const std::vector<PackEntry>& entries, std::vector<uint8_t>& head);
