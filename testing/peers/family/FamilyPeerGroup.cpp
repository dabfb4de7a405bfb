// The stand-in's membership: the master's answer to a join request, kicks, leaving, the notice,
// member info, automatic acceptance and online notices, as the family server does them, with
// the rights the server must enforce whatever a client shows; and virtual users that act on
// commands, so one real client meets both sides of each flow.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "testing/peers/family/FamilyPeer.h"

namespace {

// Copies the bytes because a field in a message body need not be aligned for a 32-bit read. The
// caller must make sure that 4 bytes are there.
uint32_t At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Stops at the first zero or after n bytes, so a field filled to its end without a zero is read
// whole and not beyond.
std::string FieldText(const uint8_t* p, size_t n) {
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

bool Id(const std::string& s, uint32_t& out) {
    // The digit and length tests come before stoull, which would throw on a word without digits or
    // on a value too large for it, and would accept a sign.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const uint64_t v = std::stoull(s);
    if (v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Words from `from` on joined by blanks, %XX read as a byte (markup and emoji on a command line).
std::string TextFrom(const std::vector<std::string>& w, size_t from) {
    std::string joined, out;
    for (size_t i = from; i < w.size(); ++i) joined += (i > from ? " " : "") + w[i];
    for (size_t i = 0; i < joined.size(); ++i) {
        // An escape needs two valid digits after the percent sign; anything else is copied as
        // typed. %E4%B8%AD gives the three UTF-8 bytes of one Chinese character, and no charset
        // conversion happens here.
        if (joined[i] == '%' && i + 2 < joined.size() && HexDigit(joined[i + 1]) >= 0 && HexDigit(joined[i + 2]) >= 0) {
            out += char(HexDigit(joined[i + 1]) * 16 + HexDigit(joined[i + 2]));
            i += 2;
        } else {
            out += joined[i];
        }
    }
    return out;
}

}  // namespace

// A virtual user counts as reachable without a connection, so a join can complete for him.
bool FamilyPeer::Reachable(uint32_t user) { return ConnectionOf(user) || m_virtualOnline.count(user); }

// Reaches connected members only; virtual ones get nothing. The receivers are read from the member
// list at the time of the call, so whether a caller sends before or after changing that list
// decides who hears it.
void FamilyPeer::SendToFamily(uint32_t group, uint32_t sub, const std::vector<uint8_t>& body, uint32_t code,
                              uint32_t except, uint32_t mainId) {
    for (uint32_t user : OnlineMembersOf(group)) {
        if (user != except) Send(*ConnectionOf(user), sub, body, code, mainId);
    }
}

// ------------------------------------------------------------------ joins

void FamilyPeer::Accept(uint32_t applicant, uint32_t group, bool agree) {
    PeerFamily* f = FamilyById(group);
    if (!f) return;
    const PeerUser& u = UserOf(applicant);
    Connection* master = ConnectionOf(f->master);
    uint32_t members = 0;
    // Offline and virtual members count towards the limit too. With a limit of 50, the 50th member
    // can still be agreed to, but not a 51st.
    for (const PeerMember& m : m_seed.members) members += m.group == group ? 1 : 0;
    // The answer may come after the applicant joined or founded another family, or after the
    // family filled up: agreeing then would put one user in two families. A connected master
    // is told to drop the request (sub 23); a virtual one's agreement becomes a refusal.
    if (agree && (MembershipOf(applicant) || members >= f->limit)) {
        if (master) {
            Send(*master, FAMILY_SUB_REMOVE_MEMBER, BodyOf(FamilyRemoveMember{f->master, applicant}));
            Log("join of " + std::to_string(applicant) + " to family " + std::to_string(group) +
                " can no longer be answered");
            return;
        }
        agree = false;
    }
    // Nobody to tell: the master hears that the answer did not arrive (sub 21 kind 1).
    if (agree && master && !Reachable(applicant)) {
        Send(*master, FAMILY_SUB_NOTIFY, BodyOf(FamilyNotify{applicant, 1}));
        Log("join of " + std::to_string(applicant) + " to family " + std::to_string(group) + ": applicant offline");
        return;
    }
    FamilyJoinAnswer a{};
    a.uMasterID = f->master;
    a.uUserID = applicant;
    a.uVipLevel = u.vip;
    PutName(a.szName, sizeof a.szName, u.name);
    a.uAnswer = agree ? 1 : 0;
    Log("join of " + std::to_string(applicant) + " to family " + std::to_string(group) +
        (agree ? " agreed" : " refused"));
    // Null for a virtual applicant, who then simply gets no message.
    Connection* c = ConnectionOf(applicant);
    // A refusal concerns the applicant alone; the family is not told and the member list stays as
    // it is.
    if (!agree) {
        if (c) Send(*c, FAMILY_SUB_JOIN_ANSWER, BodyOf(a));
        return;
    }
    // The family hears of the newcomer first; he gets his own copy below, once he is a member.
    SendToFamily(group, FAMILY_SUB_JOIN_ANSWER, BodyOf(a), 0, applicant);
    // Must come before SendMemberList, so that the applicant already belongs to the family when
    // his list is sent.
    m_seed.members.push_back({group, applicant, 0, m_virtualOnline.count(applicant) != 0});
    if (c) {
        Send(*c, FAMILY_SUB_JOIN_ANSWER, BodyOf(a));
        SendMemberList(*c, applicant);
    }
}

void FamilyPeer::AnswerJoin(uint32_t master, uint32_t applicant, bool agree, Connection* replyTo) {
    const PeerMember* own = MembershipOf(master);
    // A master answers the applications he was sent, and cannot add anybody else.
    const auto application = own && own->kind == 1 ? m_applications.find({applicant, own->group})
                                                    : m_applications.end();
    // The end iterator covers both cases: the user is no master, or he has no application from
    // this applicant to his family. A null replyTo, as the virtual commands pass, leaves only the
    // log entry.
    if (application == m_applications.end()) {
        Log("refused answer of " + std::to_string(master) + " for " + std::to_string(applicant) + ": no such application");
        if (replyTo) Send(*replyTo, FAMILY_SUB_JOIN_ANSWER, {}, kPeerCodeNoRight);
        return;
    }
    const uint32_t group = own->group;
    // Removed before Accept runs, so an application is used up by its first answer, even if Accept
    // then finds the family full or the applicant offline. A second answer to it is refused above.
    m_applications.erase(application);
    Accept(applicant, group, agree);
}

void FamilyPeer::AskToJoin(uint32_t user, uint32_t group) {
    PeerFamily* f = FamilyById(group);
    if (!f || MembershipOf(user)) {
        Log("virtual join of " + std::to_string(user) + " to " + std::to_string(group) + " refused");
        return;
    }
    // Comes before any answer, because Accept turns to Reachable when a connected master agrees,
    // and a virtual applicant has no connection to be found by.
    m_virtualOnline.insert(user);
    const PeerUser& u = UserOf(user);
    // Three ways to an answer: at once if the family accepts automatically, by the master if he is
    // connected, or else after a delay.
    if (f->autoAgree) {
        Accept(user, group, true);
    } else if (Connection* master = ConnectionOf(f->master)) {
        FamilyJoinApply a{};
        a.uUserID = user;
        a.uVipLevel = u.vip;
        PutName(a.szName, sizeof a.szName, u.name);
        // AnswerJoin looks up this entry; without it the master's answer would be refused.
        m_applications.insert({user, group});
        Send(*master, FAMILY_SUB_JOIN_APPLY, BodyOf(a));
    } else {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // The due time is in milliseconds of the steady clock, which changes to the system time do
        // not move: at 5,000 with a delay of 300 the answer is due at 5,300. The agreement setting
        // is taken now, not when the answer falls due.
        m_pending.push_back({uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + m_delayMs,
                             user, group, m_agree});
    }
}

// ------------------------------------------------------------------ kick, leave, texts, flag

void FamilyPeer::Kick(uint32_t kicker, uint32_t group, uint32_t user, Connection* replyTo) {
    const PeerFamily* f = FamilyById(group);
    const PeerMember* target = MembershipOf(user);
    uint32_t code = kKickDone;
    // The right is tested before the membership, so a kicker who is not the master gets the
    // no-right code whoever the target is. A master cannot kick himself either.
    if (!f || f->master != kicker || user == kicker) code = kPeerCodeNoRight;
    else if (!target || target->group != group) code = kPeerCodeNotMember;
    // Built before the outcome is known, since a refusal returns it too; an unknown family puts 0
    // in the master's place.
    const std::vector<uint8_t> body = BuildKickRequest(kicker, f ? f->master : 0, group, user);
    if (code != kKickDone) {
        Log("refused kick of " + std::to_string(user) + " by " + std::to_string(kicker) + " code " + std::to_string(code));
        if (replyTo) Send(*replyTo, FAMILY_SUB_KICK, body, code);
        return;
    }
    // Every online member hears it, the removed one included.
    SendToFamily(group, FAMILY_SUB_KICK, body, kKickDone);
    // Must follow the broadcast: erased first, the removed user would be missing from the list
    // that SendToFamily walks.
    m_seed.members.erase(std::remove_if(m_seed.members.begin(), m_seed.members.end(),
                                        [&](const PeerMember& m) { return m.user == user; }),
                         m_seed.members.end());
    Log("kicked " + std::to_string(user) + " from family " + std::to_string(group));
}

void FamilyPeer::Leave(uint32_t user, uint32_t group, Connection* replyTo) {
    const PeerMember* own = MembershipOf(user);
    uint32_t code = 0;
    if (!own || own->group != group) code = kPeerCodeNoFamily;
    else if (own->kind == 1) code = kPeerCodeMasterStays;
    if (code) {
        Log("refused leave of " + std::to_string(user) + " code " + std::to_string(code));
        if (replyTo) Send(*replyTo, FAMILY_SUB_EXIT, BodyOf(FamilyUserIdBody{user}), code);
        return;
    }
    // Sent while the user is still in the list, so a connected leaver hears it as well. On success
    // there is no separate reply, and this message is his confirmation.
    SendToFamily(group, FAMILY_SUB_MEMBER_EXITED, BodyOf(FamilyUserIdBody{user}));
    m_seed.members.erase(std::remove_if(m_seed.members.begin(), m_seed.members.end(),
                                        [&](const PeerMember& m) { return m.user == user; }),
                         m_seed.members.end());
    Log("left: " + std::to_string(user) + " from family " + std::to_string(group));
}

void FamilyPeer::SetNotice(uint32_t master, uint32_t group, const std::string& signature, const std::string& notice,
                           Connection* replyTo) {
    PeerFamily* f = FamilyById(group);
    // The same body serves the refusal, the reply and the broadcast.
    const std::vector<uint8_t> body = BuildSetNotice(master, group, signature, notice);
    if (!f || f->master != master) {
        Log("refused notice of " + std::to_string(master) + " for family " + std::to_string(group));
        if (replyTo) Send(*replyTo, FAMILY_SUB_SET_NOTICE, body, kPeerCodeNoRight);
        return;
    }
    f->signature = signature;
    f->notice = notice;
    // The master gets the reply under the request's own sub, the other members the change under
    // another one; the exception below keeps him from hearing it twice.
    if (replyTo) Send(*replyTo, FAMILY_SUB_SET_NOTICE, body, 0);
    SendToFamily(group, FAMILY_SUB_NOTICE_CHANGED, body, 0, master);
    Log("notice of family " + std::to_string(group) + " set");
}

void FamilyPeer::SetAutoAgree(uint32_t master, uint32_t group, bool on, Connection* replyTo) {
    PeerFamily* f = FamilyById(group);
    const std::vector<uint8_t> body = BuildSetAutoAgree(group, master, on);
    if (!f || f->master != master) {
        Log("refused auto-agree of " + std::to_string(master) + " for family " + std::to_string(group));
        if (replyTo) Send(*replyTo, FAMILY_SUB_SET_AUTO_AGREE, body, kPeerCodeNoRight);
        return;
    }
    // Affects joins asked for from now on; applications already waiting are not answered by it.
    f->autoAgree = on;
    // Success has its own code here, not the 0 used for the notice.
    if (replyTo) Send(*replyTo, FAMILY_SUB_SET_AUTO_AGREE, body, kAutoAgreeSetOk);
    SendToFamily(group, FAMILY_SUB_AUTO_AGREE_CHANGED, body, 0, master);
    Log(std::string("auto-agree of family ") + std::to_string(group) + (on ? " on" : " off"));
}

// Tells the other connected members of the family. A user without a family has nobody to tell, and
// he does not hear of himself.
void FamilyPeer::GroupUserOnline(uint32_t user, bool online) {
    const PeerMember* own = MembershipOf(user);
    if (!own) return;
    SendToFamily(own->group, FAMILY_SUB_ONLINE, BodyOf(FamilyOnline{user, uint8_t(online ? 1 : 0)}), 0, user);
}

// ------------------------------------------------------------------ client messages

bool FamilyPeer::HandleGroup(Connection& c, uint32_t user, const NetMessageHead& h, const uint8_t* body, size_t n) {
    const uint32_t sub = h.uAssistantID;
    // need is the least body size for the sub, and claimAt is where the body names the acting
    // user. That is offset 0 except for auto-agree, which puts the group first and the user at 4.
    size_t need = 0, claimAt = 0;
    // Picks out the subs handled here before anything is checked, so a foreign sub returns false
    // without a reply.
    switch (sub) {
    case FAMILY_SUB_JOIN_ANSWER: need = sizeof(FamilyJoinAnswer); break;
    case FAMILY_SUB_KICK: need = sizeof(FamilyKick); break;
    case FAMILY_SUB_EXIT: need = sizeof(FamilyExitRequest); break;
    case FAMILY_SUB_SET_NOTICE: need = sizeof(FamilyNotice); break;
    case FAMILY_SUB_MEMBER_INFO: need = sizeof(FamilyMemberInfo); break;
    case FAMILY_SUB_SET_AUTO_AGREE: need = sizeof(FamilyAutoAgree); claimAt = 4; break;
    default: return false;
    }
    // The wire carries ids, not proof: each connection acts only as the user it logged in as.
    if (n < need || user == 0 || At(body + claimAt) != user) {
        Log("refused user " + std::to_string(user) + " sub=" + std::to_string(sub) +
            (n < need ? ": short body" : ": not the user of this connection"));
        // A refusal carries no body, only the sub and the code.
        Send(c, sub, {}, kPeerCodeWrongUser);
        return true;
    }
    switch (sub) {
    // Only the value 1 agrees; any other answer counts as a refusal.
    case FAMILY_SUB_JOIN_ANSWER: AnswerJoin(user, At(body + 4), At(body + 36) == 1, &c); break;
    // Offset 4 is passed over: Kick compares the user with the master on record, not with one
    // named in the message.
    case FAMILY_SUB_KICK: Kick(user, At(body + 8), At(body + 12), &c); break;
    case FAMILY_SUB_EXIT: Leave(user, At(body + 4), &c); break;
    case FAMILY_SUB_SET_NOTICE:
        // Two fields of 128 bytes each: the signature at 8 to 135, the notice at 136 to 263.
        SetNotice(user, At(body + 4), FieldText(body + 8, 128), FieldText(body + 136, 128), &c);
        break;
    case FAMILY_SUB_MEMBER_INFO: {
        // Stored even for a user without a family; only the broadcast depends on membership.
        UserOf(user).vip = At(body + 4);
        if (const PeerMember* own = MembershipOf(user)) {
            // Forwards exactly the size of the structure, so surplus bytes at the end of a longer
            // body are cut off.
            SendToFamily(own->group, FAMILY_SUB_MEMBER_INFO, std::vector<uint8_t>(body, body + need), 0, user);
        }
        Log("member info of " + std::to_string(user) + " vip " + std::to_string(At(body + 4)));
        break;
    }
    case FAMILY_SUB_SET_AUTO_AGREE: SetAutoAgree(user, At(body), body[8] != 0, &c); break;
    default: break;
    }
    return true;
}

// ------------------------------------------------------------------ commands

bool FamilyPeer::RunGroupCommand(const std::vector<std::string>& w, bool& ok) {
    const std::string& verb = w[0];
    uint32_t a = 0, b = 0;
    // True only if both words are valid ids. The verbs with a single id or other words parse their
    // own arguments below.
    const bool two = w.size() > 2 && Id(w[1], a) && Id(w[2], b);
    if (verb == "v-join") {
        // The assignment is intended: ok tells whether the command could be read, not whether the
        // join was granted.
        if ((ok = two)) AskToJoin(a, b);
    } else if (verb == "v-agree" || verb == "v-refuse") {
        // The first id is the master, the second the applicant. With no replyTo, a refusal shows
        // only in the log.
        if ((ok = two)) AnswerJoin(a, b, verb == "v-agree", nullptr);
    } else if (verb == "v-kick") {
        const PeerMember* own = two ? MembershipOf(a) : nullptr;
        // The group is the kicker's own, or 0 if he has none; Kick still checks that he is its
        // master.
        if ((ok = two)) Kick(a, own ? own->group : 0, b, nullptr);
    } else if (verb == "v-leave") {
        const PeerMember* own = w.size() > 1 && Id(w[1], a) ? MembershipOf(a) : nullptr;
        if ((ok = w.size() > 1 && Id(w[1], a))) Leave(a, own ? own->group : 0, nullptr);
    } else if (verb == "v-notice") {
        const PeerMember* own = w.size() > 1 && Id(w[1], a) ? MembershipOf(a) : nullptr;
        const PeerFamily* f = own ? FamilyById(own->group) : nullptr;
        if ((ok = w.size() > 2 && Id(w[1], a))) {
            // SetNotice writes both texts, so the present signature is handed back to it; an empty
            // one would wipe it.
            SetNotice(a, own ? own->group : 0, f ? f->signature : std::string(), TextFrom(w, 2), nullptr);
        }
    } else if (verb == "v-online") {
        if ((ok = w.size() > 2 && Id(w[1], a) && (w[2] == "on" || w[2] == "off"))) {
            const bool on = w[2] == "on";
            if (on) m_virtualOnline.insert(a);
            else m_virtualOnline.erase(a);
            // Keeps the member entry in step with the set of virtual users before the family is
            // told.
            if (PeerMember* own = MembershipOf(a)) own->online = on;
            GroupUserOnline(a, on);
        }
    } else if (verb == "vip") {
        if ((ok = two)) {
            UserOf(a).vip = b;
            VipLevelChange v{};
            v.uUserID = a;
            v.uVipLevel = b;
            if (const PeerMember* own = MembershipOf(a)) {
                // Nobody is excepted, so the user himself hears the new level along with his
                // family. Without a family, it goes to his own connection alone.
                SendToFamily(own->group, VIP_SUB_LEVEL, BodyOf(v), 0, 0, VIP_MAIN_ID);
            } else if (Connection* c = ConnectionOf(a)) {
                Send(*c, VIP_SUB_LEVEL, BodyOf(v), 0, VIP_MAIN_ID);
            }
            Log("vip of " + std::to_string(a) + " is " + std::to_string(b));
        }
    } else {
        return false;
    }
    // A known verb with bad arguments is logged but still returns true, since it was recognised;
    // an unknown verb has already returned false, with ok untouched.
    if (!ok) Log("bad command: " + verb);
    return true;
}
