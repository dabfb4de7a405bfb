/*
 * Decides from the header and body whether a received message has the size its sub requires, and
 * words the log line for a dropped one. The main id is looked at first, then the header size, and
 * only then the row for the sub. Rows compare sizes before they read the body, so a count or
 * length taken from the wire never leads to a read past its end.
 */
#include "family/protocol/FamilyValidator.h"

#include <cstdio>
#include <cstring>

namespace {

// Copying the bytes lets the value sit at an unaligned address; the caller must already have
// checked that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Subs 2 and 3: a count, then exactly that many records. In 64 bits, so no count wraps.
bool ListSizeMatches(uint64_t size, uint64_t body, const uint8_t* p, uint64_t record) {
    if (body < sizeof(FamilyListHead)) return false;
    const uint64_t count = ReadU32(p + offsetof(FamilyListHead, uCount));
    // Two 41-byte records need 24 + 8 + 82 = 114 bytes in all; one byte more or less is refused.
    return size == 24 + sizeof(FamilyListHead) + record * count;
}

// Subs 9 and 20: 1 <= L <= 1599, size 40 + L, the text's last byte 0.
bool ChatSizeMatches(uint64_t size, uint64_t body, const uint8_t* p) {
    if (body < sizeof(FamilyChatHead)) return false;
    const uint64_t length = ReadU32(p + offsetof(FamilyChatHead, uLength));
    if (length < 1 || length > kMaxChatTextLength) return false;
    if (size != 24 + sizeof(FamilyChatHead) + length) return false;
    // This read depends on the checks above: length is at least 1, and the exact size proves that
    // the last text byte lies inside the body.
    return p[sizeof(FamilyChatHead) + length - 1] == 0;
}

// A chunk may be empty, and its 16-bit length has no upper limit here beyond matching the size: 3
// data bytes need 24 + 21 + 3 = 48.
bool ChunkSizeMatches(uint64_t size, uint64_t body, const uint8_t* p) {
    if (body < sizeof(FamilyFileChunkHead)) return false;
    uint16_t length;
    std::memcpy(&length, p + offsetof(FamilyFileChunkHead, uLength), 2);
    return size == 24 + sizeof(FamilyFileChunkHead) + uint64_t(length);
}

// Rows using == refuse extra bytes, while rows using >= accept a longer body, so a handler may
// rely only on the fixed part there.
bool FamilyRow(uint32_t sub, uint64_t size, uint64_t body, const uint8_t* p) {
    switch (sub) {
    case FAMILY_SUB_GROUP_LIST: return ListSizeMatches(size, body, p, sizeof(FamilyGroupRecord));
    case FAMILY_SUB_USER_LIST: return ListSizeMatches(size, body, p, sizeof(FamilyUserRecord));
    case FAMILY_SUB_CREATE: return body == sizeof(FamilyGroupRecord);
    case FAMILY_SUB_JOIN_APPLY: return body == sizeof(FamilyJoinApply);
    case FAMILY_SUB_JOIN_ANSWER: return body >= sizeof(FamilyJoinAnswer);
    case FAMILY_SUB_CREATE_COND: return body >= sizeof(FamilyCreateCond);
    case FAMILY_SUB_CHAT:
    case FAMILY_SUB_TOO_FREQUENT: return ChatSizeMatches(size, body, p);
    case FAMILY_SUB_KICK: return body >= sizeof(FamilyKick);
    case FAMILY_SUB_EXIT: return body >= sizeof(FamilyUserIdBody);
    case FAMILY_SUB_SET_NOTICE:
    case FAMILY_SUB_NOTICE_CHANGED: return body >= sizeof(FamilyNotice);
    case FAMILY_SUB_MEMBER_EXITED: return body >= sizeof(FamilyUserIdBody);
    case FAMILY_SUB_NOTIFY: return body >= sizeof(FamilyNotify);
    case FAMILY_SUB_REMOVE_MEMBER: return body >= sizeof(FamilyRemoveMember);
    case FAMILY_SUB_FILE: return ChunkSizeMatches(size, body, p);
    case FAMILY_SUB_ONLINE: return body >= sizeof(FamilyOnline);
    case FAMILY_SUB_MEMBER_INFO: return body >= sizeof(FamilyMemberInfo);
    case FAMILY_SUB_SET_AUTO_AGREE:
    case FAMILY_SUB_AUTO_AGREE_CHANGED: return body >= sizeof(FamilyAutoAgree);
    default: return true;   // 5, 12 and 14 carry only the code; the rest have no effect
    }
}

}  // namespace

bool IsFamilyMessageValid(const NetMessageHead& head, const uint8_t* body) {
    if (head.uMainID != FAMILY_MAIN_ID && head.uMainID != VIP_MAIN_ID) return true;
    const uint64_t size = head.uMessageSize;
    // Must come before the subtraction, which is unsigned: a size of 23 would wrap to a huge body
    // and pass every minimum.
    if (size < sizeof(NetMessageHead)) return false;
    const uint64_t bodySize = size - sizeof(NetMessageHead);
    // A null body is accepted only with no body bytes; the rows that read it fail on their head
    // size first.
    if (bodySize > 0 && !body) return false;
    if (head.uMainID == VIP_MAIN_ID) {
        return head.uAssistantID != VIP_SUB_LEVEL || bodySize >= sizeof(VipLevelChange);
    }
    return FamilyRow(head.uAssistantID, size, bodySize, body);
}

std::string FamilyDropLogLine(const NetMessageHead& head) {
    if (head.uMainID == FAMILY_MAIN_ID && head.uAssistantID == FAMILY_SUB_GROUP_LIST) {
        return "zqFamilyMain::OnGroupListRes  size err";
    }
    // The fixed text and three numbers of up to ten digits fit in 128 bytes, so nothing is cut.
    char line[128];
    std::snprintf(line, sizeof line, "zqFamilyMain::OnSocketMessage dropped main:%u sub:%u size:%u",
                  unsigned(head.uMainID), unsigned(head.uAssistantID), unsigned(head.uMessageSize));
    return line;
}
