// The stand-in's relay of file chunks (sub 24), its faults, and a member who sends a picture.
//   file drop-after <k>|off   drop a sender's connection after relaying its k-th chunk
//   file repeat <k>|last|off  send the k-th chunk (counted from the command) or every last one twice
//   file hold                 the next chunk waits until a chunk of another picture has gone
//   file mangle size|n-big|n-over|off   relayed chunks get a size other than 45 + n, n = 1,800
//                             with 1,800 bytes, or an n above the bytes carried
//   file unknown              every logged-in user gets a continuation chunk of an unknown picture
//   file picture <from> <bytes>|<path>   member `from` sends its family a chat text naming a
//                             picture id, then the picture's chunks
//   file off                  every fault off
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "family/protocol/FamilyMessages.h"
#include "family/transfer/FileChunk.h"
#include "testing/peers/family/FamilyPeer.h"

namespace {

bool Number(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(s);
    return true;
}

uint64_t KeyOf(const FamilyFileChunkHead& h) { return (uint64_t(h.uSenderID) << 32) ^ h.uIdLow ^ (uint64_t(h.uIdHigh) << 16); }

}  // namespace

void FamilyPeer::SendChunkTo(uint32_t user, std::vector<uint8_t> body) {
    Connection* to = ConnectionOf(user);
    if (!to) return;
    if (m_file.mangle == "size") {
        body.push_back(0);   // the size says one byte more than n + 45
    } else if (m_file.mangle == "n-over" && body.size() >= kFileChunkHeadSize) {
        FamilyFileChunkHead h;
        std::memcpy(&h, body.data(), sizeof h);
        h.uLength = uint16_t(h.uLength + 5);
        std::memcpy(body.data(), &h, sizeof h);
    } else if (m_file.mangle == "n-big" && body.size() >= kFileChunkHeadSize) {
        FamilyFileChunkHead h;
        std::memcpy(&h, body.data(), sizeof h);
        h.uLength = 1800;
        std::memcpy(body.data(), &h, sizeof h);
        body.resize(kFileChunkHeadSize + 1800, 0x5A);
    }
    // The serving loop writes what a whole read queued, in one go: the server is on the path of
    // every picture, and a write per chunk would cost a system call per 1,844 bytes.
    m_file.deferFlush = true;
    Send(*to, FAMILY_SUB_FILE, std::move(body));
    m_file.deferFlush = false;
}

bool FamilyPeer::RelayFileChunk(int connection, uint32_t user, const std::vector<uint8_t>& message) {
    NetMessageHead head;
    std::memcpy(&head, message.data(), sizeof head);
    const std::string from = "#" + std::to_string(connection);
    FamilyFileChunkHead h{};
    if (message.size() < kFileChunkMessageExtra) {
        Log("dropped chunk from " + from + ": size " + std::to_string(message.size()) + " is no chunk");
        return false;
    }
    std::memcpy(&h, message.data() + sizeof head, sizeof h);
    if (head.uMessageSize != kFileChunkMessageExtra + h.uLength) {
        Log("dropped chunk from " + from + ": size " + std::to_string(head.uMessageSize) + " is not 45 + " +
            std::to_string(h.uLength));
        return false;
    }
    if (user == 0 || h.uSenderID != user) {
        Log("dropped chunk from " + from + ": sender " + std::to_string(h.uSenderID) + " is not its user");
        return false;
    }
    std::vector<uint32_t> to;
    if (h.bKind) {
        const PeerMember* own = MembershipOf(user);
        if (!own || own->group != h.uTo) {
            Log("dropped chunk from " + from + ": not a member of family " + std::to_string(h.uTo));
            return false;
        }
        for (const PeerMember& m : m_seed.members) {
            if (m.group == h.uTo && m.user != user && ConnectionOf(m.user)) to.push_back(m.user);
        }
    } else if (ConnectionOf(h.uTo)) {
        to.push_back(h.uTo);
    } else {
        Connection* self = ConnectionOf(user);
        if (self) Send(*self, FAMILY_SUB_NOTIFY, BodyOf(FamilyNotify{h.uTo, 3}));
        Log("chunk from " + from + " for offline user " + std::to_string(h.uTo) + ": notify kind 3");
        return false;
    }
    const std::vector<uint8_t> body(message.begin() + sizeof head, message.end());
    ++m_file.seen;
    Log("relay chunk from " + from + " id=" + std::to_string(h.uIdLow) + " n=" + std::to_string(h.uLength) +
        " last=" + std::to_string(h.bLast) + " to " + std::to_string(to.size()));
    if (m_file.hold && !m_file.holding) {
        m_file.hold = false;
        m_file.holding = true;
        m_file.heldKey = KeyOf(h);
        m_file.heldTo = to;
        m_file.heldBody = body;
        Log("holding chunk id=" + std::to_string(h.uIdLow));
    } else {
        const int copies = (m_file.repeatAt == m_file.seen || (m_file.repeatLast && h.bLast)) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            for (uint32_t u : to) SendChunkTo(u, body);
        }
        if (m_file.holding && KeyOf(h) != m_file.heldKey) {
            m_file.holding = false;
            for (uint32_t u : m_file.heldTo) SendChunkTo(u, m_file.heldBody);
            Log("released held chunk");
        }
    }
    const int64_t relayed = ++m_file.relayedFrom[connection];
    if (m_file.dropAfter >= 0 && relayed >= m_file.dropAfter) {
        Log("dropping " + from + " after " + std::to_string(relayed) + " chunks");
        m_file.relayedFrom.erase(connection);
        return true;
    }
    return false;
}

void FamilyPeer::SendMemberPicture(uint32_t from, const std::vector<uint8_t>& bytes) {
    const PeerMember* own = MembershipOf(from);
    if (!own) {
        Log("file picture: " + std::to_string(from) + " is in no family");
        return;
    }
    const uint32_t group = own->group;
    const uint64_t id = uint64_t(std::time(nullptr)) + 2000 + m_file.nextPicture++;
    const std::string text = "/c[\"" + std::to_string(int32_t(uint32_t(id))) + "\"]";
    std::vector<uint8_t> chat = BodyOf(FamilyChatHead{from, group, 1, uint32_t(text.size() + 1)});
    chat.insert(chat.end(), text.begin(), text.end());
    chat.push_back(0);
    std::vector<uint32_t> to;
    for (const PeerMember& m : m_seed.members) {
        if (m.group == group && m.user != from && ConnectionOf(m.user)) to.push_back(m.user);
    }
    for (uint32_t u : to) Send(*ConnectionOf(u), FAMILY_SUB_CHAT, chat);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(kMaxFileChunkData, bytes.size() - at);
        const bool last = at + n >= bytes.size();
        const std::vector<uint8_t> body =
            BuildFileChunkBody(from, group, 1, id, 0, last ? 1 : 0, bytes.data() + at, n);
        for (uint32_t u : to) SendChunkTo(u, body);
        at += n;
    } while (at < bytes.size());
    Log("member " + std::to_string(from) + " sent picture " + std::to_string(int32_t(uint32_t(id))) + " of " +
        std::to_string(bytes.size()) + " bytes to " + std::to_string(to.size()));
}

void FamilyPeer::SendUnknownContinuation() {
    // Every user who logged in is in the seed's users (UserOf adds newcomers).
    for (const PeerUser& u : std::vector<PeerUser>(m_seed.users)) {
        Connection* c = ConnectionOf(u.id);
        if (!c) continue;
        const PeerMember* own = MembershipOf(u.id);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        Send(*c, FAMILY_SUB_FILE, BuildFileChunkBody(10003, own ? own->group : 0, 1, 0x7000000 + m_file.nextPicture++,
                                                     1, 0, bytes, sizeof bytes));
    }
}

bool FamilyPeer::RunFileCommand(const std::vector<std::string>& w) {
    const std::string what = w.size() > 1 ? w[1] : "";
    const std::string arg = w.size() > 2 ? w[2] : "";
    int64_t n = 0;
    if (what == "off") {
        const uint32_t next = m_file.nextPicture;
        m_file = FileFaults();
        m_file.nextPicture = next;
    } else if (what == "drop-after") {
        if (arg == "off") m_file.dropAfter = -1;
        else if (Number(arg, n) && n > 0) m_file.dropAfter = n;
        else return false;
        m_file.relayedFrom.clear();
    } else if (what == "repeat") {
        m_file.seen = 0;
        if (arg == "off") m_file.repeatAt = -1, m_file.repeatLast = false;
        else if (arg == "last") m_file.repeatLast = true;
        else if (Number(arg, n) && n > 0) m_file.repeatAt = n;
        else return false;
    } else if (what == "hold") {
        m_file.hold = true;
    } else if (what == "mangle") {
        if (arg == "off") m_file.mangle.clear();
        else if (arg == "size" || arg == "n-big" || arg == "n-over") m_file.mangle = arg;
        else return false;
    } else if (what == "unknown") {
        SendUnknownContinuation();
    } else if (what == "picture") {
        int64_t from = 0;
        const std::string source = w.size() > 3 ? w[3] : "";
        if (!Number(arg, from) || source.empty()) return false;
        std::vector<uint8_t> bytes;
        if (Number(source, n)) {
            if (n > 32 * 1024 * 1024) return false;
            bytes.resize(size_t(n));
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 11));
        } else {
            std::ifstream in(source, std::ios::binary);
            if (!in) {
                Log("file picture: cannot read " + source);
                return false;
            }
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        SendMemberPicture(uint32_t(from), bytes);
    } else {
        return false;
    }
    return true;
}
