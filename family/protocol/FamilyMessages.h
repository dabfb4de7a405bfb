// Readers of received family messages and builders of the client's bodies. Readers run only on
// messages that passed IsFamilyMessageValid and copy what they return: the lent body is never
// written. Builders give the body alone (the main module adds the head and the cipher).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "family/protocol/FamilyProtocol.h"

using FamilyBytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ readers
std::vector<FamilyGroupRecord> ReadGroupList(const NetMessageHead& head, const uint8_t* body);   // sub 2
std::vector<FamilyUserRecord> ReadUserList(const NetMessageHead& head, const uint8_t* body);     // sub 3

// A fixed body (or its leading part): false when the body is shorter than T.
template <class T>
bool ReadFixedBody(const NetMessageHead& head, const uint8_t* body, T& out) {
    if (head.uMessageSize < sizeof(NetMessageHead) + sizeof(T) || !body) return false;
    std::memcpy(&out, body, sizeof(T));
    return true;
}

struct FamilyChatMessage {      // subs 9 and 20
    FamilyChatHead head;
    std::string text;           // ANSI with chat markup, up to its first zero byte
};
bool ReadChatMessage(const NetMessageHead& head, const uint8_t* body, FamilyChatMessage& out);

struct FamilyFileChunk {        // sub 24
    FamilyFileChunkHead head;
    FamilyBytes data;
};
bool ReadFileChunk(const NetMessageHead& head, const uint8_t* body, FamilyFileChunk& out);

// Receive rules of a chat text and a file chunk: the chat they belong to (0 the family chat, the
// sender's id for a private one), or -1 when the client drops them: family traffic sent by the
// signed-in user comes back to it, and private traffic for somebody else is not its own.
int64_t ChatTargetOf(const FamilyChatHead& chat, uint32_t ownUserId);
int64_t FileChunkTargetOf(const FamilyFileChunkHead& chunk, uint32_t ownUserId);

// ------------------------------------------------------------------ builders (client to server)
FamilyBytes BuildListRequest(uint32_t areaId, uint32_t userId, uint32_t agencyId);              // 1
FamilyBytes BuildCreateRequest(uint32_t userId, const std::string& utf8Name);                   // 4
FamilyBytes BuildJoinRequest(uint32_t userId, uint32_t masterId, uint32_t groupId);             // 5
FamilyBytes BuildJoinAnswer(uint32_t masterId, uint32_t userId, uint32_t vipLevel,
                            const std::string& utf8Name, bool agree);                           // 7
FamilyBytes BuildCreateCondRequest(uint32_t userId);                                            // 8
FamilyBytes BuildKickRequest(uint32_t kickerId, uint32_t masterId, uint32_t groupId,
                             uint32_t userId);                                                  // 10
FamilyBytes BuildExitRequest(uint32_t userId, uint32_t groupId);                                // 11
FamilyBytes BuildLoginRequest(uint32_t userId);                                                 // 12
FamilyBytes BuildSetNotice(uint32_t masterId, uint32_t groupId, const std::string& utf8Signature,
                           const std::string& utf8Notice);                                      // 15
FamilyBytes BuildMemberInfo(uint32_t userId, uint32_t vipLevel, const std::string& utf8Name);   // 26
FamilyBytes BuildSetAutoAgree(uint32_t groupId, uint32_t masterId, bool autoAgree);             // 27

// A whole message, head and body, as a server or a test writes it.
FamilyBytes MakeFamilyMessage(uint32_t sub, const FamilyBytes& body, uint32_t handleCode = 0,
                              uint32_t mainId = FAMILY_MAIN_ID);

template <class T>
FamilyBytes BodyOf(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return FamilyBytes(p, p + sizeof(T));
}
