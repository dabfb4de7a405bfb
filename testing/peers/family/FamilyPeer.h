// The stand-in family server: a real TCP server on 127.0.0.1 that speaks the family wire to any
// number of connections, from a seed of users, families and members kept in memory. It reads
// plain messages and packet cipher frames, answers in plain messages or (switch) cipher frames,
// binds each connection to the user id of its login, and can be told at run time to misbehave
// (broken rows, bad texts, silence, closes, a restart, one-byte writes). Everything it receives
// is logged decoded. Tests run it on a thread of their own process; zqFamilyPeer wraps it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "family/protocol/FamilyProtocol.h"
#include "testing/peers/family/FamilySeed.h"

// Result codes of the stand-in beyond the wire's own.
constexpr uint32_t kPeerCodeWrongUser = 100;   // a message claimed an id not bound to its connection
constexpr uint32_t kPeerCodeNoRight = 101;     // only the family's master may do that (or not to himself)
constexpr uint32_t kPeerCodeNotMember = 102;   // the user named is no member of that family
constexpr uint32_t kPeerCodeMasterStays = 2;   // sub 11: a master cannot leave his family
constexpr uint32_t kPeerCodeNoFamily = 3;      // sub 11: the user is in no such family

class FamilyPeer {
public:
    explicit FamilyPeer(FamilySeed seed);
    ~FamilyPeer();
    FamilyPeer(const FamilyPeer&) = delete;
    FamilyPeer& operator=(const FamilyPeer&) = delete;

    // Listens on 127.0.0.1 (0: a free port) and serves on a thread; the port, or 0.
    int Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    // The packet key text for cipher frames both ways (before Start).
    void SetKeyText(const std::string& key) { m_key = key; }
    // Log lines also go to standard output.
    void SetEcho(bool echo) { m_echo = echo; }
    // Called on the serving thread with each message's sub id just before its first byte goes
    // to the socket (a benchmark times from there). Set before Start.
    void SetSendObserver(std::function<void(uint32_t sub, size_t size)> observer) {
        m_sendObserver = std::move(observer);
    }

    // One command of the run-time language (the program's standard input and its switches):
    //   cipher on|off          answer in cipher frames
    //   onebyte on|off         write every message one byte per send
    //   silence on|off         answer nothing
    //   text normal|unterminated|invalid|markup   how names go out
    //   break <sub>|vip|off    messages of that sub (main 113 for vip) break their row
    //   close-after <sub> [reset] | close-after off   close a connection after answering that sub
    //   close [reset]          close every connection now
    //   restart <ms>           close everything, listen again on the same port after ms
    //   restart-after <sub> <ms> | restart-after off   the same, once, after answering that sub
    //   send <sub>|vip [code]  send a sample message of that sub to every logged-in connection
    //   agree on|off           virtual masters agree (or refuse)
    //   delay <ms>             how long a virtual master takes
    //   part <n>               members per part of a member list
    // False (and a log line) for a line it does not know.
    bool Command(const std::string& line);

    std::vector<std::string> LogLines();
    // Waits until a log line contains `needle`.
    bool WaitForLog(const std::string& needle, int timeoutMs = 5000);
    int ConnectionCount();

private:
    struct Connection;
    struct Pending {
        uint64_t due;
        uint32_t applicant, group;
        bool agree;
    };

    void Run();
    void Log(const std::string& line);
    bool ReadFrom(Connection& c);
    void Handle(Connection& c, const std::vector<uint8_t>& message, bool cipher);
    void Send(Connection& c, uint32_t sub, std::vector<uint8_t> body, uint32_t code = 0,
              uint32_t mainId = 0x1000030);
    void Flush(Connection& c);
    void SendMemberList(Connection& c, uint32_t user);
    void SendGroupList(Connection& c, uint32_t area, uint32_t agency);
    void Accept(uint32_t applicant, uint32_t group, bool agree);
    void CloseConnection(Connection& c, bool reset);
    void CloseAll(bool reset);
    bool Listen(int port);
    bool RunCommand(const std::vector<std::string>& words);
    void BeginRestart(uint32_t delayMs);
    void SendSample(uint32_t sub, uint32_t code, bool vip);

    // ---- chat (FamilyPeerChat.cpp): sub 9 relay, the refusal switch, virtual members' texts.
    //   chat-refuse on|off           answer every chat text with sub 20 (too frequent)
    //   say <from> <text>            family text of member <from> (UTF-8, %XX a byte)
    //   whisper <from> <to> <text>   private text
    //   deliver <to> <from> <receiver> <isGroup> <text>   a text to one connection, as given
    //   say-styled <from> [file]     styled runs with two faces, and a picture with its chunks
    //   burst <from> <n>             n numbered styled texts, queued at once
    //   say-long <from> <L>          a family text of L bytes with its zero, ending in a CJK character
    //   notify <user> <kind>         sub 21 to that user
    //   chat-malformed <what> <to>   size-short|size-long|zero|too-long|unterminated|refused-size|chunk-size
    bool HandleChat(Connection& c, uint32_t user, const NetMessageHead& h, const uint8_t* body, size_t n);
    bool RunChatCommand(const std::vector<std::string>& words, bool& ok);
    void SendChatText(uint32_t from, uint32_t to, bool family, const std::string& ansi, uint32_t sub = 9);
    void SendPictureChunks(uint32_t from, uint32_t to, bool family, uint64_t id, const std::vector<uint8_t>& data);
    std::vector<uint32_t> OnlineMembersOf(uint32_t group);
    bool m_chatRefuse = false;
    uint64_t m_nextPictureId = 1700000000;

    // Model lookups.
    PeerUser& UserOf(uint32_t id);
    PeerFamily* FamilyById(uint32_t id);
    PeerMember* MembershipOf(uint32_t user);
    Connection* ConnectionOf(uint32_t user);
    std::vector<uint8_t> GroupRecordBytes(const PeerFamily& f, const std::map<uint32_t, uint32_t>* counts = nullptr);
    std::vector<uint8_t> UserRecordBytes(const PeerMember& m);
    void PutName(char* field, size_t n, const std::string& utf8);
    void Break(uint32_t mainId, uint32_t sub, std::vector<uint8_t>& message);

    // ---- membership (FamilyPeerGroup.cpp): the master's answer (7), kick (10), leave (11),
    // notice (15), member info (26), automatic acceptance (27), joins made or refused (Accept),
    // online notices (25), and virtual users acting on commands:
    //   v-join <user> <group>           a user without a connection asks to join
    //   v-agree <master> <applicant> | v-refuse <master> <applicant>   a virtual master answers
    //   v-kick <master> <user>          v-leave <user>
    //   v-notice <master> <text>        the notice of his family (UTF-8, %XX a byte)
    //   v-online <user> on|off          a virtual user comes or goes (sub 25 to the family)
    //   vip <user> <level>              main 113 assistant 1 to the user and his family
    // Only a family's master, on his own connection, answers, kicks, sets the notice or the flag;
    // anything else gets a failure code and a log line.
    bool HandleGroup(Connection& c, uint32_t user, const NetMessageHead& h, const uint8_t* body, size_t n);
    bool RunGroupCommand(const std::vector<std::string>& words, bool& ok);
    void GroupUserOnline(uint32_t user, bool online);
    bool Reachable(uint32_t user);
    void SendToFamily(uint32_t group, uint32_t sub, const std::vector<uint8_t>& body, uint32_t code = 0,
                      uint32_t except = 0, uint32_t mainId = 0x1000030);
    void AnswerJoin(uint32_t master, uint32_t applicant, bool agree, Connection* replyTo);
    void Kick(uint32_t kicker, uint32_t group, uint32_t user, Connection* replyTo);
    void Leave(uint32_t user, uint32_t group, Connection* replyTo);
    void SetNotice(uint32_t master, uint32_t group, const std::string& signature, const std::string& notice,
                   Connection* replyTo);
    void SetAutoAgree(uint32_t master, uint32_t group, bool on, Connection* replyTo);
    void AskToJoin(uint32_t user, uint32_t group);
    std::set<uint32_t> m_virtualOnline;   // users without a connection that count as online

    FamilySeed m_seed;
    std::string m_key;
    std::atomic<bool> m_echo{false};
    std::function<void(uint32_t, size_t)> m_sendObserver;

    std::mutex m_mutex;                 // guards everything below and the seed
    std::condition_variable m_logged;
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Pending> m_pending;
    std::set<std::pair<uint32_t, uint32_t>> m_applications;   // (applicant, family) sent to a master
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_areaOf;   // user -> area, agency
    bool m_cipher = false, m_oneByte = false, m_silent = false, m_agree = true;
    std::string m_textFault = "normal";
    std::set<uint32_t> m_broken;        // subs; 0x71000000 | sub for main 113
    int64_t m_closeAfter = -1;
    int64_t m_restartAfter = -1;       // sub whose answer is followed by a restart
    uint32_t m_restartDelayMs = 0;
    bool m_pendingRestart = false;
    bool m_closeAfterReset = false;
    uint32_t m_delayMs = 3000;
    uint32_t m_partSize = 100;
    uint64_t m_relistenAt = 0;          // 0: listening normally
    uint32_t m_nextFamilyId = 1;
    std::unordered_map<uint32_t, size_t> m_userAt;   // user id -> index in the seed's users

    intptr_t m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    int m_nextConnection = 1;
};
