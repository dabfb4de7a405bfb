// The family server's wire: main id, sub ids, the family and member records and every fixed body.
// Little-endian, packed, fixed zero-filled character arrays. No Windows headers: the stand-in
// family server compiles the same records as the module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logicbase/interfaces/NetMessageHead.h"

constexpr uint32_t FAMILY_MAIN_ID = 0x1000030;
constexpr uint32_t VIP_MAIN_ID = 113;       // assistant 1: a user's new VIP level
constexpr uint32_t IGNORED_MAIN_ID = 300;   // registered, never acted upon
constexpr uint32_t VIP_SUB_LEVEL = 1;

enum FamilySub : uint32_t {
    FAMILY_SUB_LIST = 1,
    FAMILY_SUB_GROUP_LIST = 2,
    FAMILY_SUB_USER_LIST = 3,
    FAMILY_SUB_CREATE = 4,
    FAMILY_SUB_JOIN = 5,
    FAMILY_SUB_JOIN_APPLY = 6,
    FAMILY_SUB_JOIN_ANSWER = 7,
    FAMILY_SUB_CREATE_COND = 8,
    FAMILY_SUB_CHAT = 9,
    FAMILY_SUB_KICK = 10,
    FAMILY_SUB_EXIT = 11,
    FAMILY_SUB_LOGIN = 12,
    FAMILY_SUB_CREATE_RESULT = 14,
    FAMILY_SUB_SET_NOTICE = 15,
    FAMILY_SUB_NOTICE_CHANGED = 16,
    FAMILY_SUB_MEMBER_EXITED = 17,
    FAMILY_SUB_TOO_FREQUENT = 20,
    FAMILY_SUB_NOTIFY = 21,
    FAMILY_SUB_REMOVE_MEMBER = 23,
    FAMILY_SUB_FILE = 24,
    FAMILY_SUB_ONLINE = 25,
    FAMILY_SUB_MEMBER_INFO = 26,
    FAMILY_SUB_SET_AUTO_AGREE = 27,
    FAMILY_SUB_AUTO_AGREE_CHANGED = 28,
};

// Result codes the client reads.
constexpr uint32_t kUserListLastPart = 2;   // uHandleCode of the last part of sub 3
constexpr uint32_t kAutoAgreeSetOk = 2;     // uHandleCode of a successful sub 27
constexpr uint32_t kKickDone = 1;           // uHandleCode of a successful sub 10

// Longest chat text with its terminating zero, and the data of one file chunk.
constexpr uint32_t kMaxChatTextLength = 1599;
constexpr uint32_t kMaxFileChunkData = 1799;

#pragma pack(push, 1)

struct FamilyGroupRecord {
    uint32_t uReserve0;         // not interpreted by the client
    uint32_t uReserve4;         // not interpreted by the client
    uint32_t uGroupID;
    uint32_t uMasterID;
    uint32_t uMemberCount;
    char szMasterName[24];      // UTF-8 on the wire
    char szGroupName[32];       // UTF-8 on the wire
    char szSignature[128];      // UTF-8 on the wire
    char szNotice[128];         // UTF-8 on the wire
};

struct FamilyUserRecord {
    uint32_t uGroupID;
    uint32_t uUserID;
    char szName[24];            // UTF-8 on the wire
    uint32_t uMemberKind;       // carried, not interpreted
    uint32_t uVipLevel;
    uint8_t bOnline;
};

// Head of the list bodies (subs 2 and 3): the records follow.
struct FamilyListHead {
    uint32_t uReserve;
    uint32_t uCount;
};

struct FamilyListRequest {       // sub 1
    uint32_t uAreaID;
    uint32_t uUserID;
    uint32_t uAgencyID;
};

struct FamilyCreateRequest {     // sub 4, client to server
    uint32_t uUserID;
    char szGroupName[32];       // UTF-8, at most 31 bytes
};

struct FamilyJoinRequest {       // sub 5, client to server
    uint32_t uUserID;
    uint32_t uMasterID;
    uint32_t uGroupID;
};

struct FamilyJoinApply {         // sub 6, server to client
    uint32_t uUserID;
    uint32_t uVipLevel;
    char szName[24];            // UTF-8
    uint32_t uReserve;
};

struct FamilyJoinAnswer {        // sub 7, both ways
    uint32_t uMasterID;
    uint32_t uUserID;
    uint32_t uVipLevel;
    char szName[24];            // UTF-8, at most 23 bytes
    uint32_t uAnswer;           // 1 agree, 0 refuse
};

struct FamilyCreateCondRequest { // sub 8, client to server
    uint32_t uUserID;
};

struct FamilyCreateCond {        // sub 8, server to client
    uint32_t uCreateCondition;  // kept, not used
    uint32_t uVipLevel;
    uint32_t uLevel;
};

struct FamilyChatHead {          // subs 9 and 20; L text bytes follow
    uint32_t uSenderID;
    uint32_t uReceiverID;       // group id in family chat, user id in private chat
    uint32_t uIsGroup;
    uint32_t uLength;           // text bytes including the terminating zero
};

struct FamilyKick {              // sub 10, both ways
    uint32_t uKickerID;
    uint32_t uMasterID;
    uint32_t uGroupID;
    uint32_t uUserID;
};

struct FamilyExitRequest {       // sub 11, client to server
    uint32_t uUserID;
    uint32_t uGroupID;
};

struct FamilyUserIdBody {        // sub 11 reply, 12 request, 17
    uint32_t uUserID;
};

struct FamilyNotice {            // subs 15 and 16
    uint32_t uMasterID;
    uint32_t uGroupID;
    char szSignature[128];      // UTF-8
    char szNotice[128];         // UTF-8
};

struct FamilyNotify {            // sub 21
    uint32_t uUserID;
    uint32_t uKind;
};

struct FamilyRemoveMember {      // sub 23
    uint32_t uUserID;           // the signed-in user
    uint32_t uRemovedID;
};

struct FamilyFileChunkHead {     // sub 24; uLength data bytes follow
    uint32_t uSenderID;
    uint32_t uTo;
    uint8_t bKind;              // 1 family chat, 0 one-to-one
    uint32_t uIdLow;
    uint32_t uIdHigh;
    uint8_t bContinuation;
    uint8_t bLast;
    uint16_t uLength;
};

struct FamilyOnline {            // sub 25
    uint32_t uUserID;
    uint8_t bOnline;
};

struct FamilyMemberInfo {        // sub 26, both ways
    uint32_t uUserID;
    uint32_t uVipLevel;
    char szName[24];            // UTF-8, at most 23 bytes
};

struct FamilyAutoAgree {         // subs 27 and 28
    uint32_t uGroupID;
    uint32_t uMasterID;
    uint8_t bAutoAgree;
};

struct VipLevelChange {          // main 113, assistant 1
    uint32_t uUserID;
    uint8_t byReserve4[28];
    uint32_t uVipLevel;
};

#pragma pack(pop)

#define ZQ_FAMILY_AT(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " offset")

static_assert(sizeof(FamilyGroupRecord) == 332, "family record is 332 bytes");
ZQ_FAMILY_AT(FamilyGroupRecord, uGroupID, 8);
ZQ_FAMILY_AT(FamilyGroupRecord, uMasterID, 12);
ZQ_FAMILY_AT(FamilyGroupRecord, uMemberCount, 16);
ZQ_FAMILY_AT(FamilyGroupRecord, szMasterName, 20);
ZQ_FAMILY_AT(FamilyGroupRecord, szGroupName, 44);
ZQ_FAMILY_AT(FamilyGroupRecord, szSignature, 76);
ZQ_FAMILY_AT(FamilyGroupRecord, szNotice, 204);

static_assert(sizeof(FamilyUserRecord) == 41, "member record is 41 bytes");
ZQ_FAMILY_AT(FamilyUserRecord, uUserID, 4);
ZQ_FAMILY_AT(FamilyUserRecord, szName, 8);
ZQ_FAMILY_AT(FamilyUserRecord, uMemberKind, 32);
ZQ_FAMILY_AT(FamilyUserRecord, uVipLevel, 36);
ZQ_FAMILY_AT(FamilyUserRecord, bOnline, 40);

static_assert(sizeof(FamilyListHead) == 8, "list head");
static_assert(sizeof(FamilyListRequest) == 12, "sub 1 body");
ZQ_FAMILY_AT(FamilyListRequest, uUserID, 4);
ZQ_FAMILY_AT(FamilyListRequest, uAgencyID, 8);
static_assert(sizeof(FamilyCreateRequest) == 36, "sub 4 request body");
ZQ_FAMILY_AT(FamilyCreateRequest, szGroupName, 4);
static_assert(sizeof(FamilyJoinRequest) == 12, "sub 5 request body");
ZQ_FAMILY_AT(FamilyJoinRequest, uMasterID, 4);
ZQ_FAMILY_AT(FamilyJoinRequest, uGroupID, 8);
static_assert(sizeof(FamilyJoinApply) == 36, "sub 6 body");
ZQ_FAMILY_AT(FamilyJoinApply, uVipLevel, 4);
ZQ_FAMILY_AT(FamilyJoinApply, szName, 8);
ZQ_FAMILY_AT(FamilyJoinApply, uReserve, 32);
static_assert(sizeof(FamilyJoinAnswer) == 40, "sub 7 body");
ZQ_FAMILY_AT(FamilyJoinAnswer, uUserID, 4);
ZQ_FAMILY_AT(FamilyJoinAnswer, uVipLevel, 8);
ZQ_FAMILY_AT(FamilyJoinAnswer, szName, 12);
ZQ_FAMILY_AT(FamilyJoinAnswer, uAnswer, 36);
static_assert(sizeof(FamilyCreateCondRequest) == 4, "sub 8 request body");
static_assert(sizeof(FamilyCreateCond) == 12, "sub 8 reply body");
ZQ_FAMILY_AT(FamilyCreateCond, uVipLevel, 4);
ZQ_FAMILY_AT(FamilyCreateCond, uLevel, 8);
static_assert(sizeof(FamilyChatHead) == 16, "sub 9 head");
ZQ_FAMILY_AT(FamilyChatHead, uReceiverID, 4);
ZQ_FAMILY_AT(FamilyChatHead, uIsGroup, 8);
ZQ_FAMILY_AT(FamilyChatHead, uLength, 12);
static_assert(sizeof(FamilyKick) == 16, "sub 10 body");
ZQ_FAMILY_AT(FamilyKick, uMasterID, 4);
ZQ_FAMILY_AT(FamilyKick, uGroupID, 8);
ZQ_FAMILY_AT(FamilyKick, uUserID, 12);
static_assert(sizeof(FamilyExitRequest) == 8, "sub 11 request body");
static_assert(sizeof(FamilyUserIdBody) == 4, "user id body");
static_assert(sizeof(FamilyNotice) == 264, "sub 15 body");
ZQ_FAMILY_AT(FamilyNotice, uGroupID, 4);
ZQ_FAMILY_AT(FamilyNotice, szSignature, 8);
ZQ_FAMILY_AT(FamilyNotice, szNotice, 136);
static_assert(sizeof(FamilyNotify) == 8, "sub 21 body");
static_assert(sizeof(FamilyRemoveMember) == 8, "sub 23 body");
static_assert(sizeof(FamilyFileChunkHead) == 21, "sub 24 chunk head");
ZQ_FAMILY_AT(FamilyFileChunkHead, uTo, 4);
ZQ_FAMILY_AT(FamilyFileChunkHead, bKind, 8);
ZQ_FAMILY_AT(FamilyFileChunkHead, uIdLow, 9);
ZQ_FAMILY_AT(FamilyFileChunkHead, uIdHigh, 13);
ZQ_FAMILY_AT(FamilyFileChunkHead, bContinuation, 17);
ZQ_FAMILY_AT(FamilyFileChunkHead, bLast, 18);
ZQ_FAMILY_AT(FamilyFileChunkHead, uLength, 19);
static_assert(sizeof(FamilyOnline) == 5, "sub 25 body");
static_assert(sizeof(FamilyMemberInfo) == 32, "sub 26 body");
ZQ_FAMILY_AT(FamilyMemberInfo, uVipLevel, 4);
ZQ_FAMILY_AT(FamilyMemberInfo, szName, 8);
static_assert(sizeof(FamilyAutoAgree) == 9, "sub 27 body");
ZQ_FAMILY_AT(FamilyAutoAgree, uMasterID, 4);
ZQ_FAMILY_AT(FamilyAutoAgree, bAutoAgree, 8);
static_assert(sizeof(VipLevelChange) == 36, "main 113 body");
ZQ_FAMILY_AT(VipLevelChange, uVipLevel, 32);

#undef ZQ_FAMILY_AT
