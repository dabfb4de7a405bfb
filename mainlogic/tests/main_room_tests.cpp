// The game-room connection against the stand-in room server (one port on several loopback
// addresses, one script each) and the stand-in "z" server: the fastest line, the room login and
// its answers, the boxes and their results, the reconnect ticks. Timers are fired by the test,
// boxes are recorded and answered by it; the last tests show the real boxes for screenshots.
#include "MainTestSupport.h"

#include <algorithm>
#include <climits>

#include "logicbase/TipManager.h"
#include "logicbase/XCommonLogicFunc.h"
#include "mainlogic/LineTester.h"
#include "mainlogic/RoomLogin.h"
#include "testing/peers/room/RoomPeer.h"
#include "testing/support/ScreenShot.h"

namespace {

using Script = RoomProxyScript;
using Connected = RoomProxyScript::Connected;
using Login = RoomProxyScript::Login;

constexpr int kGameNameId = 10;
constexpr int kRoomId = 501;
constexpr int kOtherRoomId = 502;
constexpr int32_t kUserId = 77001;
const char kLoginText[] = "login-text-of-the-user";

// ------------------------------------------------------------------ recorded boxes and clock
struct Box {
    std::wstring text;
    HWND parent;
    int kind;
    fastdelegate::FastDelegate1<int> onResult;
};
std::vector<Box> g_boxes;
DWORD g_now = 1000;

void RecordBoxes() {
    g_boxes.clear();
    GetMainModeSeams().showMessage = [](const wchar_t* text, HWND parent, int kind,
                                        fastdelegate::FastDelegate1<int> onResult) -> HWND {
        g_boxes.push_back({text, parent, kind, onResult});
        return nullptr;
    };
}

// ------------------------------------------------------------------ the rig
Script Proxy(const char* address, Connected connected, int delayMs = 0, Login login = Login::Succeed,
             uint32_t code = 0, bool hasBody = false, int32_t body = 0) {
    Script s;
    s.address = address;
    s.connected = connected;
    s.noticeDelayMs = delayMs;
    s.login = login;
    s.failCode = code;
    s.failHasBody = hasBody;
    s.failBody = body;
    return s;
}

SGameRoomItem* AddRoom(SGameTreeItem& game, int id, int port, const std::vector<std::string>& proxies,
                       const char* name = "欢乐场") {
    auto* room = new SGameRoomItem;
    room->id = id;
    room->parent = &game;
    room->record.nGameNameID = kGameNameId;
    room->record.nPort = port;
    room->record.nWealthLimit = 50000;
    std::strcpy(room->record.szRoomName, name);
    for (size_t i = 0; i < proxies.size(); ++i) room->record.uProxyAddr[i] = PeerAddress(proxies[i]);
    game.children.push_back(room);
    return room;
}

// A main module on the real socket service with a game tree of one game and its rooms, the user
// signed in, and the "z" server connected.
struct RoomRig {
    RoomRig() : key(PacketKeyOfFolder()), z(key) {
        RecordBoxes();
        GetMainModeSeams().tickCount = nullptr;
        SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
        user->dwUserID = kUserId;
        std::memset(user->szGameLoginText, 0, sizeof user->szGameLoginText);
        std::strcpy(user->szGameLoginText, kLoginText);
        user->nMoney = 30000;
        user->nMoney2 = 40000;
        user->nMatchID = 7;
        user->nLastRoomID = 0;
        zPort = z.Start();
        SetServers(zPort, 1);
        rig.main->ConnectServer(0, 0, kSrvZ);
        EXPECT_TRUE(z.Log().WaitFor([](const PeerLog& l) { return l.Accepted("127.0.0.1") == 1; }, 3000));
        game = new SGameNameItem;
        game->id = kGameNameId;
        game->parent = rig.main->GetGameTreeRoot();
        std::strcpy(game->record.szGameName, "斗地主");
        rig.main->GetGameTreeRoot()->children.push_back(game);
    }
    ~RoomRig() {
        GetMainModeSeams().showMessage = nullptr;
        GetMainModeSeams().tickCount = nullptr;
        XConfigData::Inst()->SetSelect(nullptr);
        XConfigData::Inst()->SetCurRoom(nullptr);
    }
    RoomRig(const RoomRig&) = delete;
    RoomRig& operator=(const RoomRig&) = delete;

    int StartRoom(const std::vector<Script>& scripts) {
        room = std::make_unique<CRoomPeer>(key);
        const int port = room->Start(scripts);
        EXPECT_NE(port, 0);
        return port;
    }

    // The socket of each proxy, in the order of the room's list.
    std::vector<int> Pending() const {
        std::vector<int> sockets;
        for (const auto& e : rig.main->PendingRoomLogins()) sockets.push_back(e.socket);
        return sockets;
    }

    std::vector<LPARAM> Posted(UINT message) {
        Pump(50);
        std::vector<LPARAM> out;
        for (size_t i = 0; i < rig.manager.windowMessages.size(); ++i) {
            if (rig.manager.windowMessages[i].first == message) out.push_back(rig.manager.windowLParams[i]);
        }
        return out;
    }

    void Fire(UINT id) { SendMessageW(rig.main->GetMainHwnd(), WM_TIMER, id, 0); }

    bool WaitRoom(const std::function<bool(const PeerLog&)>& done, int ms = 5000) {
        return PumpUntil([&] { return room->Log().WaitFor(done, 0); }, DWORD(ms));
    }
    bool WaitZ(const std::function<bool(const PeerLog&)>& done, int ms = 5000) {
        return PumpUntil([&] { return z.Log().WaitFor(done, 0); }, DWORD(ms));
    }

    // Everything the module sent the "z" server so far has arrived there: a marker goes behind it.
    std::vector<PeerMessage> ZMessagesSettled() {
        static uint32_t serial = 9000;
        const uint32_t mark = ++serial;
        rig.main->SendData(rig.main->GetSocket(kSrvZ), nullptr, 0, 101, mark, 0, 0);
        EXPECT_TRUE(WaitZ([&](const PeerLog&) {
            for (const PeerMessage& m : z.Log().Messages()) if (m.subId == mark) return true;
            return false;
        }));
        return z.Log().Messages();
    }

    std::string key;
    MainRig rig;
    CZPeer z;
    int zPort = 0;
    std::unique_ptr<CRoomPeer> room;
    SGameNameItem* game = nullptr;
};

size_t CountMain(const std::vector<PeerMessage>& messages, uint32_t mainId, uint32_t subId) {
    return size_t(std::count_if(messages.begin(), messages.end(),
                                [&](const PeerMessage& m) { return m.mainId == mainId && m.subId == subId; }));
}

int32_t IntAt(const std::vector<uint8_t>& body, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, body.data() + offset, 4);
    return v;
}

}  // namespace

// ------------------------------------------------------------------ the line test on its own
// The winner is measured from its own request; attempts that cannot start are finished at once.
TEST(LineTester, FastestFromItsOwnRequestTiesKeepTheFirst) {
    CRoomPeer peer("");
    const int port = peer.Start({Proxy("127.0.0.2", Connected::Silent), Proxy("127.0.0.3", Connected::Silent),
                                 Proxy("127.0.0.4", Connected::Silent)});
    ASSERT_NE(port, 0);
    SocketBridge bridge;
    CSocketService service;
    ASSERT_TRUE(service.Create(GetModuleHandleW(nullptr), &bridge));
    LineTester tester;
    tester.StartRound(&service, [] { return g_now; });
    g_now = 1000;
    const int a = tester.Add(PeerAddress("127.0.0.2"), port);
    g_now = 1050;
    const int b = tester.Add(PeerAddress("127.0.0.3"), port);
    g_now = 1060;
    const int c = tester.Add(PeerAddress("127.0.0.4"), port);
    EXPECT_EQ(tester.Add(0, port), -1) << "an address of 0 is no attempt";
    EXPECT_LT(tester.Add(PeerAddress("127.0.0.2"), 0), 0) << "a connect that cannot start";
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    EXPECT_EQ(tester.AttemptCount(), 4u);
    EXPECT_EQ(tester.DoneCount(), 1u);

    // A after 120 ms; B and C have waited 70 and 60 ms, less than that: they can still win.
    g_now = 1120;
    EXPECT_TRUE(tester.OnConnected(a, false));
    EXPECT_EQ(tester.FastestSocket(), a);
    EXPECT_EQ(tester.DoneCount(), 2u);
    // B after 90 ms of its own: faster than A, though later.
    g_now = 1140;
    EXPECT_TRUE(tester.OnConnected(b, false));
    EXPECT_EQ(tester.FastestSocket(), b);
    EXPECT_EQ(tester.FastestTime(), 90);
    EXPECT_FALSE(tester.OnConnected(b, false)) << "a finished attempt is not counted twice";
    // C has waited 80 ms; it reaches B's time at 1150: finished by the check, not yet at 1149.
    g_now = 1149;
    tester.CheckTimeouts();
    EXPECT_FALSE(tester.AllDone());
    g_now = 1150;
    tester.CheckTimeouts();
    EXPECT_TRUE(tester.AllDone());
    EXPECT_EQ(tester.ListOthers(), (std::vector<int>{a, c}));

    // A tie with the winner keeps the winner.
    tester.StartRound(&service, [] { return g_now; });
    g_now = 2000;
    const int d = tester.Add(PeerAddress("127.0.0.2"), port);
    const int e = tester.Add(PeerAddress("127.0.0.3"), port);
    g_now = 2030;
    tester.OnConnected(d, false);
    EXPECT_TRUE(tester.AllDone()) << "e has waited as long as d took";
    EXPECT_FALSE(tester.OnConnected(e, false));
    EXPECT_EQ(tester.FastestSocket(), d);

    // Closing the others closes their connections and forgets them.
    tester.CloseOthers();
    EXPECT_TRUE(tester.Has(d));
    EXPECT_FALSE(tester.Has(e));
    EXPECT_TRUE(PumpUntil([&] { return peer.Log().WaitFor([](const PeerLog& l) { return l.ClientClosed("127.0.0.3") >= 1; }, 0); }));
    tester.CloseAll();
    EXPECT_FALSE(tester.Has(d));
    service.Destroy();
}

// ------------------------------------------------------------------ the round, with the room server
TEST(RoomConnect, TheNoticeFirstAfterItsOwnRequestWinsAndLogsIn) {
    RoomRig r;
    const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 1500),
                                  Proxy("127.0.0.3", Connected::Notice, 50, Login::Succeed)});
    SGameRoomItem* room = AddRoom(*r.game, kRoomId, port, {"127.0.0.2", "127.0.0.3"});
    XConfigData::Inst()->SetSelect(room);

    EXPECT_EQ(r.rig.main->ConnectGameRoom(kRoomId), 0);
    EXPECT_EQ(r.rig.main->GetState(), 5);
    const std::vector<int> sockets = r.Pending();
    ASSERT_EQ(sockets.size(), 2u);
    const int a = sockets[0], b = sockets[1];
    EXPECT_TRUE(TimerRunning(UINT(a + 20)) && TimerRunning(UINT(b + 20)) && TimerRunning(kTimerLineTest));
    EXPECT_TRUE(TimerRunning(kTimerRoomLogin));
    EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM_BEGIN), std::vector<LPARAM>{reinterpret_cast<LPARAM>(room)});
    EXPECT_EQ(r.Posted(WM_HALL_ROOM_CONNECTING).size(), 1u);

    // B's notice ends the round at once: A, which has waited as long, cannot win any more.
    ASSERT_TRUE(r.WaitRoom([](const PeerLog& l) { return CountMain(l.Messages(), 100, 5) == 1; }));
    EXPECT_EQ(r.rig.main->GetSocket(kSrvGameRoom), b);
    EXPECT_EQ(r.rig.main->GetRoomSocket(), b);
    EXPECT_TRUE(r.WaitRoom([](const PeerLog& l) { return l.ClientClosed("127.0.0.2") == 1; })) << "A closed";
    EXPECT_FALSE(TimerRunning(UINT(a + 20)));
    EXPECT_FALSE(TimerRunning(kTimerLineTest));

    // One login, on B: game name id, user id, 4, 0 and the login text with its terminator.
    const std::vector<PeerMessage> got = r.room->Log().Messages();
    ASSERT_EQ(CountMain(got, 100, 5), 1u);
    const PeerMessage& login = *std::find_if(got.begin(), got.end(), [](const PeerMessage& m) { return m.mainId == 100; });
    EXPECT_EQ(login.address, "127.0.0.3");
    EXPECT_TRUE(login.cipher);
    ASSERT_EQ(login.body.size(), 66u);
    EXPECT_EQ(IntAt(login.body, 0), kGameNameId);
    EXPECT_EQ(IntAt(login.body, 4), kUserId);
    EXPECT_EQ(IntAt(login.body, 8), 4);
    EXPECT_EQ(IntAt(login.body, 12), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.body.data() + 16)), kLoginText);
    EXPECT_EQ(ReadLogs().find(kLoginText), std::string::npos) << "the login text is never logged";

    // The success answer: in the room.
    ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetState() == 6; }));
    EXPECT_EQ(XConfigData::Inst()->GetCurRoom(), room);
    EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
    EXPECT_FALSE(TimerRunning(UINT(b + 20))) << "the winner's time-out goes with its entry";
    EXPECT_FALSE(TimerRunning(kTimerRoomLogin));
    EXPECT_TRUE(g_boxes.empty());
}

// Rounds that nobody wins end with "connecttimeout", once, with nothing left open.
TEST(RoomConnect, RoundsWithoutAWinner) {
    struct Case {
        const char* what;
        std::vector<Script> scripts;
        int port;             // 0: the room server's
        int timersToFire;     // proxy time-outs the test fires, in proxy order
    } cases[] = {
        {"both silent", {Proxy("127.0.0.2", Connected::Silent), Proxy("127.0.0.3", Connected::Silent)}, 0, 2},
        {"one refused, one silent", {Proxy("127.0.0.2", Connected::NoListener), Proxy("127.0.0.3", Connected::Silent)}, 0, 1},
        {"both refused", {Proxy("127.0.0.2", Connected::NoListener), Proxy("127.0.0.3", Connected::NoListener)}, 0, 0},
        {"no connect can start", {Proxy("127.0.0.2", Connected::Silent), Proxy("127.0.0.3", Connected::Silent)}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomRig r;
        const int peerPort = r.StartRoom(c.scripts);
        // Port 0 cannot be connected: the socket service refuses at once.
        SGameRoomItem* room = AddRoom(*r.game, kRoomId, c.port < 0 ? 0 : peerPort, {"127.0.0.2", "127.0.0.3"});
        r.rig.main->ConnectGameRoom(kRoomId);
        const std::vector<int> sockets = r.Pending();
        EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM_BEGIN), std::vector<LPARAM>{reinterpret_cast<LPARAM>(room)});
        EXPECT_EQ(r.Posted(WM_HALL_ROOM_CONNECTING).size(), 1u);
        EXPECT_TRUE(TimerRunning(kTimerRoomLogin));

        // Refused connects finish their attempts (and stop their time-outs) as they are reported.
        size_t refused = 0;
        for (const Script& s : c.scripts) refused += (s.connected == Connected::NoListener);
        if (c.port >= 0) {
            ASSERT_TRUE(PumpUntil([&] { return r.Pending().size() == sockets.size() - refused; }));
        }
        const std::vector<int> left = r.Pending();
        for (size_t i = 0; i < sockets.size(); ++i) {
            const bool pending = std::find(left.begin(), left.end(), sockets[i]) != left.end();
            EXPECT_EQ(TimerRunning(UINT(sockets[i] + 20)), pending) << i;
        }
        EXPECT_TRUE(g_boxes.empty() == (c.timersToFire > 0)) << "a round with a silent proxy waits";
        int fired = 0;
        for (size_t i = 0; i < c.scripts.size() && fired < c.timersToFire; ++i) {
            if (c.scripts[i].connected == Connected::NoListener) continue;
            const int socket = r.Pending().at(0);
            r.Fire(UINT(socket + 20));
            ++fired;
            if (fired < c.timersToFire) {
                EXPECT_TRUE(g_boxes.empty());
            }
        }
        Pump(100);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, L"与服务器连接超时，请检查网络后重新进入房间。");
        EXPECT_EQ(g_boxes[0].kind, 0);
        EXPECT_EQ(g_boxes[0].parent, r.rig.main->GetFrameHwnd());
        EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
        EXPECT_FALSE(TimerRunning(kTimerLineTest));
        EXPECT_EQ(r.rig.main->GetSocket(kSrvGameRoom), -1);
        for (int socket : sockets) EXPECT_FALSE(TimerRunning(UINT(socket + 20)));
        // Every silent proxy saw its connection closed by the module.
        for (const Script& s : c.scripts) {
            if (s.connected == Connected::Silent && c.port >= 0) {
                EXPECT_TRUE(r.WaitRoom([&](const PeerLog& l) { return l.ClientClosed(s.address) == 1; })) << s.address;
            }
        }
        // Later time-outs and the line-test timer change nothing.
        for (int socket : sockets) r.Fire(UINT(socket + 20));
        r.Fire(kTimerLineTest);
        EXPECT_EQ(g_boxes.size(), 1u);
    }
}

TEST(RoomConnect, ARoomWithoutProxiesOnlyTimesOut) {
    RoomRig r;
    SGameRoomItem* room = AddRoom(*r.game, kRoomId, 1, {});
    Seams().timersSet.clear();
    r.rig.main->ConnectGameRoom(kRoomId);
    EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM_BEGIN), std::vector<LPARAM>{reinterpret_cast<LPARAM>(room)});
    EXPECT_EQ(r.Posted(WM_HALL_ROOM_CONNECTING).size(), 1u);
    EXPECT_EQ(r.rig.main->GetLineTester().AttemptCount(), 0u);
    EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
    EXPECT_NE(ReadLogs().find("no porxy srv,connet to real srv ip"), std::string::npos);
    const auto& set = Seams().timersSet;
    EXPECT_NE(std::find(set.begin(), set.end(), std::make_pair(UINT(kTimerRoomLogin), UINT(10000))), set.end());
    r.Fire(kTimerLineTest);
    EXPECT_FALSE(TimerRunning(kTimerLineTest));
    EXPECT_TRUE(r.Posted(WM_HALL_ROOM_LOGIN_TIMEOUT).empty());
    r.Fire(kTimerRoomLogin);
    EXPECT_EQ(r.Posted(WM_HALL_ROOM_LOGIN_TIMEOUT).size(), 1u);
    EXPECT_TRUE(g_boxes.empty());

    // A room that is not in the tree: the messages and the login time-out, nothing else.
    r.rig.manager.windowMessages.clear();
    r.rig.manager.windowLParams.clear();
    r.rig.main->ConnectGameRoom(999);
    EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM_BEGIN), std::vector<LPARAM>{0});
    EXPECT_EQ(r.Posted(WM_HALL_ROOM_CONNECTING).size(), 1u);
    EXPECT_TRUE(TimerRunning(kTimerRoomLogin));
}

// ------------------------------------------------------------------ the login answers
namespace {

enum class Then { Box, Prev, Recharge, NewRound, Cut, None };

struct AnswerCase {
    const char* what;
    uint32_t code;
    bool hasBody;
    int32_t body;
    Then then;
    const wchar_t* text;   // the box's text
    int kind;
    int failTimes = 0;     // the peer refuses this many logins, then lets the user in; 0: all
};

// Runs one refused login to the end: the module has closed the room socket and sent what it
// sends the "z" server.
struct Answered {
    explicit Answered(const AnswerCase& c, int matchId = 7) {
        XConfigData::Inst()->GetUserDetailInfo()->nMatchID = matchId;
        Script script = Proxy("127.0.0.2", Connected::Notice, 0, Login::Fail, c.code, c.hasBody, c.body);
        script.failTimes = c.failTimes;
        const int port = r.StartRoom({script});
        room = AddRoom(*r.game, kRoomId, port, {"127.0.0.2"});
        other = AddRoom(*r.game, kOtherRoomId, port, {"127.0.0.2"}, "高手场");
        XConfigData::Inst()->SetSelect(room);
        r.rig.main->ConnectGameRoom(kRoomId);
        EXPECT_TRUE(r.WaitRoom([](const PeerLog& l) { return l.ClientClosed("127.0.0.2") >= 1; }));
        Pump(100);
    }
    RoomRig r;
    SGameRoomItem* room = nullptr;
    SGameRoomItem* other = nullptr;
};

}  // namespace

TEST(RoomLoginAnswer, Success) {
    RoomRig r;
    const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 0, Login::Succeed)});
    SGameRoomItem* room = AddRoom(*r.game, kRoomId, port, {"127.0.0.2"});
    XConfigData::Inst()->SetSelect(room);
    r.rig.main->SetGameReconnect(true, kOtherRoomId, 3, 5);
    Seams().timersSet.clear();
    r.rig.main->ConnectGameRoom(kRoomId);
    const int socket = r.Pending().at(0);
    ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetState() == 6; }));
    EXPECT_EQ(XConfigData::Inst()->GetCurRoom(), room);
    EXPECT_FALSE(TimerRunning(kTimerRoomLogin));
    const auto& set = Seams().timersSet;
    EXPECT_NE(std::find(set.begin(), set.end(), std::make_pair(UINT(socket + 10), UINT(5000))), set.end());
    EXPECT_FALSE(r.rig.main->IsInGameRoom());
    EXPECT_EQ(r.rig.main->GetGameReconTimes(), 0);
    EXPECT_EQ(r.rig.main->GetGameReconRoom(), 0);
    EXPECT_EQ(r.rig.main->GetGameStatCount(), 0);
    EXPECT_EQ(r.rig.main->GetNetCutRoomId(), 0);
    EXPECT_FALSE(TimerRunning(kTimerGameRecon));
    EXPECT_EQ(CountMain(r.ZMessagesSettled(), 0x1000003, 13), 0u) << "no match leave after a success";
}

// A room server that closes instead of answering leaves the wait to the login time-out.
TEST(RoomLoginAnswer, NoAnswerEndsWithTheLoginTimeout) {
    RoomRig r;
    const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 0, Login::Close)});
    AddRoom(*r.game, kRoomId, port, {"127.0.0.2"});
    r.rig.main->ConnectGameRoom(kRoomId);
    ASSERT_TRUE(r.WaitRoom([](const PeerLog& l) { return CountMain(l.Messages(), 100, 5) == 1; }));
    Pump(200);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(r.rig.main->GetState(), 6);
    EXPECT_TRUE(TimerRunning(kTimerRoomLogin));
    r.Fire(kTimerRoomLogin);
    EXPECT_EQ(r.Posted(WM_HALL_ROOM_LOGIN_TIMEOUT).size(), 1u);
}

// The texts of codes from 801 up are formats from an INI file: only the number goes in.
TEST(RoomLoginAnswer, AnIniFormatGetsTheNumberAndNothingElse) {
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
    } cases[] = {
        {L"系统错误 %d", L"系统错误 803"},
        {L"%u 号错误", L"803 号错误"},
        {L"%s%n%x %d", L"%s%n%x 803"},
        {L"%d %d", L"803 %d"},
        {L"100%% %d", L"100% 803"},
        {L"末尾%", L"末尾%"},
        {L"没有数字", L"没有数字"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatWithNumber(c.format, 803), c.text) << c.format;
    EXPECT_EQ(FormatWithNumber(L"%d", 0xFFFFFFFFu), L"4294967295");
}

TEST(RoomLoginAnswer, RefusalsTheirBoxesAndTheMatchLeave) {
    std::vector<AnswerCase> cases;
    for (uint32_t code = 0; code <= 18; ++code) {
        if (code == 8 || code == 9 || code == 14) continue;
        cases.push_back({"table", code, false, 0, Then::Box, RoomLoginErrorText(code), 2});
    }
    const AnswerCase more[] = {
        {"8, previous room in the tree", 8, true, kOtherRoomId, Then::Box, L"您之前所在的游戏房间是：>高手场", 3},
        {"8, previous room unknown", 8, true, 9999, Then::Prev, nullptr, 0},
        {"8 without body", 8, false, 0, Then::Box, L"未知错误8", 0},
        {"9 connects again", 9, false, 0, Then::NewRound, nullptr, 0, 1},
        {"14 guides to the recharge", 14, false, 0, Then::Recharge, nullptr, 0},
        {"19 cuts the room connection", 19, false, 0, Then::Cut,
         L"与服务器的链接断开，您必须重新登录房间，选择“确定”自动重新登录!", 3},
        {"20 wealth", 20, false, 0, Then::Box, L"你身上的财富70000大大超过了房间限制50000，是时候去更高级的场次过瘾了！", 2},
        {"21 levels", 21, true, 0x00050003, Then::Box, L"您当前的等级为5,此房间要大于等于3等级以上才能进入！", 0},
        {"21 levels, the high bit set", 21, true, int32_t(0xFFFF0001u), Then::Box,
         L"您当前的等级为65535,此房间要大于等于1等级以上才能进入！", 0},
        {"21 without body", 21, false, 0, Then::Box, L"未知错误21", 0},
        {"22", 22, false, 0, Then::Box, L"未知错误22", 0},
        {"100 from the INI file", 100, false, 0, Then::Box, L"该比赛房间已过期，请选择其他房间。", 0},
        {"101 from the INI file", 101, false, 0, Then::Box, L"您没有报名该场比赛，不可进入房间!", 0},
        {"102 from the INI file", 102, false, 0, Then::Box, L"您已报名其他比赛,不可以进入别的房间!", 0},
        {"801 from the INI file", 801, false, 0, Then::Box, L"系统错误 801，请稍后再试。", 0},
        {"802 default", 802, false, 0, Then::Box, L"系统错误 802", 0},
        {"2^31 is no table index", 0x80000000u, false, 0, Then::Box, L"系统错误 2147483648", 0},
        {"2^32-1", 0xFFFFFFFFu, true, 5, Then::Box, L"系统错误 4294967295", 0},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));

    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " code " + std::to_string(c.code));
        Answered a(c);
        RoomRig& r = a.r;
        if (c.then == Then::NewRound) {
            // The second round's login is let in.
            ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetState() == 6; }));
        } else {
            EXPECT_EQ(r.rig.main->GetSocket(kSrvGameRoom), -1) << "the room socket is closed";
        }
        EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
        const std::vector<PeerMessage> z = r.ZMessagesSettled();
        // The match leave: after every refusal but 14.
        const size_t leaves = CountMain(z, 0x1000003, 13);
        EXPECT_EQ(leaves, c.then == Then::Recharge ? 0u : 1u);
        for (const PeerMessage& m : z) {
            if (m.mainId == 0x1000003) {
                ASSERT_EQ(m.body.size(), 8u);
                EXPECT_EQ(IntAt(m.body, 0), 7);
                EXPECT_EQ(IntAt(m.body, 4), kUserId);
            }
        }
        switch (c.then) {
        case Then::Box:
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, c.text);
            EXPECT_EQ(g_boxes[0].kind, c.kind);
            EXPECT_EQ(g_boxes[0].parent, r.rig.main->GetFrameHwnd());
            EXPECT_FALSE(TimerRunning(kTimerRoomLogin));
            if (c.code == 8) {
                EXPECT_EQ(XConfigData::Inst()->GetUserDetailInfo()->nLastRoomID, c.hasBody ? c.body : 0);
            }
            // The first button's result: the table's texts and the previous room say so.
            r.rig.manager.windowMessages.clear();
            r.rig.manager.windowLParams.clear();
            if (g_boxes[0].onResult) g_boxes[0].onResult(0);
            if (c.code == 8 && c.hasBody) {
                EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM), std::vector<LPARAM>{reinterpret_cast<LPARAM>(a.other)});
            } else if (c.code <= 18 && c.kind == 2) {
                EXPECT_EQ(r.Posted(WM_HALL_ROOM_ERROR_OK).size(), 1u);
            } else {
                EXPECT_FALSE(g_boxes[0].onResult) << "no result is awaited";
            }
            break;
        case Then::Prev: {
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(XConfigData::Inst()->GetUserDetailInfo()->nLastRoomID, 9999);
            ASSERT_EQ(CountMain(z, 101, 4), 1u);
            const PeerMessage& m = *std::find_if(z.begin(), z.end(), [](const PeerMessage& p) { return p.mainId == 101 && p.subId == 4; });
            ASSERT_EQ(m.body.size(), 16u);
            EXPECT_EQ(IntAt(m.body, 0), 1);
            EXPECT_EQ(IntAt(m.body, 4), 1);
            EXPECT_EQ(IntAt(m.body, 8), 9999);
            EXPECT_EQ(IntAt(m.body, 12), 0);
            break;
        }
        case Then::Recharge:
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(r.Posted(WM_HALL_RECHARGE_GUIDE).size(), 1u);
            break;
        case Then::NewRound:
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM_BEGIN).size(), 2u);
            EXPECT_EQ(r.room->Log().Accepted("127.0.0.2"), 2);
            EXPECT_EQ(XConfigData::Inst()->GetCurRoom(), a.room);
            break;
        case Then::Cut:
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, c.text);
            EXPECT_EQ(g_boxes[0].kind, 3);
            EXPECT_TRUE(r.rig.main->GetIsMRoomNetCut());
            EXPECT_EQ(r.rig.main->GetNetCutRoomId(), kRoomId);
            EXPECT_FALSE(TimerRunning(kTimerRoomLogin));
            break;
        case Then::None:
            break;
        }
    }

    // No match, no leave.
    Answered noMatch({"no match", 2, false, 0, Then::Box, nullptr, 2}, -1);
    EXPECT_EQ(CountMain(noMatch.r.ZMessagesSettled(), 0x1000003, 13), 0u);
}

// ------------------------------------------------------------------ the cut room connection
TEST(RoomCut, OnlyTheLostBoxUntilTheServerTimeReplyAndItsResults) {
    Answered a({"19", 19, false, 0, Then::Cut, nullptr, 3});
    RoomRig& r = a.r;
    ASSERT_TRUE(r.rig.main->GetIsMRoomNetCut());
    // The cut closed the "z" connection and made a new one.
    EXPECT_TRUE(r.WaitZ([](const PeerLog& l) { return l.ClientClosed("127.0.0.1") == 1 && l.Accepted("127.0.0.1") == 2; }));

    // While cut, a room connect shows the lost box and connects nothing. (Each also restarts
    // the "z" connection, which allows four tries without a reply: the cut and these two.)
    for (int result : {0, 2}) {
        SCOPED_TRACE(result);
        g_boxes.clear();
        r.rig.manager.windowMessages.clear();
        r.rig.manager.windowLParams.clear();
        r.rig.main->ConnectGameRoom(kOtherRoomId);
        EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
        EXPECT_TRUE(r.Posted(WM_HALL_ENTER_ROOM_BEGIN).empty());
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].kind, 3);
        EXPECT_EQ(r.rig.main->GetNetCutRoomId(), kOtherRoomId);
        g_boxes[0].onResult(result);
        if (result == 0) {
            EXPECT_EQ(r.Posted(WM_HALL_ENTER_ROOM), std::vector<LPARAM>{reinterpret_cast<LPARAM>(a.other)});
            EXPECT_TRUE(r.Posted(WM_HALL_CLOSE_GAME_ROOM).empty());
        } else {
            // To the frame window, which is the main window in this system.
            EXPECT_TRUE(r.Posted(WM_HALL_ENTER_ROOM).empty());
            EXPECT_EQ(r.Posted(WM_HALL_CLOSE_GAME_ROOM), std::vector<LPARAM>{2});
            ASSERT_EQ(r.Posted(WM_HALL_TURN_GAME_PAGE).size(), 1u);
        }
    }
    EXPECT_EQ(r.room->Log().Accepted("127.0.0.2"), 1);

    // The "z" server's time reply ends the cut: the next connect races the proxies again.
    ASSERT_TRUE(r.WaitZ([](const PeerLog& l) { return l.Accepted("127.0.0.1") == 4; }));
    ASSERT_TRUE(PumpUntil([&] { return r.z.SendServerTime(_time64(nullptr)) && !r.rig.main->GetIsMRoomNetCut(); }));
    g_boxes.clear();
    r.rig.main->ConnectGameRoom(kRoomId);
    EXPECT_EQ(r.Pending().size(), 1u);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(r.WaitRoom([](const PeerLog& l) { return l.Accepted("127.0.0.2") == 2; }));
}

TEST(RoomCut, MainServerReconnectTicks) {
    Answered a({"19", 19, false, 0, Then::Cut, nullptr, 3});
    RoomRig& r = a.r;
    // Tick 0 was the cut itself: closed, connected, tick 1.
    EXPECT_EQ(r.rig.main->GetMainReconTick(), 1);
    EXPECT_EQ(r.rig.main->GetMainReconTimes(), 1);
    ASSERT_TRUE(r.WaitZ([](const PeerLog& l) { return l.Accepted("127.0.0.1") == 2; }));
    for (int tick = 1; tick < 20; ++tick) r.Fire(kTimerMainRecon);
    EXPECT_EQ(r.rig.main->GetMainReconTick(), 20);
    Pump(200);
    EXPECT_EQ(r.z.Log().ClientClosed("127.0.0.1"), 1) << "no close before tick 21";
    // Past 20 the connection is closed and the tick starts over; the next tick connects again.
    r.Fire(kTimerMainRecon);
    EXPECT_EQ(r.rig.main->GetMainReconTick(), 0);
    EXPECT_EQ(r.rig.main->GetSocket(kSrvZ), -1);
    EXPECT_TRUE(r.WaitZ([](const PeerLog& l) { return l.ClientClosed("127.0.0.1") == 2; }));
    r.Fire(kTimerMainRecon);
    EXPECT_EQ(r.rig.main->GetMainReconTick(), 1);
    EXPECT_EQ(r.rig.main->GetMainReconTimes(), 2);
    EXPECT_TRUE(r.WaitZ([](const PeerLog& l) { return l.Accepted("127.0.0.1") == 3; }));

    // The time reply clears the cut; the next tick clears the counters and stops the timer.
    ASSERT_TRUE(PumpUntil([&] { return r.z.SendServerTime(_time64(nullptr)) && !r.rig.main->GetIsMRoomNetCut(); }));
    r.Fire(kTimerMainRecon);
    EXPECT_EQ(r.rig.main->GetMainReconTick(), 0);
    EXPECT_EQ(r.rig.main->GetMainReconTimes(), 0);
    EXPECT_FALSE(TimerRunning(kTimerMainRecon));
}

// A "z" server that refuses the reconnect brings the next try near; one that drops it leaves
// the room connection cut.
TEST(RoomCut, RefusedOrDroppedMainServerReconnect) {
    {
        RoomRig r;
        const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 0, Login::Fail, 19)});
        AddRoom(*r.game, kRoomId, port, {"127.0.0.2"});
        SetServers(CZPeer::RefusingPort(), 1);
        r.rig.main->ConnectGameRoom(kRoomId);
        ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetIsMRoomNetCut(); }));
        // The refusal sets the tick to 17 to 20, so at most four ticks later it starts over.
        ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetMainReconTick() >= 17; }));
        EXPECT_NE(r.rig.main->GetState(), 2) << "while cut, a refusal does not count as a failed start";
        int fires = 0;
        while (r.rig.main->GetMainReconTick() != 0 && fires < 10) {
            r.Fire(kTimerMainRecon);
            ++fires;
        }
        EXPECT_LE(fires, 4);
        r.Fire(kTimerMainRecon);
        EXPECT_EQ(r.rig.main->GetMainReconTimes(), 2);
    }
    {
        RoomRig r;
        const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 0, Login::Fail, 19)});
        AddRoom(*r.game, kRoomId, port, {"127.0.0.2"});
        r.z.SetMode(CZPeer::Mode::Drop);
        r.rig.main->ConnectGameRoom(kRoomId);
        ASSERT_TRUE(PumpUntil([&] { return r.rig.main->GetIsMRoomNetCut(); }));
        ASSERT_TRUE(r.WaitZ([](const PeerLog& l) { return l.Accepted("127.0.0.1") == 2; }));
        Pump(200);
        EXPECT_FALSE(r.z.SendServerTime(_time64(nullptr))) << "nothing is left open";
        g_boxes.clear();
        r.rig.main->ConnectGameRoom(kRoomId);
        EXPECT_EQ(g_boxes.size(), 1u);
        EXPECT_TRUE(r.rig.main->PendingRoomLogins().empty());
    }
}

// Nothing in this system starts a game-server reconnect: the fields are set by the test.
TEST(RoomCut, GameServerReconnectEndsWithTheLostBox) {
    RoomRig r;
    AddRoom(*r.game, kRoomId, 1, {});
    // No game is ever being played here, so the first tick gives up at once.
    r.rig.main->SetGameReconnect(true, kRoomId, 0, 0);
    EXPECT_TRUE(r.rig.main->IsInGameRoom());
    r.Fire(kTimerGameRecon);
    EXPECT_FALSE(r.rig.main->IsInGameRoom());
    EXPECT_EQ(r.rig.main->GetNetCutRoomId(), kRoomId);
    EXPECT_EQ(r.rig.main->GetGameStatCount(), 0);
    EXPECT_EQ(r.rig.main->GetGameReconTimes(), 0);
    EXPECT_FALSE(TimerRunning(kTimerGameRecon));
    EXPECT_FALSE(TimerRunning(kTimerRoomLogin));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].kind, 3);
    EXPECT_NE(ReadLogs().find("reconnect to game srv cnt 20"), std::string::npos);

    // Without a reconnect under way (or with no room), a tick only clears and stops.
    for (int roomId : {0, kRoomId}) {
        r.rig.main->SetGameReconnect(roomId == 0, roomId, 4, 6);
        r.Fire(kTimerGameRecon);
        EXPECT_EQ(r.rig.main->GetGameReconTimes(), 0);
        EXPECT_EQ(r.rig.main->GetGameStatCount(), 0);
        EXPECT_EQ(r.rig.main->GetGameReconRoom(), 0);
        EXPECT_FALSE(TimerRunning(kTimerGameRecon));
    }
    EXPECT_EQ(g_boxes.size(), 1u);
}

// ------------------------------------------------------------------ what the user sees
namespace {

std::wstring ScreenFile(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_ML_SCREENS_DIR;
    for (auto& ch : folder) if (ch == L'/') ch = L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// The real box the module opened: its text, its visible buttons, and a screenshot.
std::vector<std::wstring> ShownBox(RoomRig& r, const wchar_t* shot, std::wstring* text) {
    zqDlgMsgNormal* box = TipManager::Inst()->FindMessageBox(r.rig.main->GetFrameHwnd());
    if (!box || !IsWindowVisible(box->GetHWND())) return {};
    DuiLib::CPaintManagerUI& pm = box->GetPaintManager();
    *text = pm.FindControl(L"edit_tip_info")->GetText().GetData();
    std::vector<std::wstring> buttons;
    for (const wchar_t* name : {L"btn_1_ok", L"btn_2_ok", L"btn_2_cancle", L"btn_3_ok", L"btn_3_cancle", L"btn_3_retry"}) {
        DuiLib::CControlUI* b = pm.FindControl(name);
        if (b && b->IsVisible() && b->GetParent() && b->GetParent()->IsVisible()) buttons.push_back(name);
    }
    SetWindowPos(box->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(box->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(300);
    RECT rc;
    GetWindowRect(box->GetHWND(), &rc);
    EXPECT_TRUE(zqtest::SaveScreenRect(rc, ScreenFile(shot).c_str()));
    return buttons;
}

void ClickBox(RoomRig& r, const wchar_t* button) {
    zqDlgMsgNormal* box = TipManager::Inst()->FindMessageBox(r.rig.main->GetFrameHwnd());
    DuiLib::CControlUI* b = box->GetPaintManager().FindControl(button);
    ASSERT_NE(b, nullptr);
    const RECT pos = b->GetPos();
    const LPARAM at = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
    SendMessageW(box->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(box->GetHWND(), WM_LBUTTONUP, 0, at);
    Pump(100);
}

}  // namespace

TEST(RoomBoxes, ConnectionLostWealthAndTimeoutAsShown) {
    {
        Answered a({"19", 19, false, 0, Then::Cut, nullptr, 3});
        RoomRig& r = a.r;
        GetMainModeSeams().showMessage = nullptr;
        r.rig.main->ConnectGameRoom(kRoomId);   // cut: the real lost box
        std::wstring text;
        EXPECT_EQ(ShownBox(r, L"room_connection_lost.png", &text),
                  (std::vector<std::wstring>{L"btn_3_ok", L"btn_3_cancle", L"btn_3_retry"}));
        EXPECT_EQ(text, L"与服务器的链接断开，您必须重新登录房间，选择“确定”自动重新登录!");
        // "Retry" is no "OK": the game room closes and the hall page comes back.
        r.rig.manager.windowMessages.clear();
        r.rig.manager.windowLParams.clear();
        ClickBox(r, L"btn_3_retry");
        EXPECT_EQ(r.Posted(WM_HALL_CLOSE_GAME_ROOM).size(), 1u);
        EXPECT_EQ(r.Posted(WM_HALL_TURN_GAME_PAGE).size(), 1u);
        EXPECT_TRUE(r.Posted(WM_HALL_ENTER_ROOM).empty());
    }
    {
        Answered a({"20", 20, false, 0, Then::Box, nullptr, 2});
        RoomRig& r = a.r;
        GetMainModeSeams().showMessage = nullptr;
        // The recorded answer came first; show the same answer for real.
        const int port = r.StartRoom({Proxy("127.0.0.2", Connected::Notice, 0, Login::Fail, 20)});
        a.room->record.nPort = port;
        r.rig.main->ConnectGameRoom(kRoomId);
        std::wstring text;
        ASSERT_TRUE(PumpUntil([&] { return !ShownBox(r, L"room_wealth_limit.png", &text).empty(); }));
        EXPECT_EQ(text, L"你身上的财富70000大大超过了房间限制50000，是时候去更高级的场次过瘾了！");
    }
    {
        RoomRig r;
        GetMainModeSeams().showMessage = nullptr;
        const int port = r.StartRoom({Proxy("127.0.0.2", Connected::NoListener), Proxy("127.0.0.3", Connected::NoListener)});
        AddRoom(*r.game, kRoomId, port, {"127.0.0.2", "127.0.0.3"});
        r.rig.main->ConnectGameRoom(kRoomId);
        std::wstring text;
        std::vector<std::wstring> buttons;
        ASSERT_TRUE(PumpUntil([&] { return !(buttons = ShownBox(r, L"room_connect_timeout.png", &text)).empty(); }));
        EXPECT_EQ(text, L"与服务器连接超时，请检查网络后重新进入房间。");
        EXPECT_EQ(buttons, std::vector<std::wstring>{L"btn_1_ok"});
    }
}
