// The main module's send path, dispatch and servers against real TCP servers on 127.0.0.1, with
// the main window's timers fired by the test; the inter-process relays into a recording message
// module and link service; the relays to the room and prop-packet modules.
#include "MainTestSupport.h"

#include <ctime>
#include <set>

#include "ipc/IpcModule.h"
#include "logicbase/TipManager.h"
#include "logicbase/XCommonLogicFunc.h"

namespace {

// The default fill 0x5A is nonzero, so a receiver can tell a body that arrived to its last byte
// from one padded with zeros.
Bytes Body(size_t size, uint8_t fill = 0x5A) { return Bytes(size, fill); }

// The time is 8 bytes at offset 563, so 563 + 8 = 571 is the smallest body that holds it. A
// smaller size, such as the 570 used by the dispatch test, gives zeros only and stands for a cut
// reply.
Bytes ServerTimeReply(int64_t serverTime, size_t size = 571) {
    Bytes body(size, 0);
    if (size >= 571) std::memcpy(body.data() + 563, &serverTime, sizeof serverTime);
    return body;
}

// A connection of the module to `server`, accepted, and its socket id.
struct Link {
    // Holds -1 until Connect has given an id.
    int socket = -1;
    std::unique_ptr<CTcpTestConnection> conn;
};

// The accepted end can be null, so callers assert on conn before they use it. The extra pumping
// lets the module work through messages of the new connection before the test writes to it.
Link Open(MainRig& rig, CTcpTestServer& server) {
    Link link;
    link.socket = rig.main->Connect("127.0.0.1", server.Port());
    link.conn = AcceptPumping(server);
    Pump(50);
    return link;
}

// SendMessageW returns only after the window procedure has run, so a test can check the effects on
// the next line. It needs no running timer and no waiting for the interval.
void FireTimer(MainRig& rig, UINT id) { SendMessageW(rig.main->GetMainHwnd(), WM_TIMER, id, 0); }

}  // namespace

// ------------------------------------------------------------------ the send path
TEST(MainSendPath, CentreRequestPlainEverythingElseEnciphered) {
    MainRig rig;
    // The test deciphers with the key read from the program folder, so it must equal the key the
    // module enciphers with; otherwise every later read would fail for the wrong reason.
    const std::string key = PacketKeyOfFolder();
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(rig.main->GetPacketKeyText(), key);
    CTcpTestServer centre, other;

    // State 1 with no candidates: the first socket whose server says it is connected becomes
    // the centre socket and is sent the centre request, unenciphered.
    rig.main->SetState(1);
    Link c = Open(rig, centre);
    ASSERT_TRUE(c.conn);
    ASSERT_TRUE(c.conn->Write(Message(1, 2)));
    Bytes m;
    // Starts at the opposite of what is expected, so a read that left the flag untouched would
    // fail the check below.
    bool cipher = true;
    ASSERT_TRUE(ReadPumping(*c.conn, m, key, &cipher));
    EXPECT_FALSE(cipher);
    EXPECT_EQ(MainIdOf(m), 102u);
    EXPECT_EQ(SubIdOf(m), 0u);
    // 24 bytes is the bare message head: the centre request has no body.
    EXPECT_EQ(m.size(), 24u);
    EXPECT_EQ(rig.main->GetSocket(0), c.socket);

    // Main 102 goes plain only to the centre socket.
    Link o = Open(rig, other);
    ASSERT_TRUE(o.conn);
    // The same main id now goes to a socket that is not the centre's, which shows that the id
    // alone does not switch the cipher off.
    EXPECT_EQ(rig.main->SendData(o.socket, nullptr, 0, 102, 0, 0, 0), 1);
    ASSERT_TRUE(ReadPumping(*o.conn, m, key, &cipher));
    EXPECT_TRUE(cipher);
    EXPECT_EQ(MainIdOf(m), 102u);

    const std::string logs = ReadLogs();
    // The socket id is part of the searched line, so a plain send to the other socket would not
    // satisfy it.
    EXPECT_NE(logs.find("未加密消息 mainid 102 assid 0  skid " + std::to_string(c.socket)), std::string::npos);
    EXPECT_EQ(logs.find(key), std::string::npos) << "the key text must never be logged";
}

TEST(MainSendPath, SizesAtTheBufferBoundAndHeartbeats) {
    MainRig rig;
    const std::string key = PacketKeyOfFolder();
    CTcpTestServer server;
    Link l = Open(rig, server);
    ASSERT_TRUE(l.conn);

    // The 24-byte head counts towards the bound: 24 + 2020 = 2044 is accepted and 24 + 2021 = 2045
    // is refused. The -1 row checks that a negative length is refused before it is used as a size.
    struct Case {
        int bodyBytes;
        int expected;
    } cases[] = {{2020, 1}, {2021, -1}, {-1, -1}};
    for (const Case& c : cases) {
        // A negative length converted to size_t would ask for an enormous buffer, so that row gets
        // an empty body while SendData still receives -1.
        const Bytes body = Body(c.bodyBytes > 0 ? size_t(c.bodyBytes) : 0);
        EXPECT_EQ(rig.main->SendData(l.socket, body.data(), c.bodyBytes, 7, 8, 0, 0), c.expected) << c.bodyBytes;
    }
    // A head claiming fewer bytes than itself is refused by SendMsg as well.
    NetMessageHead shortHead = {23, 7, 9, 0, 0, 0};
    // SendMsg takes the length from the head, not from an argument; 23 is one less than the head
    // itself.
    EXPECT_EQ(rig.main->SendMsg(l.socket, &shortHead, nullptr), -1);
    NetMessageHead longHead = {2045, 7, 9, 0, 0, 0};
    // The body really has the 2021 bytes the head claims, so the refusal can only come from the
    // total size.
    const Bytes big = Body(2045 - 24);
    EXPECT_EQ(rig.main->SendMsg(l.socket, &longHead, big.data()), -1);

    // Only the 2044-byte message arrived, whole: the next one read is the marker sent after it.
    EXPECT_EQ(rig.main->SendEmptyMsg(l.socket, 7, 10, 0, 0), 1);
    Bytes m;
    bool cipher = false;
    ASSERT_TRUE(ReadPumping(*l.conn, m, key, &cipher));
    EXPECT_TRUE(cipher);
    EXPECT_EQ(m.size(), 2044u);
    EXPECT_EQ(SubIdOf(m), 8u);
    // The last byte still has the fill value, so the body was neither cut nor padded at the bound.
    EXPECT_EQ(m.back(), 0x5A);
    ASSERT_TRUE(ReadPumping(*l.conn, m, key));
    EXPECT_EQ(SubIdOf(m), 10u);

    // A server heartbeat is answered with a heartbeat, and the answer is not logged as a send.
    ClearLogs();
    ASSERT_TRUE(l.conn->Write(Message(1, 1)));
    ASSERT_TRUE(ReadPumping(*l.conn, m, key, &cipher));
    EXPECT_TRUE(cipher);
    EXPECT_EQ(MainIdOf(m), 1u);
    EXPECT_EQ(SubIdOf(m), 1u);
    EXPECT_EQ(m.size(), 24u);
    // A search for something absent also succeeds when the text is merely spelt differently, so
    // this string has to follow the format of the send log exactly.
    EXPECT_EQ(ReadLogs().find("uMianid=1,pNetHead->uA=1"), std::string::npos);
}

// ------------------------------------------------------------------ dispatch
TEST(MainDispatch, ByMainIdAndSocket) {
    MainRig rig;
    CTcpTestServer zServer, familyServer, roomServer;
    // The ports have to be in place before ConnectServer, which takes no address from the caller.
    SetServers(zServer.Port(), familyServer.Port());
    // The last argument is the server type, also the index GetSocket takes: 1 is the "z" server
    // and 3 the family server.
    rig.main->ConnectServer(0, 0, 1);
    auto z = AcceptPumping(zServer);
    rig.main->ConnectServer(0, 0, 3);
    auto family = AcceptPumping(familyServer);
    Link room = Open(rig, roomServer);
    ASSERT_TRUE(z && family && room.conn);
    const int64_t now = _time64(nullptr);

    // The rows run in order on one rig, so the offset carries over from row to row: it stays 0
    // until the third row sets it to 30, and the last row must leave it there. The family row uses
    // 50 seconds so that a wrongly accepted reply would show as a different number.
    struct Case {
        const char* what;
        CTcpTestConnection* from;
        Bytes message;
        int offset;   // the server time offset afterwards
    } cases[] = {
        {"sub 5 from the family socket is ignored", family.get(), Message(100, 5, ServerTimeReply(now - 50)), 0},
        {"a short sub 5 is refused", z.get(), Message(100, 5, ServerTimeReply(now - 20, 570)), 0},
        {"sub 5 from the z server sets the offset", z.get(), Message(100, 5, ServerTimeReply(now - 30)), 30},
        {"a short noble-rank block is refused", z.get(), Message(100, 11, Body(371)), 30},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.from->Write(c.message)) << c.what;
        // A refused message leaves no state to wait for, so the test settles the connection before
        // it looks at the offset.
        ASSERT_TRUE(Settle(*rig.main, *c.from)) << c.what;
        // The clock may pass a second between reading now and handling the reply, hence the
        // tolerance of 1.
        EXPECT_NEAR(rig.main->GetServerTimeOffset(), c.offset, 1) << c.what;
    }
    EXPECT_NE(ReadLogs().find("sub 5 size error recvsize = 570"), std::string::npos);
    EXPECT_NE(ReadLogs().find("sub 11 size error recvsize = 371"), std::string::npos);

    // Main 120 from any server is kept whole, the previous copy replaced.
    ASSERT_TRUE(room.conn->Write(Message(120, 3, Body(10, 1))));
    ASSERT_TRUE(family->Write(Message(120, 4, Body(6, 2))));
    // The sub id given to Message arrives as uAssistantID, so waiting for 4 means waiting for the
    // family server's copy.
    ASSERT_TRUE(PumpUntil([&] { return rig.main->LastMessage().head.uAssistantID == 4; }));
    EXPECT_EQ(rig.main->LastMessage().socket, rig.main->GetSocket(3));
    // The kept body is 6 bytes of 2; leftovers of the earlier 10 bytes of 1 would make the
    // comparison fail.
    EXPECT_EQ(rig.main->LastMessage().body, Body(6, 2));

    // Main 100 from any other socket is a game room's answer, not the "z" server's: with no
    // room chosen yet, that socket is closed.
    ASSERT_TRUE(room.conn->Write(Message(100, 5, ServerTimeReply(now - 40))));
    EXPECT_TRUE(ClosedPumping(*room.conn));
    EXPECT_NEAR(rig.main->GetServerTimeOffset(), 30, 1);
}

// ------------------------------------------------------------------ the "z" server
TEST(MainZServer, FourTriesEachReplacingTheLastThenTheReplyClearsTheCount) {
    MainRig rig;
    CTcpTestServer zServer;
    // Only the "z" port matters here; this test never connects to the family server.
    SetServers(zServer.Port(), 1);

    rig.main->ConnectServer(0, 0, 1);
    EXPECT_EQ(rig.main->GetState(), 3);
    EXPECT_TRUE(TimerRunning(kTimerZRetry));
    // Every accepted end is kept alive, so a close seen on an earlier one comes from the module
    // and not from the test letting the connection go.
    std::vector<std::unique_ptr<CTcpTestConnection>> tries;
    tries.push_back(AcceptPumping(zServer));
    ASSERT_TRUE(tries.back());
    // Four retries by the timer, no reply: three more connects, each closing the one before.
    for (int retry = 0; retry < 4; ++retry) {
        // The first connect counts as try 1, so ticks 0 to 2 make tries 2 to 4, and tick 3 finds
        // the count at its limit of 4.
        FireTimer(rig, kTimerZRetry);
        if (retry < 3) {
            tries.push_back(AcceptPumping(zServer));
            ASSERT_TRUE(tries.back()) << retry;
            // After the push the newest try is at size - 1, so size - 2 is the one it replaced.
            EXPECT_TRUE(ClosedPumping(*tries[tries.size() - 2])) << "the unanswered try is closed";
        }
    }
    EXPECT_EQ(tries.size(), 4u);
    EXPECT_EQ(AcceptPumping(zServer, 500), nullptr) << "a fifth try connects nothing";
    EXPECT_EQ(rig.main->GetZConnectCount(), 4);
    // At the limit the call answers 0, which differs from the -1 given for a refused server type.
    EXPECT_EQ(rig.main->ConnectServer(0, 0, 1), 0);

    // The reply over the last socket: offset set, count cleared, retry timer stopped.
    ASSERT_TRUE(tries.back()->Write(Message(100, 5, ServerTimeReply(_time64(nullptr) - 30))));
    ASSERT_TRUE(PumpUntil([&] { return rig.main->GetZConnectCount() == 0; }));
    EXPECT_NEAR(rig.main->GetServerTimeOffset(), 30, 1);
    EXPECT_FALSE(TimerRunning(kTimerZRetry));
    rig.main->ConnectServer(0, 0, 1);
    EXPECT_TRUE(AcceptPumping(zServer)) << "four tries are allowed again";
}

TEST(MainZServer, TimerMessagesReachTheTimerHandlingOnce) {
    MainRig rig;
    CTcpTestServer zServer;
    SetServers(zServer.Port(), 1);
    // Messages recorded while the rig was set up must not be counted below.
    rig.manager.windowMessages.clear();
    // The retry timer is ours: one connect, and the frame never sees it.
    FireTimer(rig, kTimerZRetry);
    EXPECT_TRUE(AcceptPumping(zServer));
    // If the timer message were handled twice, a second connect would turn up within this wait.
    EXPECT_EQ(AcceptPumping(zServer, 300), nullptr);
    EXPECT_EQ(rig.main->GetZConnectCount(), 1);
    // Timer 72 is nobody's here: it reaches the frame once.
    FireTimer(rig, kTimerShowUser);
    size_t frameTimers = 0;
    // Only WM_TIMER is counted, because other window messages may reach the frame as well.
    for (const auto& m : rig.manager.windowMessages) frameTimers += (m.first == WM_TIMER);
    EXPECT_EQ(frameTimers, 1u);
}

TEST(MainTimers, OneShotTimersOfTheMainWindow) {
    MainRig rig;
    StubModule login;
    rig.manager.modules[LOGIC_ID_LOGIN] = &login;
    HWND w = rig.main->GetMainHwnd();
    MSG msg;
    // Empties the queue of earlier timeout messages, so the one found after the loop was posted by
    // a timer fired here.
    while (PeekMessageW(&msg, w, WM_MAIN_ROOM_LOGIN_TIMEOUT, WM_MAIN_ROOM_LOGIN_TIMEOUT, PM_REMOVE)) {}
    // Both records are cleared on every pass. Comparing the whole list with {id} then shows that
    // the timer killed itself, exactly once, and no other.
    for (UINT id : {kTimerReserved63, kTimerRoomLogin, kTimerShowLogin}) {
        Seams().timersKilled.clear();
        rig.manager.windowMessages.clear();
        FireTimer(rig, id);
        EXPECT_EQ(Seams().timersKilled, std::vector<UINT>{id}) << id;
        EXPECT_TRUE(rig.manager.windowMessages.empty()) << id << " is the main module's own";
    }
    // The timeout is posted and not handled inside the timer call, so it has to be looked for in
    // the queue.
    EXPECT_TRUE(PeekMessageW(&msg, w, WM_MAIN_ROOM_LOGIN_TIMEOUT, WM_MAIN_ROOM_LOGIN_TIMEOUT, PM_REMOVE));
    // The login module was shown by one call in total, with true; the other two timers must not
    // add one.
    EXPECT_EQ(login.shown, std::vector<bool>{true});
    // A socket's timer (id + 20) with no room login waiting on it is not ours: the frame gets it.
    FireTimer(rig, 1024 + 20);
    ASSERT_EQ(rig.manager.windowMessages.size(), 1u);
    EXPECT_EQ(rig.manager.windowMessages[0].second, WPARAM(1044));
}

TEST(MainZServer, FailedConnectSetsStateTwo) {
    MainRig rig;
    // Nothing listens on this port, so the connect starts normally and fails afterwards.
    SetServers(CTcpTestServer::UnusedPort(), 1);
    rig.main->ConnectServer(0, 0, 1);
    // The failure is reported through the message queue, so the state changes only while the test
    // pumps.
    ASSERT_TRUE(PumpUntil([&] { return rig.main->GetState() == 2; }));
}

// ------------------------------------------------------------------ server types and the centre
TEST(MainServerTypes, OutOfRangeTypesAreRefusedAndLeaveTheTable) {
    MainRig rig;
    CTcpTestServer family;
    SetServers(1, family.Port());
    rig.main->ConnectServer(0, 0, 3);
    const int familySocket = rig.main->GetSocket(3);
    // Without a real id here, the later comparison could pass with -1 on both sides.
    ASSERT_GE(familySocket, 0);
    // -1 and 13 lie just outside the table of types 0 to 12. A missing range check would read or
    // overwrite memory beside the table, so ClearSocket is called with them too and the family
    // entry is compared afterwards.
    for (int type : {-1, 13}) {
        EXPECT_EQ(rig.main->ConnectServer(0, 0, type), -1) << type;
        EXPECT_EQ(rig.main->GetSocket(type), -1) << type;
        rig.main->ClearSocket(type);
    }
    // These types are inside the table, yet ConnectServer answers -1 for them as well, so -1 does
    // not by itself mean out of range.
    for (int type : {2, 4, 12}) EXPECT_EQ(rig.main->ConnectServer(0, 0, type), -1) << type;
    EXPECT_EQ(rig.main->GetSocket(3), familySocket);
    const std::string logs = ReadLogs();
    for (const char* line : {"connect invalid srvtyp -1", "connect invalid srvtyp 13", "require invalid srvtyp -1",
                             "require invalid srvtyp 13"}) {
        EXPECT_NE(logs.find(line), std::string::npos) << line;
    }
    // CloseSocket clears the first entry holding the socket and names its type.
    EXPECT_EQ(rig.main->CloseSocket(familySocket, false), 3);
    EXPECT_EQ(rig.main->GetSocket(3), -1);
    EXPECT_EQ(rig.main->CloseSocket(familySocket, false), 13);
}

namespace {
std::vector<std::string> g_shellOpened;
// The handler is a plain function without a context argument, so it records into a global list
// that the test clears before use.
void RecordShell(const char* address) { g_shellOpened.push_back(address); }
}  // namespace

TEST(MainCentre, EmptyCandidateListFailsAtOnce) {
    MainRig rig;
    g_shellOpened.clear();
    // The handler is set for the whole process and takes the place of opening a browser. It is set
    // back to null at the end so that later tests do not record into this list.
    XClientCommon::SetShellOpenHandler(RecordShell);
    // Both ways in must fail alike: pass 0 calls ConnectServer for type 0, pass 1 sends the window
    // message.
    for (int how = 0; how < 2; ++how) {
        // The failure leaves state 0, so each pass has to start from state 1 again.
        rig.main->SetState(1);
        if (how == 0) EXPECT_EQ(rig.main->ConnectServer(0, 0, 0), 0);
        else SendMessageW(rig.main->GetMainHwnd(), WM_MAIN_CONNECT_CENTER, 0, 0);
        EXPECT_EQ(rig.main->GetState(), 0) << how;
        zqDlgMsgNormal* box = TipManager::Inst()->FindMessageBox(nullptr);
        ASSERT_NE(box, nullptr) << how;
        EXPECT_TRUE(IsWindowVisible(box->GetHWND()));
        DuiLib::CControlUI* text = box->GetPaintManager().FindControl(L"edit_tip_info");
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->GetText().GetData(), L"连接B服务器失败，请检查网络后重试。");
        // The box is hidden so that the second pass can find it visible only if it was shown
        // again.
        ShowWindow(box->GetHWND(), SW_HIDE);
    }
    XClientCommon::SetShellOpenHandler(nullptr);
    // Two entries: each way in opened the page exactly once.
    EXPECT_EQ(g_shellOpened, (std::vector<std::string>(2, "http://family.example.cn/notice/maintain.html")));
}

TEST(MainCentre, SecondConnectedCandidateIsClosed) {
    MainRig rig;
    CTcpTestServer first, second;
    rig.main->SetState(1);
    Link a = Open(rig, first);
    Link b = Open(rig, second);
    ASSERT_TRUE(a.conn && b.conn);
    // Sub 3 counts as "connected" just as sub 2 does, which the second server uses below.
    ASSERT_TRUE(a.conn->Write(Message(1, 3)));
    Bytes m;
    // Reading the centre request first makes sure the first socket already is the centre before
    // the second server reports in; otherwise the outcome would depend on timing.
    ASSERT_TRUE(ReadPumping(*a.conn, m));
    EXPECT_EQ(rig.main->GetSocket(0), a.socket);
    ASSERT_TRUE(b.conn->Write(Message(1, 2)));
    EXPECT_TRUE(ClosedPumping(*b.conn));
    EXPECT_EQ(rig.main->GetSocket(0), a.socket);
}

// ------------------------------------------------------------------ inter-process relays
namespace {

// Shared by both recorders: port is a message module port in one and a link id in the other.
struct IpcRecord {
    int port;
    Bytes bytes;
};

// Ports are handed out from 3 upwards and the link service holds 5, so the number in a record
// tells which way a message was routed.
class RecordingIpc final : public IIpcModule {
public:
    int CreateServer() override { return nextPort++; }
    int SendIpcData(int port, const void* data, int size) override {
        sent.push_back({port, Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)});
        return size;
    }
    int Connect(HWND, std::uint8_t) override { return -1; }
    int Close(int port) override {
        closed.push_back(port);
        return 0;
    }
    // The answer is derived from the port, 103 for port 3, so the caller's result can be traced to
    // this call.
    int ResetServer(int port) override { return 100 + port; }
    void SetOwner(HWND) override {}
    int nextPort = 3;
    std::vector<IpcRecord> sent;
    std::vector<int> closed;
};

// Has and Remove work on the set of ports, so an id can be removed successfully once only.
class RecordingLink final : public IIpcLinkService {
public:
    int Send(int id, const void* data, int length) override {
        sent.push_back({id, Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length)});
        return length;
    }
    bool Remove(int id) override { return ports.erase(id) > 0; }
    int Query() override { return 42; }
    bool Has(int id) override { return ports.count(id) > 0; }
    // Only records the id and leaves it in ports. That is why link port 5 can still be closed with
    // success after it was reset.
    void Close(int id) override { closedIds.push_back(id); }
    std::set<int> ports = {5};
    std::vector<IpcRecord> sent;
    std::vector<int> closedIds;
};

// Copies the head out instead of casting the byte pointer, which avoids any question of alignment.
// The record must hold at least a whole head.
IPC_Head_t IpcHeadOf(const Bytes& b) {
    IPC_Head_t h;
    std::memcpy(&h, b.data(), sizeof h);
    return h;
}

}  // namespace

TEST(MainIpc, RelaysToPortsAndTheLinkService) {
    // The recorders are declared before the rig that is given pointers to them, so they are
    // destroyed after it.
    RecordingIpc ipc;
    RecordingLink link;
    MainRig rig(true, &ipc, &link);
    StubModule room;
    rig.manager.modules[LOGIC_ID_ROOM] = &room;

    EXPECT_EQ(rig.main->CreateIpcServer(), 3);
    EXPECT_EQ(rig.main->QueryIpcLinkService(), 42);

    // A listed port goes to the message module, a link port to the link service.
    EXPECT_EQ(rig.main->SendIpcMsg(3, "abc", 3, 18, 2, 7), 0);
    EXPECT_EQ(rig.main->SendIpcMsg(5, "xy", 2, 19, 1, 0), 0);
    ASSERT_EQ(ipc.sent.size(), 1u);
    EXPECT_EQ(ipc.sent[0].port, 3);
    const IPC_Head_t h = IpcHeadOf(ipc.sent[0].bytes);
    // The size field counts the 20-byte head as well: 20 + 3 bytes of "abc" = 23.
    EXPECT_EQ(h.wDataSize, 23);
    EXPECT_EQ(h.wMainID, 18);
    EXPECT_EQ(h.wSubID, 2);
    EXPECT_EQ(h.wHandleCode, 7);
    EXPECT_EQ(h.wFlag, 1);
    EXPECT_EQ(std::string(ipc.sent[0].bytes.begin() + 20, ipc.sent[0].bytes.end()), "abc");
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].port, 5);

    // The staging buffer's bounds: 20 to 4088 bytes.
    const Bytes body(4100, 1);
    struct Case {
        int size;
        int expected;
    } cases[] = {{19, -1}, {20, 0}, {4088, 0}, {4089, -1}};
    for (const Case& c : cases) {
        // The size in the head is the only length passed, and it covers head and body: 4088 means
        // 20 + 4068 body bytes.
        IPC_Head_t head = {c.size, 1, 1, 0, 1};
        ipc.sent.clear();
        EXPECT_EQ(rig.main->SendIpcData(3, &head, body.data()), c.expected) << c.size;
        // A refused size must send nothing at all, not a shortened message.
        EXPECT_EQ(ipc.sent.size(), c.expected == 0 ? 1u : 0u) << c.size;
        if (!ipc.sent.empty()) {
            EXPECT_EQ(ipc.sent[0].bytes.size(), size_t(c.size));
        }
    }

    // RoomMsg5 hands its text to the first port, and its logic message goes in any case.
    ipc.sent.clear();
    rig.main->RoomMsg5(L"房间", L"b", true, true);
    ASSERT_EQ(ipc.sent.size(), 1u);
    // The record is the 20-byte head followed by 6 bytes of text.
    EXPECT_EQ(IpcHeadOf(ipc.sent[0].bytes).wDataSize, 20 + 6);
    EXPECT_EQ(rig.manager.To(LOGIC_ID_ROOM, 5).size(), 1u);

    // Port 3 gives the message module's own answer, 100 + 3. Port 5 belongs to the link service,
    // where resetting means closing the id and answering 0.
    EXPECT_EQ(rig.main->ResetIpcServer(3), 103);
    EXPECT_EQ(rig.main->ResetIpcServer(5), 0);
    EXPECT_EQ(link.closedIds, std::vector<int>{5});
    // With a link service, closing answers as the link service does.
    EXPECT_FALSE(rig.main->CloseIpcServer(3));
    EXPECT_EQ(ipc.closed, std::vector<int>{3});
    EXPECT_TRUE(rig.main->CloseIpcServer(5));
    EXPECT_FALSE(rig.main->CloseIpcServer(5));
    EXPECT_TRUE(rig.main->IpcPorts().empty());
}

TEST(MainIpc, WithoutLinkServiceClosingAnswersForTheList) {
    RecordingIpc ipc;
    MainRig rig(true, &ipc, nullptr);
    EXPECT_EQ(rig.main->QueryIpcLinkService(), -1);
    const int port = rig.main->CreateIpcServer();
    // Without a link service the answer tells whether the port was still in the module's list:
    // true the first time, false once it is gone.
    EXPECT_TRUE(rig.main->CloseIpcServer(port));
    EXPECT_FALSE(rig.main->CloseIpcServer(port));
    // No open port: RoomMsg5 sends only its logic message.
    StubModule room;
    rig.manager.modules[LOGIC_ID_ROOM] = &room;
    ipc.sent.clear();
    rig.main->RoomMsg5(L"a", L"b", false, true);
    EXPECT_TRUE(ipc.sent.empty());
    EXPECT_EQ(rig.manager.To(LOGIC_ID_ROOM, 5).size(), 1u);
}

// ------------------------------------------------------------------ relays, state, time
TEST(MainRelays, RoomRecordsAndPropPacketBlocks) {
    MainRig rig;
    // Module 6 absent: nothing is sent and the blocks are not handed out.
    EXPECT_EQ(rig.main->PropPacketMsg2(1), nullptr);
    EXPECT_EQ(rig.main->PropPacketMsg6(1), nullptr);
    EXPECT_EQ(rig.main->PropPacketMsg3(1), 0);
    EXPECT_TRUE(rig.manager.To(LOGIC_ID_PROP_PACKET, 2).empty());

    StubModule props, room;
    rig.manager.modules[LOGIC_ID_PROP_PACKET] = &props;
    rig.manager.modules[LOGIC_ID_ROOM] = &room;
    // The stub writes into the output block the caller passes in; the first int decides whether
    // the caller gets a block back.
    props.answer = [](void* out) { *static_cast<int*>(out) = 0; };
    EXPECT_EQ(rig.main->PropPacketMsg2(7), nullptr) << "a first int of 0 gives no block";
    // The 9 in the second int shows that the returned block is the one the stub filled in.
    props.answer = [](void* out) { static_cast<int*>(out)[0] = 2; static_cast<int*>(out)[1] = 9; };
    void* block = rig.main->PropPacketMsg2(7);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<int*>(block)[1], 9);
    EXPECT_NE(rig.main->PropPacketMsg6(7), nullptr);
    rig.manager.logic.clear();
    // A null text is still sent, as a message with empty data, so two messages are expected below.
    rig.main->PropPacketMsg4(nullptr);
    rig.main->PropPacketMsg4(L"道具");
    const auto texts = rig.manager.To(LOGIC_ID_PROP_PACKET, 4);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].data.empty());

    // Room records: zeroed, texts cut with a terminator, fields at their offsets.
    const std::wstring longText(700, L'长');
    rig.main->RoomMsg8(longText.c_str(), L"second", 77);
    rig.main->RoomMsg6(L"消息#@$%#$@vip", L"b");
    const auto eight = rig.manager.To(LOGIC_ID_ROOM, 8);
    const auto six = rig.manager.To(LOGIC_ID_ROOM, 6);
    ASSERT_EQ(eight.size(), 1u);
    ASSERT_EQ(six.size(), 1u);
    // The size has to be checked before the memcpy, which reads a whole record.
    ASSERT_EQ(eight[0].data.size(), sizeof(LogicRoomRecord));
    LogicRoomRecord r8, r6;
    std::memcpy(&r8, eight[0].data.data(), sizeof r8);
    std::memcpy(&r6, six[0].data.data(), sizeof r6);
    // 65 characters are kept, followed by the terminator.
    EXPECT_EQ(std::wstring(r8.szFirst), std::wstring(65, L'长'));
    EXPECT_EQ(r8.nValue, 77);
    EXPECT_STREQ(r8.szSecond, L"second");
    // RoomMsg6 fills the record crosswise: its second argument lands in szFirst, and its first,
    // without the tail after the two characters, in szSecond.
    EXPECT_EQ(r6.nKind, 5);
    EXPECT_STREQ(r6.szFirst, L"b");
    EXPECT_STREQ(r6.szSecond, L"消息");
}

TEST(MainState, ChangesAreBroadcastFirstAndNineResetsTheZCount) {
    MainRig rig;
    CTcpTestServer zServer;
    SetServers(zServer.Port(), 1);
    rig.main->ConnectServer(0, 0, 1);
    EXPECT_EQ(rig.main->GetZConnectCount(), 1);
    // State 5 stands for the ordinary change, which must leave the count alone; only then does the
    // 0 after state 9 mean something.
    rig.main->SetState(5);
    EXPECT_EQ(rig.main->GetZConnectCount(), 1);
    rig.main->SetState(9);
    EXPECT_EQ(rig.main->GetZConnectCount(), 0);
    EXPECT_EQ(rig.main->GetState(), 9);
    EXPECT_EQ(rig.manager.Count("state 9"), 1u);
    // The result is local time minus server time, so a server 30 seconds behind gives +30.
    EXPECT_EQ(rig.main->SetServerTime(_time64(nullptr) - 30), 30);
    // The game-socket flag of logic message 32.
    LogicMsgHead head = {LMS_NEED_GAME_SOCKET_CLOSE};
    rig.Logic()->OnLogicMsg(&head, nullptr, 0, nullptr);
    EXPECT_TRUE(rig.main->GetGameSocketMustClose());
}
