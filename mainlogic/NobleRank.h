// The noble rank ("guanjue"): ten titles on a ladder that follows the user's level, and the
// privilege block in which the "z" server grants values per rank and privilege type. No Windows
// in here: the rules are checked natively, and the main module answers its slots with them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kGuanjueRankCount = 10;
constexpr int kGuanjueMaxEntries = 30;

#pragma pack(push, 1)
struct SGuanjueEntry {
    int32_t nRank;    // 0 to 9
    int32_t nType;    // privilege type
    int32_t nValue;
};

// Kept as the "z" server sends it (main 100, sub 11), little-endian.
struct SGuanjueBlock {
    int32_t nTypeID;
    int32_t nAreaID;
    int32_t nCount;   // entries in use; the server's word, so it is read within 0..30
    SGuanjueEntry entries[kGuanjueMaxEntries];
};
#pragma pack(pop)

static_assert(sizeof(SGuanjueEntry) == 12, "privilege entry is 12 bytes");
static_assert(sizeof(SGuanjueBlock) == 372, "privilege block is 372 bytes");
static_assert(offsetof(SGuanjueBlock, nAreaID) == 4 && offsetof(SGuanjueBlock, nCount) == 8 &&
              offsetof(SGuanjueBlock, entries) == 12, "privilege block layout");

// The rank 0 to 9 of a level: below 3, 5, 10, 15, 20, 25, 30, 35, 40 the ranks 0 to 8, else 9.
// The level is compared as it is; scaling it first would overflow for large levels.
int GuanjueRankOfLevel(int level);

// The title of a rank (0 to 9) from the male or the female table; an empty text for any other.
const wchar_t* GuanjueTitleOfRank(int rank, bool male);

// The rate of an index 0 to 8; 0 for any other (the table has nine values for ten ranks).
int GuanjueRateOf(int index);

// The entries of a block that are read: its count, within 0 and 30.
int GuanjueEntryCount(const SGuanjueBlock& block);

// Called for every entry the look-up reads, with the rank it looks for.
using GuanjueEntryVisitor = void (*)(const SGuanjueEntry& entry, int ownRank);

// The value of the first read entry of the rank and the type; 0 when none matches.
int GuanjueValueOf(const SGuanjueBlock& block, int ownRank, int type,
                   GuanjueEntryVisitor visit = nullptr);
