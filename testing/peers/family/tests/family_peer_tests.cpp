// The stand-in family server over a real loopback socket: login binding, lists, members in
// parts, create and join codes, virtual and connected masters, cipher frames, every fault, and
// seeds from a file or the generator. What it sends is checked with the module's own validator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/protocol/FamilyValidator.h"
#include "testing/peers/family/FamilyPeer.h"
#include "testing/peers/tcp/TcpTestServer.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// One message as the client read it: the 24-byte head, the body after it, and whether the frame
// came ciphered. The defaults stay in place when a read fails, so sub() and code() are then 0.
struct Received {
    NetMessageHead head{};
    Bytes body;
    bool cipher = false;
    uint32_t sub() const { return head.uAssistantID; }
    uint32_t code() const { return head.uHandleCode; }
    bool valid() const { return IsFamilyMessageValid(head, body.data()); }
};

// A blocking client for one connection. It reads messages strictly in the order they arrive, so a
// test must consume each expected message before it can check a later one.
class Client {
public:
    explicit Client(int port, std::string key = "") : m_key(std::move(key)) {
        const auto s = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // m_conn is set only when the connection succeeds; a null pointer is how connected()
            // and Next() see a failure.
            m_conn = std::make_unique<CTcpTestConnection>(s);
        } else {
#ifdef _WIN32
            closesocket(static_cast<SOCKET>(s));
#else
            close(int(s));
#endif
        }
    }
    bool connected() const { return m_conn != nullptr; }
    // Frames the body as a family message and, on request, wraps the whole message in a cipher
    // frame made with m_key. The assertion ends only this method, not the calling test, and the
    // client must be connected.
    void Send(uint32_t sub, const Bytes& body, bool cipher = false) {
        Bytes m = MakeFamilyMessage(sub, body);
        if (cipher) m = MakeCipherMessage(m, m_key);
        ASSERT_TRUE(m_conn->Write(m));
    }
    // Returns false without a connection, on a failed or timed-out read, and on a message too
    // short for a head. Use it instead of Expect where no message is expected or the sub id is not
    // known beforehand.
    bool Next(Received& r, int timeoutMs = 3000) {
        Bytes m;
        if (!m_conn || !m_conn->ReadMessage(m, m_key, &r.cipher, timeoutMs) || m.size() < 24) return false;
        std::memcpy(&r.head, m.data(), 24);
        r.body.assign(m.begin() + 24, m.end());
        return true;
    }
    // Takes the next message, whatever it is, and checks its sub id; it does not skip ahead to a
    // matching one. An unexpected message in between therefore fails the test here. The failure
    // does not stop the test, and the caller gets what was read.
    Received Expect(uint32_t sub) {
        Received r;
        EXPECT_TRUE(Next(r, 15000)) << "no sub " << sub;   // a loaded machine may be slow; none is expected to be missing
        EXPECT_EQ(r.sub(), sub);
        return r;
    }
    // Passes only on code 0, so tests of refused logins send the request themselves.
    void Login(uint32_t user) {
        Send(FAMILY_SUB_LOGIN, BuildLoginRequest(user));
        EXPECT_EQ(Expect(FAMILY_SUB_LOGIN).code(), 0u);
    }
    // LIST, then the family list and every part of the member list.
    std::pair<Received, std::vector<Received>> List(uint32_t user, uint32_t area = 0, uint32_t agency = 1) {
        Send(FAMILY_SUB_LIST, BuildListRequest(area, user, agency));
        std::pair<Received, std::vector<Received>> out;
        out.first = Expect(FAMILY_SUB_GROUP_LIST);
        do {
            // Each part is a message of its own, and only the code tells the last one. The size
            // limit ends the loop if no last part ever comes.
            out.second.push_back(Expect(FAMILY_SUB_USER_LIST));
        } while (out.second.back().code() != kUserListLastPart && out.second.size() < 10000);
        return out;
    }
    bool Closed(int timeoutMs = 3000) { return m_conn->WaitClosed(timeoutMs); }

private:
    std::string m_key;
    std::unique_ptr<CTcpTestConnection> m_conn;
};

std::vector<FamilyGroupRecord> Groups(const Received& r) { return ReadGroupList(r.head, r.body.data()); }
std::vector<FamilyUserRecord> Users(const Received& r) { return ReadUserList(r.head, r.body.data()); }

// Each test gets its own fixture object and so a fresh peer: commands, new families and joins made
// in one test do not reach the next.
struct PeerFixture : testing::Test {
    FamilyPeer peer{FamilySeed::Default()};
    int port = 0;
    void SetUp() override {
        peer.SetKeyText("k1");
        port = peer.Start();
        // Start gives 0 when it fails. A fatal failure in SetUp keeps the test body from running
        // against port 0.
        ASSERT_NE(port, 0);
    }
};

}  // namespace

TEST_F(PeerFixture, LoginBindsTheUserAndTheListsFollowTheRequest) {
    Client c(port);
    c.Login(10001);
    c.Send(FAMILY_SUB_CREATE_COND, BuildCreateCondRequest(10001));
    const Received cond = c.Expect(FAMILY_SUB_CREATE_COND);
    ASSERT_TRUE(cond.valid());
    FamilyCreateCond cc;
    ASSERT_TRUE(ReadFixedBody(cond.head, cond.body.data(), cc));
    EXPECT_EQ(uint32_t(cc.uVipLevel), 1u);
    EXPECT_EQ(uint32_t(cc.uLevel), 0u);   // the client learns no user level from the hall

    auto [groups, members] = c.List(10001);
    ASSERT_TRUE(groups.valid());
    const auto records = Groups(groups);
    // The demo set has nine families of agency 1; family 9 is in area 1 and turns up alone in the
    // second list request below.
    ASSERT_EQ(records.size(), 8u);   // area 0, agency 1
    EXPECT_EQ(uint32_t(records[0].uGroupID), 1u);
    EXPECT_STREQ(records[0].szGroupName, u8"龙腾四海");
    EXPECT_STREQ(records[0].szMasterName, u8"族长老王");
    ASSERT_EQ(members.size(), 1u);   // no family: one empty last part
    EXPECT_TRUE(members[0].valid());
    EXPECT_TRUE(Users(members[0]).empty());
    EXPECT_TRUE(peer.WaitForLog("LIST area=0 user=10001 agency=1"));

    auto other = c.List(10001, 1, 1);
    EXPECT_EQ(Groups(other.first).size(), 1u);
}

// Each request carries a user id in its body, and the peer holds it against the user bound at
// login. The refusal comes back under the request's own sub id, so a refused LIST is answered as
// LIST and not with a family list.
TEST_F(PeerFixture, MessagesClaimingAnotherUserGetTheFailureCode) {
    Client c(port);
    c.Send(FAMILY_SUB_LIST, BuildListRequest(0, 10001, 1));   // before any login
    EXPECT_EQ(c.Expect(FAMILY_SUB_LIST).code(), kPeerCodeWrongUser);
    c.Login(10001);
    c.Send(FAMILY_SUB_CREATE, BuildCreateRequest(10002, "x"));
    EXPECT_EQ(c.Expect(FAMILY_SUB_CREATE).code(), kPeerCodeWrongUser);
    c.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10009, 10004, 2));
    EXPECT_EQ(c.Expect(FAMILY_SUB_JOIN).code(), kPeerCodeWrongUser);
    // User 0 gets code 1, a different refusal from the one for a wrong user. It also leaves the
    // binding in place, as the next login shows.
    c.Send(FAMILY_SUB_LOGIN, BuildLoginRequest(0));
    EXPECT_EQ(c.Expect(FAMILY_SUB_LOGIN).code(), 1u);
    // A bound connection keeps its user: a second login as somebody else is refused.
    c.Send(FAMILY_SUB_LOGIN, BuildLoginRequest(10002));
    EXPECT_EQ(c.Expect(FAMILY_SUB_LOGIN).code(), kPeerCodeWrongUser);
    c.Send(FAMILY_SUB_CREATE_COND, BuildCreateCondRequest(10002));
    EXPECT_EQ(c.Expect(FAMILY_SUB_CREATE_COND).code(), kPeerCodeWrongUser);
    c.Login(10001);   // the same user again is answered as before
}

TEST_F(PeerFixture, AMasterCanAnswerOnlyAnApplicationItWasSent) {
    Client master(port);
    // The master logs in before the application is made, so the application goes to this
    // connection instead of being answered by the peer on the master's behalf.
    master.Login(10004);
    // 10001 never asked: an answer naming it adds nobody.
    master.Send(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(10004, 10001, 0, "x", true));
    EXPECT_EQ(master.Expect(FAMILY_SUB_JOIN_ANSWER).code(), kPeerCodeNoRight);
    Client applicant(port);
    applicant.Login(10001);
    // The list of a user without a family is one empty part, which proves that the refused answer
    // added nobody.
    EXPECT_TRUE(Users(applicant.List(10001).second[0]).empty());
    applicant.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10004, 2));
    EXPECT_EQ(applicant.Expect(FAMILY_SUB_JOIN).code(), 1u);
    // Reading the application first makes sure that the peer has passed it on before the answer
    // goes out. The same answer that was refused above is now accepted.
    master.Expect(FAMILY_SUB_JOIN_APPLY);
    master.Send(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(10004, 10001, 0, "x", true));
    // Byte 36 of the answer's body carries the decision: 1 for agreed, 0 for refused.
    EXPECT_EQ(applicant.Expect(FAMILY_SUB_JOIN_ANSWER).body[36], 1);
}

// Family 1 holds its master and six more members. With three to a part that makes three messages,
// and the code is 0 on each but the last.
TEST_F(PeerFixture, MembersComeInPartsWithCode2OnTheLast) {
    ASSERT_TRUE(peer.Command("part 3"));
    Client c(port);
    c.Login(10002);
    const auto members = c.List(10002).second;
    ASSERT_EQ(members.size(), 3u);   // 7 members: 3, 3, 1
    std::vector<uint32_t> counts, codes;
    for (const Received& r : members) {
        EXPECT_TRUE(r.valid());
        counts.push_back(uint32_t(Users(r).size()));
        codes.push_back(r.code());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{3, 3, 1}));
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 0, 2}));
    const auto first = Users(members[0]);
    // The master's entry is the first one the seed adds for the family, and it is expected first
    // in the list too.
    EXPECT_EQ(uint32_t(first[0].uUserID), 10002u);
    EXPECT_EQ(uint32_t(first[0].uMemberKind), 1u);
    EXPECT_EQ(uint32_t(first[0].bOnline), 1u);   // connected now
}

TEST_F(PeerFixture, CreateAnswersWithTheRecordOrACode) {
    struct Case { uint32_t user; std::string name; uint32_t code; };
    // The order of the peer's checks shows here. 10011 is also a member of family 1 but gets 2, so
    // the VIP condition comes before membership. 10002 is listed as a member too but gets 3, so
    // being a master comes before being a member.
    const Case refused[] = {
        {10011, u8"新家族", 2},     // VIP 0 under the condition
        {10002, u8"新家族", 3},     // already a master
        {10003, u8"新家族", 4},     // already a member
        {10001, u8"龙腾四海", 5},   // the name exists
    };
    for (const Case& k : refused) {
        Client c(port);
        c.Login(k.user);
        c.Send(FAMILY_SUB_CREATE, BuildCreateRequest(k.user, k.name));
        // Refusals by these rules come as CREATE_RESULT with a code, while a success comes as
        // CREATE with the new record. The test must wait for the right one of the two.
        EXPECT_EQ(c.Expect(FAMILY_SUB_CREATE_RESULT).code(), k.code) << k.user;
    }
    Client c(port);
    c.Login(10001);
    c.List(10001);
    c.Send(FAMILY_SUB_CREATE, BuildCreateRequest(10001, u8"新家族"));
    const Received created = c.Expect(FAMILY_SUB_CREATE);
    ASSERT_TRUE(created.valid());
    FamilyGroupRecord g;
    ASSERT_TRUE(ReadFixedBody(created.head, created.body.data(), g));
    EXPECT_EQ(uint32_t(g.uMasterID), 10001u);
    EXPECT_STREQ(g.szGroupName, u8"新家族");
    auto after = c.List(10001);
    // The new family is the youngest, yet it is expected at index 0: the requesting user's own
    // family leads the list. The creator is its only member.
    EXPECT_EQ(uint32_t(Groups(after.first)[0].uGroupID), uint32_t(g.uGroupID));
    ASSERT_EQ(Users(after.second[0]).size(), 1u);
}

TEST_F(PeerFixture, JoinCodesAndAVirtualMasterAnsweringAfterItsDelay) {
    struct Case { uint32_t user, group; uint32_t code; };
    // In turn: no such family, already a member elsewhere, already a master, and a full family.
    // Family 6 has a limit of 1, which its master uses up. 10002 is both master and member and
    // gets the master's code.
    const Case cases[] = {{10001, 99, 3}, {10003, 2, 2}, {10002, 2, 4}, {10001, 6, 6}};
    for (const Case& k : cases) {
        Client c(port);
        c.Login(k.user);
        c.Send(FAMILY_SUB_JOIN, BuildJoinRequest(k.user, 0, k.group));
        EXPECT_EQ(c.Expect(FAMILY_SUB_JOIN).code(), k.code) << k.user << " to " << k.group;
    }
    // Nobody is logged in as master 10008, so the peer answers for it after this delay. Code 1 on
    // JOIN only says that the application is under way; the decision follows as JOIN_ANSWER.
    ASSERT_TRUE(peer.Command("delay 100"));
    ASSERT_TRUE(peer.Command("agree off"));
    {
        Client c(port);
        c.Login(10010);   // a member of family 1 already: leaves it out of this case
    }
    Client refused(port);
    refused.Login(10001);
    refused.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10008, 4));
    EXPECT_EQ(refused.Expect(FAMILY_SUB_JOIN).code(), 1u);
    Received answer = refused.Expect(FAMILY_SUB_JOIN_ANSWER);
    EXPECT_TRUE(answer.valid());
    EXPECT_EQ(answer.body[36], 0);

    ASSERT_TRUE(peer.Command("agree on"));
    const auto start = std::chrono::steady_clock::now();
    // A refusal leaves the applicant free, so the same user can apply to the same family again.
    refused.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10008, 4));
    EXPECT_EQ(refused.Expect(FAMILY_SUB_JOIN).code(), 1u);
    answer = refused.Expect(FAMILY_SUB_JOIN_ANSWER);
    // The clock starts before the request is sent. The bound is 10 ms below the 100 ms delay, to
    // leave some slack for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_EQ(answer.body[36], 1);
    // After an agreement the applicant gets the member list without asking for it, so it must be
    // read before anything else.
    const Received list = refused.Expect(FAMILY_SUB_USER_LIST);
    EXPECT_EQ(list.code(), kUserListLastPart);
    const auto members = Users(list);
    ASSERT_EQ(members.size(), 2u);   // the master and the new member
    EXPECT_EQ(uint32_t(members[1].uUserID), 10001u);
}

TEST_F(PeerFixture, AnAgreementAfterTheApplicantJoinedElsewhereIsARefusal) {
    // The delay keeps both applications open at once: the second JOIN must be confirmed before the
    // first answer arrives, since the messages are read in order.
    ASSERT_TRUE(peer.Command("delay 100"));
    Client c(port);
    c.Login(10001);
    c.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10008, 4));
    EXPECT_EQ(c.Expect(FAMILY_SUB_JOIN).code(), 1u);
    c.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10012, 5));
    EXPECT_EQ(c.Expect(FAMILY_SUB_JOIN).code(), 1u);
    Received answer = c.Expect(FAMILY_SUB_JOIN_ANSWER);
    EXPECT_EQ(answer.body[36], 1);
    EXPECT_EQ(uint32_t(Users(c.Expect(FAMILY_SUB_USER_LIST))[0].uGroupID), 4u);
    // Family 5's master agrees too late: 10001 is in family 4 now.
    answer = c.Expect(FAMILY_SUB_JOIN_ANSWER);
    EXPECT_EQ(answer.body[36], 0);
    // List expects the family list as the next message, so it would also fail if the late refusal
    // had been followed by a member list.
    const auto members = Users(c.List(10001).second[0]);
    ASSERT_FALSE(members.empty());
    for (const FamilyUserRecord& m : members) EXPECT_EQ(uint32_t(m.uGroupID), 4u);
}

TEST_F(PeerFixture, AConnectedMasterGetsTheRequestAndItsAnswerReachesTheApplicant) {
    // Both must be logged in before the JOIN: the master to receive the application, the applicant
    // to receive the answer.
    Client master(port), applicant(port);
    master.Login(10004);
    applicant.Login(10001);
    applicant.Send(FAMILY_SUB_JOIN, BuildJoinRequest(10001, 10004, 2));
    EXPECT_EQ(applicant.Expect(FAMILY_SUB_JOIN).code(), 1u);
    const Received apply = master.Expect(FAMILY_SUB_JOIN_APPLY);
    ASSERT_TRUE(apply.valid());
    FamilyJoinApply a;
    ASSERT_TRUE(ReadFixedBody(apply.head, apply.body.data(), a));
    EXPECT_EQ(uint32_t(a.uUserID), 10001u);
    EXPECT_STREQ(a.szName, u8"小明");
    master.Send(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(10004, 10001, 3, a.szName, true));
    EXPECT_EQ(applicant.Expect(FAMILY_SUB_JOIN_ANSWER).body[36], 1);
    // Family 2 starts with its master 10004 and user 10112, so the applicant makes three.
    EXPECT_EQ(Users(applicant.Expect(FAMILY_SUB_USER_LIST)).size(), 3u);
}

TEST_F(PeerFixture, CipherFramesAreReadAndWrittenWithTheKeyText) {
    // The key must be the text the fixture gave the peer, or neither side could read the other's
    // cipher frames.
    Client c(port, "k1");
    c.Send(FAMILY_SUB_LOGIN, BuildLoginRequest(10001), true);
    Received r = c.Expect(FAMILY_SUB_LOGIN);
    // Reading and writing are separate: the peer accepts a cipher frame at any time but answers in
    // plain frames until "cipher on".
    EXPECT_FALSE(r.cipher);
    // The logged size is that of the inner message: the 24-byte head and a 4-byte body with the
    // user id.
    EXPECT_TRUE(peer.WaitForLog("cipher main=16777264 sub=12 size=28 LOGIN user=10001"));
    ASSERT_TRUE(peer.Command("cipher on"));
    c.Send(FAMILY_SUB_CREATE_COND, BuildCreateCondRequest(10001), true);
    r = c.Expect(FAMILY_SUB_CREATE_COND);
    EXPECT_TRUE(r.cipher);
    EXPECT_TRUE(r.valid());
}

// For each row the peer sends one good message and one broken one to the logged-in client. The
// good one comes first, so that a failed check on the second can only be due to the break.
TEST_F(PeerFixture, EveryRowCanBeBroken) {
    Client c(port);
    c.Login(10002);
    c.List(10002);
    const char* rows[] = {"2", "3", "4", "6", "7", "8", "9", "10", "11", "15", "16", "17",
                          "20", "21", "23", "24", "25", "26", "27", "28", "vip"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(peer.Command(std::string("send ") + row));
        Received good;
        ASSERT_TRUE(c.Next(good));
        EXPECT_TRUE(good.valid());
        if (std::string(row) == "3") {
            // A member list sent by command must be marked as the last part, or a reader that
            // collects parts would go on waiting.
            EXPECT_EQ(good.code(), kUserListLastPart);
        }
        ASSERT_TRUE(peer.Command(std::string("break ") + row));
        ASSERT_TRUE(peer.Command(std::string("send ") + row));
        Received broken;
        ASSERT_TRUE(c.Next(broken));
        EXPECT_EQ(uint32_t(broken.head.uAssistantID), good.head.uAssistantID);
        // Only the content is broken. The size in the head still matches the bytes sent, so the
        // client finds the start of the next message and the loop can go on.
        EXPECT_EQ(uint32_t(broken.head.uMessageSize), 24 + broken.body.size());   // the frame still holds together
        EXPECT_FALSE(broken.valid());
        // The break stays on until it is cleared, and the next row has to start with a valid
        // message.
        ASSERT_TRUE(peer.Command("break off"));
    }
    // Command reports an unknown value or an unknown command by returning false.
    EXPECT_FALSE(peer.Command("break sideways"));
    EXPECT_FALSE(peer.Command("fly"));
}

TEST_F(PeerFixture, NamesCanGoOutUnterminatedInvalidOrWithMarkup) {
    Client c(port);
    c.Login(10001);
    ASSERT_TRUE(peer.Command("text unterminated"));
    FamilyGroupRecord g = Groups(c.List(10001).first)[0];
    // strnlen returning the whole field size means that no zero byte is in it. Later reads of
    // these fields must be bounded in the same way.
    EXPECT_EQ(strnlen(g.szGroupName, 32), 32u);
    EXPECT_EQ(strnlen(g.szMasterName, 24), 24u);
    ASSERT_TRUE(peer.Command("text invalid"));
    g = Groups(c.List(10001).first)[0];
    std::u16string wide;
    EXPECT_FALSE(SystemFamilyCharset().Utf8ToWide(g.szGroupName, strnlen(g.szGroupName, 32), wide));
    ASSERT_TRUE(peer.Command("text markup"));
    g = Groups(c.List(10001).first)[0];
    // The marked-up name takes 11 + 12 + 4 = 27 bytes, so it still fits in the 32-byte field with
    // its terminator, and reading it as a C string is fine here.
    EXPECT_EQ(std::string(g.szGroupName), std::string("<c #ff0000>") + u8"龙腾四海" + "</c>");
}

TEST_F(PeerFixture, SilenceClosesAndOneByteWrites) {
    {
        ASSERT_TRUE(peer.Command("silence on"));
        Client c(port);
        c.Send(FAMILY_SUB_LOGIN, BuildLoginRequest(10001));
        Received r;
        // A short wait is enough, because the silence is the expected result and a longer one
        // would only slow the test down.
        EXPECT_FALSE(c.Next(r, 300));
        EXPECT_TRUE(peer.WaitForLog("LOGIN user=10001"));   // still read and logged
        ASSERT_TRUE(peer.Command("silence off"));
    }
    for (const char* how : {"", " reset"}) {
        ASSERT_TRUE(peer.Command(std::string("close-after 12") + how));
        Client c(port);
        // Sub 12 is LOGIN. Its answer still arrives with code 0, and only then is the connection
        // closed, in both the plain and the reset form.
        c.Login(10001);
        EXPECT_TRUE(c.Closed()) << how;
    }
    // Without this the next client would be closed by its own login, and the "close reset" command
    // would prove nothing.
    ASSERT_TRUE(peer.Command("close-after off"));
    {
        Client c(port);
        c.Login(10001);
        ASSERT_TRUE(peer.Command("close reset"));
        EXPECT_TRUE(c.Closed());
    }
    ASSERT_TRUE(peer.Command("onebyte on"));
    Client c(port);
    c.Login(10002);
    // The family list is 32 + 332 * 8 = 2688 bytes long, so this checks that a message written in
    // tiny pieces is put together again.
    EXPECT_EQ(Groups(c.List(10002).first).size(), 8u);
}

TEST_F(PeerFixture, ARestartListensAgainOnTheSamePortAfterItsDelay) {
    Client first(port);
    first.Login(10001);
    ASSERT_TRUE(peer.Command("restart 300"));
    EXPECT_TRUE(first.Closed());
    // Waiting for the log line matters: a client connecting during the 300 ms pause would find
    // nobody listening.
    ASSERT_TRUE(peer.WaitForLog("listening again on port " + std::to_string(port)));
    Client again(port);
    ASSERT_TRUE(again.connected());
    again.Login(10001);

    // Armed by command but set off by the next LOGIN, which is still answered before the
    // connection goes down.
    ASSERT_TRUE(peer.Command("restart-after 12 100"));
    Client third(port);
    third.Login(10002);
    EXPECT_TRUE(third.Closed());
    EXPECT_TRUE(peer.WaitForLog("restarting in 100 ms"));
}

TEST(FamilySeedFile, RecordsLoadAndAMalformedLineIsNamed) {
    const std::string path = testing::TempDir() + "family_seed_test.txt";
    {
        // Binary mode writes the line ends as given on every platform, so the CRLF and the plain
        // LF both reach the loader.
        std::ofstream out(path, std::ios::binary);
        out << "# demo\r\nconditions 0|0\nuser 1|" << u8"甲" << "|2|30\nuser 2|B|0|1\n"
            << "family 5|3|4|1|" << u8"甲家" << "|sig|notice|1|10\nmember 5|2|1\nmember 5|1|1\n";
    }
    FamilySeed seed;
    std::string error;
    ASSERT_TRUE(FamilySeed::Load(path, seed, &error)) << error;
    ASSERT_EQ(seed.families.size(), 1u);
    EXPECT_EQ(seed.families[0].name, u8"甲家");
    EXPECT_TRUE(seed.families[0].autoAgree);
    // The family line already adds user 1 as master. "member 5|2|1" adds a second entry, while
    // "member 5|1|1" only sets the master's online flag.
    ASSERT_EQ(seed.members.size(), 2u);   // the master once, online from its member line
    EXPECT_TRUE(seed.members[0].online);

    FamilyPeer peer(seed);
    const int port = peer.Start();
    Client c(port);
    c.Login(1);
    auto lists = c.List(1, 3, 4);
    EXPECT_EQ(Groups(lists.first).size(), 1u);
    EXPECT_EQ(Users(lists.second[0]).size(), 2u);

    {
        std::ofstream out(path, std::ios::binary);
        // The area field "x" is no number, so loading stops at the second line, and the error must
        // contain ":2:".
        out << "user 1|a|2|30\nfamily 5|3|x|1|n|s|n|0|10\n";
    }
    EXPECT_FALSE(FamilySeed::Load(path, seed, &error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    std::remove(path.c_str());
}

TEST(FamilySeedGenerator, TenThousandFamiliesGoInOneMessageAndMembersInParts) {
    // User 2 belongs to family 1, which holds all 5000 generated members, user 1 as its master
    // included.
    FamilyPeer peer(FamilySeed::Generate(10000, 5000));
    const int port = peer.Start();
    Client c(port);
    c.Login(2);
    auto [groups, members] = c.List(2);
    // That is 3,320,032 bytes in a single message: 32 bytes in front, head included, and 332 for
    // each family.
    EXPECT_EQ(uint32_t(groups.head.uMessageSize), 32u + 332u * 10000u);
    EXPECT_TRUE(groups.valid());
    EXPECT_EQ(Groups(groups).size(), 10000u);
    size_t total = 0;
    for (const Received& r : members) total += Users(r).size();
    EXPECT_EQ(total, 5000u);
    // 5000 members in 50 messages means 100 to a part when no "part" command was given.
    EXPECT_EQ(members.size(), 50u);
}

namespace {

// A client socket of the test's own, for clients that misbehave at the socket level.
intptr_t RawConnect(int port, int receiveBuffer = 0) {
    const auto s = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (receiveBuffer > 0) {
        // Set before connecting, because TCP settles its window scaling during the handshake. A
        // small buffer fills quickly and makes the peer's writes back up sooner.
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    }
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    // A non-fatal check, since a fatal one cannot be used in a function that returns a value. The
    // caller owns the socket and must pass it to RawClose.
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return s;
}

void RawSend(intptr_t s, const Bytes& bytes) {
    ASSERT_EQ(send(s, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0), int(bytes.size()));
}

void RawClose(intptr_t s) {
#ifdef _WIN32
    closesocket(static_cast<SOCKET>(s));
#else
    close(int(s));
#endif
}

// Joins messages so that they leave in one send and the peer has the later ones without waiting
// for the client.
Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

}  // namespace

TEST(FamilyPeerClients, AClientThatStopsReadingStallsNobodyElse) {
    FamilyPeer peer(FamilySeed::Generate(10000, 10));
    const int port = peer.Start();
    ASSERT_NE(port, 0);
    // Logs in and asks for the 3.3 MB family list again and again, reading nothing.
    const intptr_t stalled = RawConnect(port, 4096);
    Bytes requests = MakeFamilyMessage(FAMILY_SUB_LOGIN, BuildLoginRequest(2));
    // Three lists come to about 10 MB, far more than the 4 KB receive buffer takes while nothing
    // is read.
    for (int i = 0; i < 3; ++i) requests = Cat(requests, MakeFamilyMessage(FAMILY_SUB_LIST, BuildListRequest(0, 2, 1)));
    RawSend(stalled, requests);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Client other(port);
    ASSERT_TRUE(other.connected());
    other.Send(FAMILY_SUB_LOGIN, BuildLoginRequest(3));
    Received r;
    const bool answered = other.Next(r, 15000);   // after the three lists are made
    // A command (standard input of the program) must not wait for the stalled client either.
    std::atomic<bool> commanded{false};
    // Runs on a thread of its own, so that a command stuck behind the stalled client cannot hang
    // the test. The loop below gives it about two seconds.
    std::thread command([&] { commanded = peer.Command("part 5"); });
    for (int i = 0; i < 100 && !commanded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Copied before the stalled socket is closed, because closing could free a stuck command and
    // make it look as if it had been in time.
    const bool commandedInTime = commanded;
    RawClose(stalled);   // unblocks a peer stuck in a write, so the test ends either way
    // The results wait in local variables until after the join: a fatal check that returned
    // earlier would destroy a running thread and end the whole program.
    command.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(r.sub(), uint32_t(FAMILY_SUB_LOGIN));
    EXPECT_TRUE(commandedInTime);
}

TEST(FamilyPeerClients, AClientGoneBeforeItsAnswersLeavesThePeerServing) {
    FamilyPeer peer(FamilySeed::Default());
    const int port = peer.Start();
    ASSERT_NE(port, 0);
    // The close races with the peer's answers, so the peer may be reading, handling or writing
    // when the client goes. Twenty rounds give these timings a chance to occur.
    for (int i = 0; i < 20; ++i) {
        const intptr_t gone = RawConnect(port);
        RawSend(gone, Cat(MakeFamilyMessage(FAMILY_SUB_LOGIN, BuildLoginRequest(10002)),
                          MakeFamilyMessage(FAMILY_SUB_LIST, BuildListRequest(0, 10002, 1))));
        RawClose(gone);
    }
    Client c(port);
    c.Login(10001);
    // A complete family list for a new client shows that the peer still accepts, reads and answers
    // after the lost connections.
    EXPECT_EQ(Groups(c.List(10001).first).size(), 8u);
}
