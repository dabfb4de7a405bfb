// The family wire's validator, readers and text conversions: whatever the server sends, an
// accepted message is what its row promises (modelled here by division, not by the validator's
// products), the readers copy only what lies inside the message, and every converted field ends
// terminated inside its bounds.
#include <cstring>
#include <memory>
#include <string>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/protocol/FamilyValidator.h"
#include "fuzz/FuzzCheck.h"

namespace {

// A list of `record`-byte items is accepted only when the message holds its head and exactly
// `count` records: (size - 32) divides into them.
bool ListModel(uint32_t size, uint32_t count, uint32_t record) {
    return size >= 32 && (size - 32) % record == 0 && (size - 32) / record == count;
}

void CheckField(const char* original, size_t n) {
    std::unique_ptr<char[]> field(new char[n]);
    std::memcpy(field.get(), original, n);
    const bool converted = ConvertFieldUtf8ToAnsi(field.get(), n);
    const size_t length = strnlen(field.get(), n);
    FUZZ_CHECK(length < n);
    if (converted) {
        FUZZ_CHECK(length > 0);
        FUZZ_CHECK(AnsiCutLength(field.get(), length, n - 1) == length);
        for (size_t i = length; i < n; ++i) FUZZ_CHECK(field[i] == 0);
    } else {
        FUZZ_CHECK(std::memcmp(field.get(), original, n - 1) == 0);
    }
}

void CheckGroup(const FamilyGroupRecord& g) {
    CheckField(g.szMasterName, sizeof g.szMasterName);
    CheckField(g.szGroupName, sizeof g.szGroupName);
    CheckField(g.szSignature, sizeof g.szSignature);
    CheckField(g.szNotice, sizeof g.szNotice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(NetMessageHead)) return 0;
    NetMessageHead head;
    std::memcpy(&head, data, sizeof head);
    // The socket service hands on exactly uMessageSize bytes; a longer input is cut to it, a
    // shorter one says how many bytes there are.
    if (head.uMessageSize > size || head.uMessageSize < sizeof head) head.uMessageSize = uint32_t(size);
    const size_t bodySize = head.uMessageSize - sizeof head;
    std::unique_ptr<uint8_t[]> body(bodySize ? new uint8_t[bodySize] : nullptr);
    if (bodySize) std::memcpy(body.get(), data + sizeof head, bodySize);
    const std::string before(reinterpret_cast<const char*>(body.get()), bodySize);

    const bool valid = IsFamilyMessageValid(head, body.get());
    if (head.uMainID == FAMILY_MAIN_ID && valid) {
        FamilyListHead list{};
        if (bodySize >= 8) std::memcpy(&list, body.get(), 8);
        switch (head.uAssistantID) {
        case FAMILY_SUB_GROUP_LIST: {
            FUZZ_CHECK(ListModel(head.uMessageSize, list.uCount, 332));
            const auto groups = ReadGroupList(head, body.get());
            FUZZ_CHECK(groups.size() == list.uCount);
            for (const auto& g : groups) CheckGroup(g);
            break;
        }
        case FAMILY_SUB_USER_LIST: {
            FUZZ_CHECK(ListModel(head.uMessageSize, list.uCount, 41));
            auto users = ReadUserList(head, body.get());
            FUZZ_CHECK(users.size() == list.uCount);
            for (auto& u : users) CheckField(u.szName, sizeof u.szName);
            break;
        }
        case FAMILY_SUB_CREATE: {
            FamilyGroupRecord g;
            FUZZ_CHECK(bodySize == 332 && ReadFixedBody(head, body.get(), g));
            CheckGroup(g);
            break;
        }
        case FAMILY_SUB_CHAT:
        case FAMILY_SUB_TOO_FREQUENT: {
            FamilyChatMessage m;
            FUZZ_CHECK(ReadChatMessage(head, body.get(), m));
            FUZZ_CHECK(m.head.uLength >= 1 && m.head.uLength <= 1599);
            FUZZ_CHECK(bodySize - 16 == m.head.uLength);
            FUZZ_CHECK(m.text.size() < m.head.uLength);
            FUZZ_CHECK(ChatTargetOf(m.head, 100) >= -1);
            break;
        }
        case FAMILY_SUB_FILE: {
            FamilyFileChunk c;
            FUZZ_CHECK(ReadFileChunk(head, body.get(), c));
            FUZZ_CHECK(c.data.size() == bodySize - 21);
            break;
        }
        case FAMILY_SUB_JOIN_APPLY: {
            FamilyJoinApply a;
            FUZZ_CHECK(bodySize == 36 && ReadFixedBody(head, body.get(), a));
            CheckField(a.szName, sizeof a.szName);
            break;
        }
        case FAMILY_SUB_SET_NOTICE:
        case FAMILY_SUB_NOTICE_CHANGED: {
            FamilyNotice n;
            FUZZ_CHECK(ReadFixedBody(head, body.get(), n));
            CheckField(n.szSignature, sizeof n.szSignature);
            CheckField(n.szNotice, sizeof n.szNotice);
            break;
        }
        case FAMILY_SUB_MEMBER_INFO: {
            FamilyMemberInfo i;
            FUZZ_CHECK(ReadFixedBody(head, body.get(), i));
            CheckField(i.szName, sizeof i.szName);
            break;
        }
        default: break;
        }
    }
    if (!valid) FUZZ_CHECK(!FamilyDropLogLine(head).empty());
    // Nothing here writes into the lent body.
    FUZZ_CHECK(before == std::string(reinterpret_cast<const char*>(body.get()), bodySize));
    return 0;
}
