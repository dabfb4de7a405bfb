/*
 * Turns a level into a rank by walking a table of floors, and answers titles, rates and granted
 * values by rank, index or type. It keeps no state, and out-of-range input gives 0 or an empty
 * text.
 */
#include "mainlogic/NobleRank.h"

namespace {

// The lowest level of ranks 1 to 9.
constexpr int kRankFloor[kGuanjueRankCount - 1] = {3, 5, 10, 15, 20, 25, 30, 35, 40};

const wchar_t* const kMaleTitle[kGuanjueRankCount] = {
    L"平民", L"秀才", L"状元", L"知县", L"州府", L"大学士", L"大将军", L"宰相", L"亲王", L"皇帝"};
const wchar_t* const kFemaleTitle[kGuanjueRankCount] = {
    L"民女", L"秀女", L"格格", L"答应", L"常在", L"贵人", L"淑嫔", L"太子妃", L"贵妃", L"皇后"};

constexpr int kRate[9] = {0, 0, 5, 10, 15, 20, 25, 30, 35};

}  // namespace

int GuanjueRankOfLevel(int level) {
    // Level 12 passes the floors 3, 5 and 10 and stops at 15, which gives rank 3. The count test
    // comes first, so the nine floors are not overrun at rank 9.
    int rank = 0;
    while (rank < kGuanjueRankCount - 1 && level >= kRankFloor[rank]) ++rank;
    return rank;
}

const wchar_t* GuanjueTitleOfRank(int rank, bool male) {
    if (rank < 0 || rank >= kGuanjueRankCount) return L"";
    return male ? kMaleTitle[rank] : kFemaleTitle[rank];
}

int GuanjueRateOf(int index) {
    if (index < 0 || index >= int(sizeof kRate / sizeof kRate[0])) return 0;
    return kRate[index];
}

int GuanjueEntryCount(const SGuanjueBlock& block) {
    if (block.nCount <= 0) return 0;
    return block.nCount < kGuanjueMaxEntries ? block.nCount : kGuanjueMaxEntries;
}

int GuanjueValueOf(const SGuanjueBlock& block, int ownRank, int type, GuanjueEntryVisitor visit) {
    const int count = GuanjueEntryCount(block);
    for (int i = 0; i < count; ++i) {
        const SGuanjueEntry& entry = block.entries[i];
        // Called before the comparison, so the visitor sees the matching entry too, but none after
        // it.
        if (visit) visit(entry, ownRank);
        if (entry.nRank == ownRank && entry.nType == type) return entry.nValue;
    }
    return 0;
}
