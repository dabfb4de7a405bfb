// The noble-rank slots: the privilege block the "z" server sends is kept as it came, the own rank
// follows from the signed-in user's level, and the rules live in NobleRank.
#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "mainlogic/NobleRank.h"
#include "mainlogic/XMainMode.h"

namespace {

// The kept bytes as a block; the copy also gives the fields their alignment.
SGuanjueBlock BlockOf(const void* bytes) {
    SGuanjueBlock block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

void LogEntry(const SGuanjueEntry& entry, int ownRank) {
    XClientCommon::log("guanjue 循环 ID %d 特权类型%d 自己的官爵级别 = %d", int(entry.nRank),
                       int(entry.nType), ownRank);
}

}  // namespace

void XMainMode::SetGuanjueData(const void* block) {
    static_assert(sizeof m_guanjueData == sizeof(SGuanjueBlock), "the kept block is one privilege block");
    if (!block) {
        std::memset(m_guanjueData, 0, sizeof m_guanjueData);
        return;
    }
    std::memcpy(m_guanjueData, block, sizeof m_guanjueData);
    const SGuanjueBlock kept = BlockOf(m_guanjueData);
    XConfigData::Inst()->GetUserDetailInfo()->nAreaID = kept.nAreaID;
    XClientCommon::log("guanjue 收到类型ID %d 地区ID %d 个数 %d", int(kept.nTypeID), int(kept.nAreaID),
                       int(kept.nCount));
}

int XMainMode::GetGuanjueLevel(int level) {
    XClientCommon::log("guanjue 级别%d", level);
    return GuanjueRankOfLevel(level);
}

SReserved58Result XMainMode::Reserved58(int) { return SReserved58Result{0, 0, 0}; }

int XMainMode::GetGuanjueRate(int index) { return GuanjueRateOf(index); }

int XMainMode::GetFeeDomValueByFeedType(int type) {
    const SGuanjueBlock kept = BlockOf(m_guanjueData);
    XClientCommon::log("guanjue GetFeeDomValueByFeedType 特权类型 %d  个数 %d ", type, int(kept.nCount));
    const int ownRank = GetGuanjueLevel(XConfigData::Inst()->GetUserDetailInfo()->nLevel);
    return GuanjueValueOf(kept, ownRank, type, &LogEntry);
}

const wchar_t* XMainMode::GetGuanjueTitle(int level, bool male) {
    return GuanjueTitleOfRank(GetGuanjueLevel(level), male);
}
