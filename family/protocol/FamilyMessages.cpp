/*
 * Turns received message bodies into records, texts and data, and packs requests into byte bodies.
 * A reader copies the fixed head through ReadFixedBody, then checks the sender's count or length
 * against the bytes uMessageSize leaves: a list is cut to what fits, a chat text or file chunk
 * that claims too much is refused. A builder fills a packed struct and copies it whole through
 * BodyOf, so struct layout is wire layout. No state is kept between calls.
 */
#include "family/protocol/FamilyMessages.h"

#include <cstring>

#include "family/protocol/FamilyText.h"

namespace {

// Returns an empty list both for a body too short for its head and for a count of zero; callers
// cannot tell them apart.
template <class Record>
std::vector<Record> ReadList(const NetMessageHead& head, const uint8_t* body) {
    std::vector<Record> out;
    FamilyListHead list;
    if (!ReadFixedBody(head, body, list)) return out;
    // ReadFixedBody has passed, so the subtraction cannot wrap. With 332-byte records and 700
    // bytes after the list head, available is 2; a uCount of 5 then yields 2 records and the 36
    // odd bytes are ignored.
    const uint64_t available = (uint64_t(head.uMessageSize) - 24 - sizeof list) / sizeof(Record);
    const uint64_t count = list.uCount < available ? list.uCount : available;
    out.resize(size_t(count));
    if (count) std::memcpy(out.data(), body + sizeof list, size_t(count) * sizeof(Record));
    return out;
}

}  // namespace

std::vector<FamilyGroupRecord> ReadGroupList(const NetMessageHead& head, const uint8_t* body) {
    return ReadList<FamilyGroupRecord>(head, body);
}

std::vector<FamilyUserRecord> ReadUserList(const NetMessageHead& head, const uint8_t* body) {
    return ReadList<FamilyUserRecord>(head, body);
}

bool ReadChatMessage(const NetMessageHead& head, const uint8_t* body, FamilyChatMessage& out) {
    if (!ReadFixedBody(head, body, out.head)) return false;
    const uint64_t room = uint64_t(head.uMessageSize) - 24 - sizeof out.head;
    // On this refusal out.head is already overwritten while out.text keeps its old value.
    if (out.head.uLength > room) return false;
    const char* text = reinterpret_cast<const char*>(body + sizeof out.head);
    // strnlen bounds the scan by uLength, so a text without a terminating zero does not run past
    // the body.
    out.text.assign(text, strnlen(text, out.head.uLength));
    return true;
}

bool ReadFileChunk(const NetMessageHead& head, const uint8_t* body, FamilyFileChunk& out) {
    if (!ReadFixedBody(head, body, out.head)) return false;
    const uint64_t room = uint64_t(head.uMessageSize) - 24 - sizeof out.head;
    if (out.head.uLength > room) return false;
    const uint8_t* data = body + sizeof out.head;
    // Unlike chat text, zero bytes are data here and are kept; a uLength of 0 gives empty data and
    // still succeeds.
    out.data.assign(data, data + out.head.uLength);
    return true;
}

// The result is 64 bits wide so that -1 stays distinct from every 32-bit user id. The group flag
// is tested first because uReceiverID holds a group id in family chat.
int64_t ChatTargetOf(const FamilyChatHead& chat, uint32_t ownUserId) {
    if (chat.uIsGroup) return chat.uSenderID == ownUserId ? -1 : 0;
    return chat.uReceiverID == ownUserId ? int64_t(chat.uSenderID) : -1;
}

int64_t FileChunkTargetOf(const FamilyFileChunkHead& chunk, uint32_t ownUserId) {
    if (chunk.bKind) return chunk.uSenderID == ownUserId ? -1 : 0;
    return chunk.uTo == ownUserId ? int64_t(chunk.uSenderID) : -1;
}

FamilyBytes BuildListRequest(uint32_t areaId, uint32_t userId, uint32_t agencyId) {
    // Values are matched to fields by position, and all are uint32_t, so a swapped pair would
    // still compile.
    return BodyOf(FamilyListRequest{areaId, userId, agencyId});
}

FamilyBytes BuildCreateRequest(uint32_t userId, const std::string& utf8Name) {
    // Zeroed first because BodyOf sends the whole array, including bytes after the name.
    FamilyCreateRequest r{};
    r.uUserID = userId;
    PutUtf8Field(r.szGroupName, sizeof r.szGroupName, utf8Name);
    return BodyOf(r);
}

FamilyBytes BuildJoinRequest(uint32_t userId, uint32_t masterId, uint32_t groupId) {
    return BodyOf(FamilyJoinRequest{userId, masterId, groupId});
}

FamilyBytes BuildJoinAnswer(uint32_t masterId, uint32_t userId, uint32_t vipLevel,
                            const std::string& utf8Name, bool agree) {
    FamilyJoinAnswer a{};
    a.uMasterID = masterId;
    a.uUserID = userId;
    a.uVipLevel = vipLevel;
    PutUtf8Field(a.szName, sizeof a.szName, utf8Name);
    a.uAnswer = agree ? 1 : 0;
    return BodyOf(a);
}

FamilyBytes BuildCreateCondRequest(uint32_t userId) { return BodyOf(FamilyCreateCondRequest{userId}); }

FamilyBytes BuildKickRequest(uint32_t kickerId, uint32_t masterId, uint32_t groupId, uint32_t userId) {
    return BodyOf(FamilyKick{kickerId, masterId, groupId, userId});
}

FamilyBytes BuildExitRequest(uint32_t userId, uint32_t groupId) {
    return BodyOf(FamilyExitRequest{userId, groupId});
}

FamilyBytes BuildLoginRequest(uint32_t userId) { return BodyOf(FamilyUserIdBody{userId}); }

FamilyBytes BuildSetNotice(uint32_t masterId, uint32_t groupId, const std::string& utf8Signature,
                           const std::string& utf8Notice) {
    FamilyNotice n{};
    n.uMasterID = masterId;
    n.uGroupID = groupId;
    PutUtf8Field(n.szSignature, sizeof n.szSignature, utf8Signature);
    PutUtf8Field(n.szNotice, sizeof n.szNotice, utf8Notice);
    return BodyOf(n);
}

FamilyBytes BuildMemberInfo(uint32_t userId, uint32_t vipLevel, const std::string& utf8Name) {
    FamilyMemberInfo m{};
    m.uUserID = userId;
    m.uVipLevel = vipLevel;
    PutUtf8Field(m.szName, sizeof m.szName, utf8Name);
    return BodyOf(m);
}

FamilyBytes BuildSetAutoAgree(uint32_t groupId, uint32_t masterId, bool autoAgree) {
    // Group comes before master here, the reverse of FamilyNotice.
    return BodyOf(FamilyAutoAgree{groupId, masterId, uint8_t(autoAgree ? 1 : 0)});
}

FamilyBytes MakeFamilyMessage(uint32_t sub, const FamilyBytes& body, uint32_t handleCode, uint32_t mainId) {
    // The size counts the head too, as the readers expect: a 12-byte join body gives 24 + 12 = 36.
    NetMessageHead head{uint32_t(sizeof(NetMessageHead) + body.size()), mainId, sub, handleCode, 0, 0};
    FamilyBytes m(sizeof head + body.size());
    std::memcpy(m.data(), &head, sizeof head);
    if (!body.empty()) std::memcpy(m.data() + sizeof head, body.data(), body.size());
    return m;
}
