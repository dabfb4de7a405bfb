// The noble-rank rules as the main module answers them: the ladder, the titles, the rates and the
// privilege look-up over the block the "z" server sends.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "mainlogic/NobleRank.h"

namespace {

SGuanjueBlock Block(int count, std::vector<SGuanjueEntry> entries) {
    SGuanjueBlock block;
    std::memset(&block, 0, sizeof block);
    block.nTypeID = 7;
    block.nAreaID = 321;
    block.nCount = count;
    for (size_t i = 0; i < entries.size() && i < kGuanjueMaxEntries; ++i) block.entries[i] = entries[i];
    return block;
}

std::vector<int> g_visited;
void Visit(const SGuanjueEntry& entry, int) { g_visited.push_back(entry.nValue); }

}  // namespace

TEST(NobleRank, LadderAtItsEdges) {
    const struct { int level, rank; } cases[] = {
        {INT_MIN, 0}, {-1, 0}, {0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {9, 2}, {10, 3},
        {14, 3}, {15, 4}, {20, 5}, {25, 6}, {30, 7}, {34, 7}, {35, 8}, {39, 8}, {40, 9},
        // A level whose hundredfold no int holds still ranks at the top.
        {21474837, 9}, {INT_MAX, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(GuanjueRankOfLevel(c.level), c.rank) << "level " << c.level;
}

TEST(NobleRank, TitlesByRankAndSex) {
    EXPECT_STREQ(GuanjueTitleOfRank(GuanjueRankOfLevel(40), false), L"皇后");
    EXPECT_STREQ(GuanjueTitleOfRank(GuanjueRankOfLevel(40), true), L"皇帝");
    EXPECT_STREQ(GuanjueTitleOfRank(GuanjueRankOfLevel(0), true), L"平民");
    EXPECT_STREQ(GuanjueTitleOfRank(GuanjueRankOfLevel(0), false), L"民女");
    EXPECT_STREQ(GuanjueTitleOfRank(5, true), L"大学士");
    EXPECT_STREQ(GuanjueTitleOfRank(7, false), L"太子妃");
    for (int rank = 0; rank < kGuanjueRankCount; ++rank) {
        EXPECT_GT(std::wcslen(GuanjueTitleOfRank(rank, true)), 0u) << rank;
        EXPECT_LE(std::wcslen(GuanjueTitleOfRank(rank, false)), 31u) << rank;
    }
    EXPECT_STREQ(GuanjueTitleOfRank(10, true), L"");
    EXPECT_STREQ(GuanjueTitleOfRank(-1, false), L"");
}

TEST(NobleRank, RatesOfNineIndexes) {
    const struct { int index, rate; } cases[] = {
        {INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 5}, {3, 10}, {8, 35}, {9, 0}, {INT_MAX, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GuanjueRateOf(c.index), c.rate) << "index " << c.index;
}

TEST(NobleRank, PrivilegeLookUp) {
    SGuanjueBlock none;
    std::memset(&none, 0, sizeof none);
    for (int type : {0, 1, 5, -1}) EXPECT_EQ(GuanjueValueOf(none, 0, type), 0) << "no block yet, type " << type;

    // Two entries of the own rank and the type: the first one's value.
    const SGuanjueBlock two = Block(4, {{2, 5, 11}, {3, 5, 22}, {3, 6, 33}, {3, 5, 44}});
    EXPECT_EQ(GuanjueValueOf(two, 3, 5), 22);
    EXPECT_EQ(GuanjueValueOf(two, 3, 6), 33);
    EXPECT_EQ(GuanjueValueOf(two, 2, 6), 0) << "rank and type must both match";
    EXPECT_EQ(GuanjueValueOf(two, 4, 5), 0);

    // Entries past the count are not read.
    EXPECT_EQ(GuanjueValueOf(Block(1, {{2, 5, 11}, {3, 5, 22}}), 3, 5), 0);

    // A count the block cannot hold reads the 30 entries there are, and no further.
    std::vector<SGuanjueEntry> full(kGuanjueMaxEntries, SGuanjueEntry{0, 0, 0});
    for (int i = 0; i < kGuanjueMaxEntries; ++i) full[size_t(i)] = {9, 100 + i, i + 1};
    const SGuanjueBlock over = Block(40, full);
    EXPECT_EQ(GuanjueEntryCount(over), 30);
    EXPECT_EQ(GuanjueValueOf(over, 9, 129), 30) << "the last entry is read";
    g_visited.clear();
    EXPECT_EQ(GuanjueValueOf(over, 9, 999, &Visit), 0);
    EXPECT_EQ(g_visited.size(), 30u);

    // A negative count reads nothing.
    const SGuanjueBlock negative = Block(-1, {{3, 5, 22}});
    EXPECT_EQ(GuanjueEntryCount(negative), 0);
    EXPECT_EQ(GuanjueEntryCount(Block(INT_MIN, {})), 0);
    g_visited.clear();
    EXPECT_EQ(GuanjueValueOf(negative, 3, 5, &Visit), 0);
    EXPECT_TRUE(g_visited.empty());
}
