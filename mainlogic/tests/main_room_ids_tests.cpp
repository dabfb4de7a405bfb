// A room connect closes only its own connections. The socket service hands the id of a closed
// or failed socket to the next connection, so an id the room connection once held may by now
// name another server's connection (the "z" server's retry, the family module's reconnect);
// closing it again would cut that connection without a word to its owner.
//
// The room connection is driven through the interface (ConnectGameRoom, the timers); a build
// whose ConnectGameRoom opens nothing skips these tests.
#include "MainTestSupport.h"

#include "logicbase/XCommonLogicFunc.h"

namespace {

constexpr int kRoomId = 70;

// A game and one room below the main module's root, with the given proxies (network order).
void AddRoom(XMainMode& main, int port, std::initializer_list<const char*> proxies) {
    SGameTreeItem* root = main.GetGameTreeRoot();
    auto* game = new SGameNameItem;
    game->id = 7;
    game->parent = root;
    root->children.push_back(game);
    auto* room = new SGameRoomItem;
    room->id = kRoomId;
    room->record.nGameNameID = 7;
    room->record.nPort = port;
    size_t i = 0;
    for (const char* proxy : proxies) room->record.uProxyAddr[i++] = inet_addr(proxy);
    room->parent = game;
    game->children.push_back(room);
}

// The sockets of the round's attempts, in request order: each has its 30-s timer at id + 20.
std::vector<int> AttemptSockets() {
    std::vector<int> sockets;
    for (const auto& timer : Seams().timersSet)
        if (timer.second == 30000) sockets.push_back(int(timer.first) - 20);
    return sockets;
}

}  // namespace

TEST(RoomSocketIds, ARefusedProxysIdIsNotClosedAgainWhenTheRoundEnds) {
    enum End { SilentTimesOut, OtherWins };
    for (End end : {SilentTimesOut, OtherWins}) {
        SCOPED_TRACE(end == SilentTimesOut ? "the other proxy times out" : "the other proxy wins");
        MainRig rig;
        CTcpTestServer roomServer;   // on 127.0.0.1 only: 127.0.0.2 on its port refuses
        CTcpTestServer zServer;
        AddRoom(*rig.main, roomServer.Port(), {"127.0.0.2", "127.0.0.1"});
        rig.main->ConnectGameRoom(kRoomId);
        const std::vector<int> attempts = AttemptSockets();
        if (attempts.empty()) GTEST_SKIP() << "this build's ConnectGameRoom opens no connection";
        ASSERT_EQ(attempts.size(), 2u);
        const int refused = attempts[0], other = attempts[1];
        auto otherConn = AcceptPumping(roomServer);
        ASSERT_TRUE(otherConn);
        // The refusal finishes its attempt (its time-out goes), and its id is free again.
        ASSERT_TRUE(PumpUntil([&] { return !TimerRunning(UINT(refused + 20)); }));

        // Another server's connection now holds that id.
        SetServers(zServer.Port(), 0);
        rig.main->ConnectServer(0, 0, kSrvZ);
        ASSERT_EQ(rig.main->GetSocket(kSrvZ), refused) << "the socket service gives out the lowest free id";
        auto z = AcceptPumping(zServer);
        ASSERT_TRUE(z);

        if (end == SilentTimesOut) {
            BOOL handled = FALSE;
            rig.main->OnTimer(UINT(other + 20), handled);
        } else {
            ASSERT_TRUE(otherConn->Write(Message(1, 2)));
            Bytes login;
            ASSERT_TRUE(ReadPumping(*otherConn, login, PacketKeyOfFolder()));
        }
        XCommonLogicFunc::HideMessageDialog();
        EXPECT_TRUE(Settle(*rig.main, *z)) << "the \"z\" server's connection was closed by the room round";
        EXPECT_EQ(rig.main->GetSocket(kSrvZ), refused);
    }
}

TEST(RoomSocketIds, ARoomConnectionTheServerClosedIsNotClosedAgainByTheNextConnect) {
    MainRig rig;
    CTcpTestServer roomServer, zServer;
    AddRoom(*rig.main, roomServer.Port(), {"127.0.0.1"});
    rig.main->ConnectGameRoom(kRoomId);
    if (AttemptSockets().empty()) GTEST_SKIP() << "this build's ConnectGameRoom opens no connection";
    auto room = AcceptPumping(roomServer);
    ASSERT_TRUE(room);
    ASSERT_TRUE(room->Write(Message(1, 2)));
    Bytes login;
    ASSERT_TRUE(ReadPumping(*room, login, PacketKeyOfFolder()));
    ASSERT_EQ(MainIdOf(login), 100u);
    ASSERT_TRUE(room->Write(Message(100, 1)));
    ASSERT_TRUE(PumpUntil([&] { return rig.main->GetState() == 6; }));
    const int roomSocket = rig.main->GetSocket(kSrvGameRoom);
    ASSERT_GE(roomSocket, 0);

    // The room server goes away; the id goes back to the socket service.
    const std::string closed = "收到" + std::to_string(roomSocket) + "关闭消息事件";
    const size_t closesBefore = CountOf(ReadLogs(), closed);
    room->Close();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(ReadLogs(), closed) > closesBefore; }));
    SetServers(zServer.Port(), 0);
    rig.main->ConnectServer(0, 0, kSrvZ);
    ASSERT_EQ(rig.main->GetSocket(kSrvZ), roomSocket) << "the socket service gives out the lowest free id";
    auto z = AcceptPumping(zServer);
    ASSERT_TRUE(z);

    // The user enters a room again.
    rig.main->ConnectGameRoom(kRoomId);
    EXPECT_TRUE(Settle(*rig.main, *z)) << "the \"z\" server's connection was closed as the old room socket";
    XCommonLogicFunc::HideMessageDialog();
}
