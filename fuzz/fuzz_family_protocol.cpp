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

uint32_t U32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A list of `record`-byte items is accepted only when the message holds its head and exactly
// `count` records: (size - 32) divides into them.
bool ListModel(uint32_t size, uint32_t count, uint32_t record) {
    return size >= 32 && (size - 32) % record == 0 && (size - 32) / record == count;
}

// What the receive table lets through, from the message alone: `size` is uMessageSize, `body`
// its size - 24 bytes. Lengths inside the body are checked against what the body holds.
bool AcceptedByTable(const NetMessageHead& head, const uint8_t* body, size_t bodySize) {
    struct Row { uint32_t sub; size_t least; bool exact; };
    static const Row rows[] = {
        {4, 332, true}, {6, 36, true}, {7, 40, false}, {8, 12, false}, {10, 16, false},
        {11, 4, false}, {15, 264, false}, {16, 264, false}, {17, 4, false}, {21, 8, false},
        {23, 8, false}, {25, 5, false}, {26, 32, false}, {27, 9, false}, {28, 9, false},
    };
    if (head.uMainID == VIP_MAIN_ID) return head.uAssistantID != 1 || bodySize >= 36;
    if (head.uMainID != FAMILY_MAIN_ID) return true;
    switch (head.uAssistantID) {
    case 2: case 3:
        return bodySize >= 8 && ListModel(head.uMessageSize, U32At(body + 4), head.uAssistantID == 2 ? 332 : 41);
    case 9: case 20:
        // The text is what follows the 16-byte head; its length field must say so.
        return bodySize >= 16 && U32At(body + 12) == bodySize - 16 && bodySize - 16 >= 1 &&
               bodySize - 16 <= 1599 && body[bodySize - 1] == 0;
    case 24:
        return bodySize >= 21 && size_t(body[19] | body[20] << 8) == bodySize - 21;
    default:
        for (const Row& r : rows) {
            if (r.sub == head.uAssistantID) return r.exact ? bodySize == r.least : bodySize >= r.least;
        }
        return true;
    }
}

// Bytes at the end of `text` that begin a multi-byte character and stop before it is whole: a
// lead byte announcing more bytes than follow it, and only continuation bytes after it.
size_t CutSequenceAtEnd(const unsigned char* text, size_t length) {
    for (size_t tail = 1; tail <= 3 && tail <= length; ++tail) {
        const unsigned char lead = text[length - tail];
        if (lead >= 0x80 && lead <= 0xBF) continue;
        const size_t whole = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
        return whole > tail ? tail : 0;
    }
    return 0;
}

// The text a field holds, as wide characters: its bytes up to the first zero (at most n), less
// a character cut at the end. False when that is empty or not UTF-8.
bool FieldText(const char* field, size_t n, std::u16string& out) {
    size_t length = strnlen(field, n);
    length -= CutSequenceAtEnd(reinterpret_cast<const unsigned char*>(field), length);
    return length > 0 && SystemFamilyCharset().Utf8ToWide(field, length, out);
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
        // The field shows the start of what was sent ('?' for a character the code page lacks),
        // cut by at most one two-byte character.
        std::u16string sent, shown;
        std::string whole;
        FUZZ_CHECK(FieldText(original, n, sent));
        FUZZ_CHECK(SystemFamilyCharset().AnsiToWide(field.get(), length, shown));
        FUZZ_CHECK(shown.size() <= sent.size());
        for (size_t i = 0; i < shown.size(); ++i) FUZZ_CHECK(shown[i] == sent[i] || shown[i] == u'?');
        FUZZ_CHECK(SystemFamilyCharset().WideToAnsi(sent, whole));
        FUZZ_CHECK(length == whole.size() || (length < whole.size() && length + 2 >= n - 1));
    } else {
        std::u16string sent;
        FUZZ_CHECK(!FieldText(original, n, sent));   // only empty or invalid text stays as it came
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
    FUZZ_CHECK(valid == AcceptedByTable(head, body.get(), bodySize));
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
