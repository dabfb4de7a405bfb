// The stand-in's chat: sub 9 relayed as the family server does (family texts to every online
// member of the receiver family, the sender included; private texts to their receiver), the
// refusal switch, and the texts of virtual members that tests and the demo ask for.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "family/markup/MarkupBuilders.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "testing/peers/family/FamilyPeer.h"

namespace {

// Reads a decimal id or count into 32 bits. Ten digits at most fit easily in the 64-bit sum, so
// only the last test has to look at the range: 4294967295 passes, 4294967296 does not. Signs,
// blanks and an empty word fail, and out is written only on success.
bool Number(const std::string& s, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

// Gives -1 for a character that is no hex digit, which RestOf uses to tell an escape from a plain
// percent sign.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The words from `from` on, joined by blanks, with %XX read as a byte.
std::string RestOf(const std::vector<std::string>& w, size_t from) {
    std::string joined;
    for (size_t i = from; i < w.size(); ++i) joined += (i > from ? " " : "") + w[i];
    std::string out;
    for (size_t i = 0; i < joined.size(); ++i) {
        // Both digits must exist and be valid, or the percent sign stays as typed: %41 becomes the
        // byte 65, while %4 at the end or %zz is copied unchanged.
        if (joined[i] == '%' && i + 2 < joined.size() && Hex(joined[i + 1]) >= 0 && Hex(joined[i + 2]) >= 0) {
            out += char(Hex(joined[i + 1]) * 16 + Hex(joined[i + 2]));
            // Skips the two digits, so decoded bytes are not scanned again: %2541 yields the text
            // %41.
            i += 2;
        } else {
            out += joined[i];
        }
    }
    return out;
}

// Goes from UTF-8 through UTF-16 to the system's ANSI charset. If either step fails, the input
// bytes are returned as they came.
std::string Utf8ToAnsi(const std::string& utf8) {
    std::u16string wide;
    std::string ansi;
    const IFamilyCharset& cs = SystemFamilyCharset();
    if (!cs.Utf8ToWide(utf8.data(), utf8.size(), wide) || !cs.WideToAnsi(wide, ansi)) return utf8;
    return ansi;
}

std::string MarkupToAnsi(const markup::Text& text) {
    std::string ansi;
    SystemFamilyCharset().WideToAnsi(text, ansi);
    return ansi;
}

std::vector<uint8_t> ChatBody(uint32_t from, uint32_t to, bool family, const std::string& ansi) {
    // The length counts the closing zero, so "bad" gives 4 and an empty text gives 1.
    const FamilyChatHead head{from, to, family ? 1u : 0u, uint32_t(ansi.size() + 1)};
    // The zero fill already supplies the terminator; the copies below must stop short of the last
    // byte.
    std::vector<uint8_t> body(sizeof head + ansi.size() + 1, 0);
    std::memcpy(body.data(), &head, sizeof head);
    if (!ansi.empty()) std::memcpy(body.data() + sizeof head, ansi.data(), ansi.size());
    return body;
}

// The burst's and the benchmark's text: three styled runs and two faces.
markup::Text NumberedText(uint32_t i) {
    markup::Text t = markup::MakeTextItem(0x2060C0, u"第", 0);
    t += markup::MakeTextItem(0x0000FF, markup::Decimal(i), 1);
    t += markup::MakeTextItem(0x208020, u"条消息", 0);
    t += markup::MakeFaceItem(1);
    t += markup::MakeFaceItem(2);
    return t;
}

}  // namespace

// Online means a real connection here. Virtual members are left out, which is why callers
// dereference ConnectionOf for each id returned.
std::vector<uint32_t> FamilyPeer::OnlineMembersOf(uint32_t group) {
    std::vector<uint32_t> users;
    for (const PeerMember& m : m_seed.members) {
        if (m.group == group && ConnectionOf(m.user)) users.push_back(m.user);
    }
    return users;
}

void FamilyPeer::SendChatText(uint32_t from, uint32_t to, bool family, const std::string& ansi, uint32_t sub) {
    const std::vector<uint8_t> body = ChatBody(from, to, family, ansi);
    // A private text has one receiver, and its absence is only logged. For a family text, to is
    // the group id and the sender's own connection gets a copy as well.
    if (!family) {
        if (Connection* c = ConnectionOf(to)) Send(*c, sub, body);
        else Log("chat for " + std::to_string(to) + ": not online");
        return;
    }
    for (uint32_t user : OnlineMembersOf(to)) Send(*ConnectionOf(user), sub, body);
}

void FamilyPeer::SendPictureChunks(uint32_t from, uint32_t to, bool family, uint64_t id,
                                   const std::vector<uint8_t>& data) {
    constexpr size_t kChunk = 1799;
    // The receivers are chosen once, before the first chunk, but each connection is looked up
    // again per chunk, so a user who has gone is skipped.
    std::vector<uint32_t> receivers = family ? OnlineMembersOf(to) : std::vector<uint32_t>{to};
    size_t at = 0;
    // The body runs at least once, so empty data still sends one chunk of length 0 marked as last.
    // 4,000 bytes go as 1,799, 1,799 and 402, with the continuation flag 0, 1, 1 and the last flag
    // 0, 0, 1.
    do {
        const size_t n = std::min(kChunk, data.size() - at);
        FamilyFileChunkHead h{};
        h.uSenderID = from;
        h.uTo = to;
        h.bKind = family ? 1 : 0;
        h.uIdLow = uint32_t(id);
        h.uIdHigh = uint32_t(id >> 32);
        h.bContinuation = at > 0 ? 1 : 0;
        h.bLast = at + n >= data.size() ? 1 : 0;
        h.uLength = uint16_t(n);
        std::vector<uint8_t> body = BodyOf(h);
        body.insert(body.end(), data.begin() + long(at), data.begin() + long(at + n));
        for (uint32_t user : receivers) {
            // Unlike a chat text, a picture is not echoed to its sender.
            if (user == from) continue;
            if (Connection* c = ConnectionOf(user)) Send(*c, FAMILY_SUB_FILE, body);
        }
        at += n;
    } while (at < data.size());
}

bool FamilyPeer::HandleChat(Connection& c, uint32_t user, const NetMessageHead& h, const uint8_t* body, size_t n) {
    // False leaves the message to other handlers. Every chat message returns true, even a dropped
    // one.
    if (h.uAssistantID != FAMILY_SUB_CHAT) return false;
    FamilyChatHead chat{};
    // A body shorter than the head leaves chat all zero, so the log below can still print its
    // length field.
    if (n >= sizeof chat) std::memcpy(&chat, body, sizeof chat);
    // The rule the clients keep too: 40 + L bytes, 1 <= L <= 1,599, the text ending in its zero.
    if (n < sizeof chat || chat.uLength < 1 || chat.uLength > 1599 || h.uMessageSize != 40 + chat.uLength ||
        n != sizeof chat + chat.uLength || body[n - 1] != 0) {
        Log("dropped chat: size " + std::to_string(h.uMessageSize) + " length " + std::to_string(chat.uLength));
        return true;
    }
    // The sender id in the body is only a claim; it must match the user of the connection.
    if (user == 0 || chat.uSenderID != user) {
        Log("dropped chat: sender " + std::to_string(chat.uSenderID) + " is not the user of this connection");
        return true;
    }
    const std::vector<uint8_t> copy(body, body + n);
    // Comes after the checks, so a malformed text is dropped even while refusal is on. The sender
    // gets his own body back under the refusal sub, and nobody else hears of it.
    if (m_chatRefuse) {
        Send(c, FAMILY_SUB_TOO_FREQUENT, copy);
        return true;
    }
    if (chat.uIsGroup) {
        // Only a member may write to a family, so the group named in the head must be the sender's
        // own.
        const PeerMember* own = MembershipOf(user);
        if (!own || own->group != chat.uReceiverID) {
            Log("dropped chat: " + std::to_string(user) + " is no member of " + std::to_string(chat.uReceiverID));
            return true;
        }
        for (uint32_t member : OnlineMembersOf(chat.uReceiverID)) Send(*ConnectionOf(member), FAMILY_SUB_CHAT, copy);
    } else if (Connection* to = ConnectionOf(chat.uReceiverID)) {
        Send(*to, FAMILY_SUB_CHAT, copy);
    }
    // Also written when a private receiver has no connection and nothing was sent.
    Log("chat from " + std::to_string(user) + " to " + std::to_string(chat.uReceiverID) + " length " +
        std::to_string(chat.uLength));
    return true;
}

// The return value says whether the verb belongs here; ok says whether its arguments were usable.
// The list must hold at least the verb.
bool FamilyPeer::RunChatCommand(const std::vector<std::string>& w, bool& ok) {
    const std::string& verb = w[0];
    uint32_t from = 0, to = 0, number = 0;
    auto familyOf = [&](uint32_t user) {
        const PeerMember* m = MembershipOf(user);
        // 0 stands for a user without a family.
        return m ? m->group : 0u;
    };
    if (verb == "chat-refuse") {
        ok = w.size() > 1 && (w[1] == "on" || w[1] == "off");
        if (ok) m_chatRefuse = w[1] == "on";
    } else if (verb == "say") {
        ok = w.size() > 2 && Number(w[1], from);
        if (ok) SendChatText(from, familyOf(from), true, Utf8ToAnsi(RestOf(w, 2)));
    } else if (verb == "whisper") {
        ok = w.size() > 3 && Number(w[1], from) && Number(w[2], to);
        if (ok) SendChatText(from, to, false, Utf8ToAnsi(RestOf(w, 3)));
    } else if (verb == "deliver") {
        uint32_t receiver = 0, group = 0;
        // The connection that gets the text is chosen apart from the receiver named in the head:
        // deliver 5 7 9 1 hi sends user 5 a family text from 7 to group 9.
        ok = w.size() > 5 && Number(w[1], to) && Number(w[2], from) && Number(w[3], receiver) && Number(w[4], group);
        Connection* c = ok ? ConnectionOf(to) : nullptr;
        if (c) Send(*c, FAMILY_SUB_CHAT, ChatBody(from, receiver, group != 0, Utf8ToAnsi(RestOf(w, 5))));
    } else if (verb == "say-styled") {
        ok = w.size() > 1 && Number(w[1], from);
        if (!ok) return true;
        markup::Text text = markup::MakeTextItem(0xC04000, u"大家好，", 1);
        text += markup::MakeFaceItem(1);
        text += markup::MakeTextItem(0x008000, u"今晚一起打比赛吧", 0);
        text += markup::MakeFaceItem(5);
        std::vector<uint8_t> picture;
        if (w.size() > 2) {
            std::ifstream in(w[2], std::ios::binary);
            picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A missing or empty file is not a bad command: the styled text still goes out,
            // without a picture item.
            if (picture.empty()) Log("say-styled: no picture in " + w[2]);
        }
        const uint64_t id = m_nextPictureId++;
        // The markup carries the low 32 bits of the id as a signed number, while the chunks carry
        // all 64 bits.
        if (!picture.empty()) text += markup::MakeWirePictureItem(int32_t(uint32_t(id)));
        SendChatText(from, familyOf(from), true, MarkupToAnsi(text));
        if (!picture.empty()) SendPictureChunks(from, familyOf(from), true, id, picture);
    } else if (verb == "burst") {
        ok = w.size() > 2 && Number(w[1], from) && Number(w[2], number);
        for (uint32_t i = 1; ok && i <= number; ++i) {
            SendChatText(from, familyOf(from), true, MarkupToAnsi(NumberedText(i)));
        }
    } else if (verb == "say-long") {
        // The number is the wire length: two bytes for the last character, one for the zero, the
        // rest filled with a. With 1599, 1,596 letters are sent, the longest text HandleChat would
        // accept; 3 leaves the character alone.
        ok = w.size() > 2 && Number(w[1], from) && Number(w[2], number) && number >= 3;
        if (!ok) return true;
        std::string text(number - 3, 'a');
        text += "\xD6\xD0";   // 中 in code page 936: the text ends in a whole double-byte character
        // The bytes are already in the code page, so no conversion is applied.
        SendChatText(from, familyOf(from), true, text);
    } else if (verb == "notify") {
        ok = w.size() > 2 && Number(w[1], to) && Number(w[2], number);
        if (ok) {
            if (Connection* c = ConnectionOf(to)) Send(*c, FAMILY_SUB_NOTIFY, BodyOf(FamilyNotify{to, number}));
        }
    } else if (verb == "chat-malformed") {
        ok = w.size() > 2 && Number(w[2], to);
        Connection* c = ok ? ConnectionOf(to) : nullptr;
        // With a valid id but no connection nothing is sent, and ok stays true.
        if (!c) return true;
        const uint32_t group = familyOf(to);
        // Starts from a well-formed text of length 4, which the variants below spoil: size-short
        // leaves 3 bytes after the head, unterminated keeps the size but overwrites the zero, and
        // too-long reaches 1,600, one above the limit.
        std::vector<uint8_t> body = ChatBody(10003, group, true, "bad");
        uint32_t sub = FAMILY_SUB_CHAT;
        const std::string& what = w[1];
        if (what == "size-short") body.pop_back();
        else if (what == "size-long") body.push_back(0);
        else if (what == "zero") body = BodyOf(FamilyChatHead{10003, group, 1, 0});
        else if (what == "too-long") body = ChatBody(10003, group, true, std::string(1599, 'x'));
        else if (what == "unterminated") body.back() = 'x';
        else if (what == "refused-size") { sub = FAMILY_SUB_TOO_FREQUENT; body.push_back(0); }
        else if (what == "chunk-size") {
            FamilyFileChunkHead h{};
            h.uSenderID = 10003;
            h.uTo = group;
            h.bKind = 1;
            h.bLast = 1;
            // Claims 4 bytes although 3 are appended below.
            h.uLength = 4;
            body = BodyOf(h);
            body.insert(body.end(), {'a', 'b', 'c'});
            sub = FAMILY_SUB_FILE;
        } else ok = false;
        if (ok) Send(*c, sub, body);
    } else {
        return false;
    }
    return true;
}
