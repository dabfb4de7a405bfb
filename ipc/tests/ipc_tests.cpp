// The message module through its public operations, with real windows: the owner window routes
// WM_COPYDATA and the notify as the client frame does, peers are plain windows of this process
// (or, in one test, a second process), and refusals are read back from "Log\IPCError.txt".
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/tests/IpcTestSupport.h"

using namespace ipctest;

namespace {

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

std::string LogPath() { return ExeFolder() + "\\Log\\IPCError.txt"; }

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Lines of the error log written since `from` bytes, without their "[date time]--" head (which
// is checked). This program runs from a folder of its own: every line in the file is its own.
std::vector<std::string> LogLinesSince(std::size_t from) {
    std::string all = ReadAll(LogPath());
    std::vector<std::string> lines;
    std::istringstream in(all.size() > from ? all.substr(from) : std::string());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_TRUE(line.size() >= 23 && line[0] == '[' && line[11] == ' ' && line.compare(20, 3, "]--") == 0)
            << line;
        lines.push_back(line.size() >= 23 ? line.substr(23) : line);
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& want) {
    for (auto& l : lines)
        if (l == want) return true;
    return false;
}

std::string Fmt(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// `m` with its head's wDataSize set to `size`, whatever its real length.
std::vector<std::uint8_t> Claiming(int size, std::vector<std::uint8_t> m) {
    std::memcpy(m.data(), &size, sizeof size);
    return m;
}

// A plain window that records the WM_COPYDATA it gets.
struct Received {
    HWND sender;
    ULONG_PTR id;
    std::vector<std::uint8_t> bytes;
};

class PeerWindow {
public:
    PeerWindow() { hwnd = CreateTestWindow(L"ZqIpcTestPeer", Proc, this); }
    ~PeerWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
    std::vector<Received> got;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<PeerWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && msg == WM_COPYDATA) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
            const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
            self->got.push_back({reinterpret_cast<HWND>(wp), cds->dwData,
                                 std::vector<std::uint8_t>(p, p + cds->cbData)});
            return TRUE;
        }
        return DefWindowProcW(h, msg, wp, lp);
    }
};

class IpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((ExeFolder() + "\\Log").c_str(), nullptr);
        ASSERT_TRUE(CreateIpcModule(&base, &ports, owner.hwnd()));
        owner.base = &base;
        ASSERT_EQ(base->Init(&sink), 0);
        logStart = ReadAll(LogPath()).size();
    }
    void TearDown() override {
        if (base) DestroyIpcModule(&base);
        EXPECT_EQ(base, nullptr);
        PumpPending();
    }

    // What a peer's send thread does: WM_COPYDATA to the owner with the peer as wParam.
    int Deliver(HWND from, const std::vector<std::uint8_t>& m, ULONG_PTR id = 1, long cbData = -1) {
        COPYDATASTRUCT cds{id, cbData < 0 ? static_cast<DWORD>(m.size()) : static_cast<DWORD>(cbData),
                           const_cast<std::uint8_t*>(m.data())};
        return base->OnCopyData(from, &cds);
    }
    std::vector<std::string> NewLog() { return LogLinesSince(logStart); }
    int ServerWithPeer(HWND peerWindow) {
        int port = ports->CreateServer();
        EXPECT_EQ(Deliver(peerWindow, ConnectMessage(static_cast<std::uint8_t>(port))), 0);
        PumpPending();
        return port;
    }

    OwnerWindow owner;
    RecordingSink sink;
    XIpcBase* base = nullptr;
    IIpcModule* ports = nullptr;
    std::size_t logStart = 0;
};

TEST_F(IpcTest, RefusedMessagesAreLoggedWithTheirTexts) {
    PeerWindow peer, other;
    ASSERT_EQ(ServerWithPeer(peer.hwnd), 0);
    ASSERT_EQ(ports->CreateServer(), 1);   // a server port that still waits for its peer
    sink.events.clear();

    HWND notWindow = reinterpret_cast<HWND>(0x1234);
    struct Case {
        const char* what;
        HWND from;
        std::vector<std::uint8_t> message;
        ULONG_PTR id;
        long cbData;
        std::string line;
    } cases[] = {
        {"bad dwData", peer.hwnd, Message(20, 5, 1), 2, -1, Fmt("不是合法的IPC数据dwData=[%ld], cbData=[%ld], 包头大小[%ld]", 2, 20, 20)},
        {"short cbData", peer.hwnd, Message(20, 5, 1), 1, 19, Fmt("不是合法的IPC数据dwData=[%ld], cbData=[%ld], 包头大小[%ld]", 1, 19, 20)},
        {"size claims more than delivered", peer.hwnd, Message(24, 5, 1), 1, 20, Fmt("IPC数据内容大小不符wDataSize=[%ld], cbData=[%ld]", 24, 20)},
        {"size claims less than delivered", peer.hwnd, Claiming(20, Message(24, 5, 1)), 1, -1, Fmt("IPC数据内容大小不符wDataSize=[%ld], cbData=[%ld]", 20, 24)},
        {"negative size", peer.hwnd, Message(-1, 5, 1), 1, 20, Fmt("IPC数据内容大小不符wDataSize=[%ld], cbData=[%ld]", -1, 20)},
        {"over 4096", peer.hwnd, Message(4097, 5, 1), 1, -1, Fmt("IPC数据超过最大长度cbData=[%ld], 最大[%ld]", 4097, 4096)},
        {"unknown sender", other.hwnd, Message(40, 5, 1), 1, -1, "未连接的非法IPC消息"},
        {"connect of the wrong size", other.hwnd, Message(22, 0, 1), 1, -1, "未连接的非法IPC消息"},
        {"null sender matches no port", nullptr, Message(40, 5, 1), 1, -1, "未连接的非法IPC消息"},
        {"connect to port 10", other.hwnd, ConnectMessage(10), 1, -1, Fmt("IPC连接消息后带参数[%ld]错误或越界", 10)},
        {"connect to a port never created", other.hwnd, ConnectMessage(3), 1, -1, Fmt("[%ld]非法IPC连接消息[占用%ld][句柄%ld][连接%ld]", 3, 0, 0, 0)},
        {"second peer on a taken port", other.hwnd, ConnectMessage(0), 1, -1,
         Fmt("[%ld]非法IPC连接消息[占用%ld][句柄%ld][连接%ld]", 0, 1, reinterpret_cast<long>(peer.hwnd), 1)},
        {"connect from a non-window", notWindow, ConnectMessage(1), 1, -1, Fmt("IPC连接消息的发送者[句柄%ld]不是窗口", 0x1234)},
    };
    for (auto& c : cases) {
        std::size_t before = ReadAll(LogPath()).size();
        EXPECT_EQ(Deliver(c.from, c.message, c.id, c.cbData), -1) << c.what;
        EXPECT_EQ(LogLinesSince(before), std::vector<std::string>{c.line}) << c.what;
    }
    PumpPending();
    EXPECT_TRUE(sink.events.empty()) << "a refused message reaches nobody";

    // Nothing changed: port 1 still takes its first peer.
    EXPECT_EQ(Deliver(other.hwnd, ConnectMessage(1)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].kind, SinkEvent::Connect);
    EXPECT_EQ(sink.events[0].port, 1);
}

TEST_F(IpcTest, HandshakeOrderedDispatchCloseAndReconnect) {
    PeerWindow peer, other;
    int port = ports->CreateServer();
    ASSERT_EQ(port, 0);
    ASSERT_EQ(Deliver(peer.hwnd, ConnectMessage(0)), 0);
    ASSERT_TRUE(PumpUntil([&] { return sink.events.size() == 1; }));
    EXPECT_EQ(sink.events[0].kind, SinkEvent::Connect);

    // Two quick messages: two notifies, one message each, in arrival order.
    auto m1 = Message(30, 7, 1), m2 = Message(4096, 7, 2);
    ASSERT_EQ(Deliver(peer.hwnd, m1), 0);
    ASSERT_EQ(Deliver(peer.hwnd, m2), 0);
    EXPECT_EQ(base->Dispatch(0), 0);
    ASSERT_EQ(sink.events.size(), 2u) << "one notify dispatches exactly one message";
    EXPECT_EQ(sink.events[1].bytes, m1);
    PumpPending();   // the two notifies: the second message, then an empty queue
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[2].bytes, m2);
    EXPECT_EQ(base->Dispatch(0), -1) << "empty queue";

    // Control messages from the peer: sub id 1 again is a connect, sub 4 is a message.
    ASSERT_EQ(Deliver(peer.hwnd, ConnectMessage(5)), 0) << "the peer's own repeated connect";
    auto sub4 = Message(20, 0, 4);
    ASSERT_EQ(Deliver(peer.hwnd, sub4), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 5u);
    EXPECT_EQ(sink.events[3].kind, SinkEvent::Connect);
    EXPECT_EQ(sink.events[3].port, 0);
    EXPECT_EQ(sink.events[4].kind, SinkEvent::Message);
    EXPECT_EQ(sink.events[4].bytes, sub4);

    // The peer's close resets the port to a waiting server; a new peer may connect.
    ASSERT_EQ(Deliver(peer.hwnd, CloseMessage()), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 6u);
    EXPECT_EQ(sink.events[5].kind, SinkEvent::Close);
    EXPECT_EQ(Deliver(peer.hwnd, Message(30, 7, 1)), -1) << "the old peer is no longer bound";
    ASSERT_EQ(Deliver(other.hwnd, ConnectMessage(0)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 7u);
    EXPECT_EQ(sink.events[6].kind, SinkEvent::Connect);
    EXPECT_EQ(Deliver(other.hwnd, m1), 0);
}

TEST_F(IpcTest, SendsReachThePeerWindowThroughTheSendThread) {
    PeerWindow peer;
    int server = ports->CreateServer();
    auto msg = Message(64, 9, 3, 77);
    EXPECT_EQ(ports->SendIpcData(server, msg.data(), 64), -1) << "no peer yet";
    EXPECT_TRUE(Contains(NewLog(), Fmt("通过第[%ld]号IPC端口[占用%ld]发消息到[窗口句柄%ld]失败", 0, 1, 0)));

    ASSERT_EQ(Deliver(peer.hwnd, ConnectMessage(static_cast<std::uint8_t>(server))), 0);
    PumpPending();
    EXPECT_EQ(ports->SendIpcData(server, msg.data(), 64), 64);
    auto big = Message(4096, 9, 4);
    EXPECT_EQ(ports->SendIpcData(server, big.data(), 4096), 4096);
    ASSERT_TRUE(PumpUntil([&] { return peer.got.size() == 2; }));
    for (auto& r : peer.got) {
        EXPECT_EQ(r.id, 1u);
        EXPECT_EQ(r.sender, owner.hwnd());
    }
    EXPECT_EQ(peer.got[0].bytes, msg);
    EXPECT_EQ(peer.got[1].bytes, big);

    // Bad data is refused before it is queued.
    struct { const void* data; int size; std::string line; } bad[] = {
        {nullptr, 64, Fmt("通过第[%ld]号IPC端口发送的消息数据为空", 0)},
        {msg.data(), 19, Fmt("通过第[%ld]号IPC端口发送的消息大小[%ld]不在[%ld]到[%ld]之间", 0, 19, 20, 4096)},
        {msg.data(), -5, Fmt("通过第[%ld]号IPC端口发送的消息大小[%ld]不在[%ld]到[%ld]之间", 0, -5, 20, 4096)},
        {big.data(), 4097, Fmt("通过第[%ld]号IPC端口发送的消息大小[%ld]不在[%ld]到[%ld]之间", 0, 4097, 20, 4096)},
    };
    for (auto& b : bad) {
        EXPECT_EQ(ports->SendIpcData(server, b.data, b.size), -1) << b.size;
        EXPECT_TRUE(Contains(NewLog(), b.line)) << b.line;
    }

    // A client port: bound at once, the connect message carries the server's port number.
    PeerWindow server2;
    EXPECT_EQ(ports->Connect(reinterpret_cast<HWND>(0x4321), 2), -1);
    EXPECT_TRUE(Contains(NewLog(), "指定窗口句柄不是窗口句柄"));
    int client = ports->Connect(server2.hwnd, 6);
    ASSERT_EQ(client, 1);
    EXPECT_EQ(ports->SendIpcData(client, msg.data(), 64), 64);
    ASSERT_TRUE(PumpUntil([&] { return server2.got.size() == 2; }));
    EXPECT_EQ(server2.got[0].bytes, ConnectMessage(6));
    EXPECT_EQ(server2.got[1].bytes, msg);

    // Close tells the peer at once; destroying the module closes what is left.
    EXPECT_EQ(ports->Close(client), 0);
    ASSERT_EQ(server2.got.size(), 3u);
    EXPECT_EQ(server2.got[2].bytes, CloseMessage());
    EXPECT_EQ(ports->Close(client), -1);
    EXPECT_TRUE(Contains(NewLog(), Fmt("Close时序号为[%ld]的IPC服务器并不在使用中", 1)));
    DestroyIpcModule(&base);
    ASSERT_EQ(peer.got.size(), 3u);
    EXPECT_EQ(peer.got[2].bytes, CloseMessage());
}

TEST_F(IpcTest, PortExhaustionAndOutOfRangePorts) {
    for (int i = 0; i < IPC_PORT_COUNT; ++i) EXPECT_EQ(ports->CreateServer(), i);
    EXPECT_EQ(ports->CreateServer(), -1);
    EXPECT_TRUE(Contains(NewLog(), "无可用频道，无法建立IPC服务器"));
    PeerWindow peer;
    std::size_t before = ReadAll(LogPath()).size();
    EXPECT_EQ(ports->Connect(peer.hwnd, 0), -1);
    EXPECT_TRUE(LogLinesSince(before).empty()) << "a full table refuses a connect without a line";

    std::uint8_t m[20] = {};
    for (int port : {-1, 10, -2147483647 - 1}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(ports->SendIpcData(port, m, 20), -1);
        EXPECT_TRUE(Contains(NewLog(), Fmt("企图向第[%ld]号IPC端口发消息SendIpcData，最大只能是[%ld]", port, 10)));
        EXPECT_EQ(ports->Close(port), -1);
        EXPECT_TRUE(Contains(NewLog(), Fmt("试图关闭第[%ld]号IPC端口，最大只能是[%ld]", port, 10)));
        EXPECT_EQ(ports->ResetServer(port), -1);
        EXPECT_TRUE(Contains(NewLog(), Fmt("试图重置第[%ld]号IPC端口，最大只能是[%ld]", port, 10)));
        EXPECT_EQ(base->Dispatch(port), -1);
    }
    // Closing frees a port for the next server; resetting keeps it in use.
    EXPECT_EQ(ports->ResetServer(4), 0);
    EXPECT_EQ(ports->CreateServer(), -1);
    EXPECT_EQ(ports->Close(4), 0);
    EXPECT_EQ(ports->ResetServer(4), -1);
    EXPECT_TRUE(Contains(NewLog(), Fmt("ResetServer时序号为[%ld]的IPC服务器并不在使用中", 4)));
    EXPECT_EQ(ports->CreateServer(), 4);

    XIpcBase* again = nullptr;
    IIpcModule* samePorts = nullptr;
    EXPECT_TRUE(CreateIpcModule(&again, &samePorts, nullptr));
    EXPECT_EQ(again, base) << "one module per process";
    EXPECT_EQ(samePorts, ports);
    EXPECT_FALSE(CreateIpcModule(&again, nullptr, nullptr));
}

TEST_F(IpcTest, ReceiveBuffersAreReusedAndOnlyTheDispatchedOneLeaves) {
    PeerWindow peer, other;
    int port = ServerWithPeer(peer.hwnd);
    sink.events.clear();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, i)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 2u);
    const IPC_Head_t* a = sink.events[0].head;
    const IPC_Head_t* b = sink.events[1].head;
    EXPECT_NE(a, b);
    // Back in the free list oldest first: the next two messages land in the same two buffers.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 10 + i)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 4u);
    std::vector<const IPC_Head_t*> reused{sink.events[2].head, sink.events[3].head};
    EXPECT_TRUE((reused == std::vector<const IPC_Head_t*>{a, b}) || (reused == std::vector<const IPC_Head_t*>{b, a}));

    // A sink that resets the port while a new peer connects at once (a nested WM_COPYDATA):
    // the new peer's connect must still be dispatched, not dropped in place of the old message.
    bool nested = false;
    sink.onEvent = [&](const SinkEvent& e) {
        if (e.kind != SinkEvent::Message || nested) return;
        nested = true;
        ports->ResetServer(port);
        auto connect = ConnectMessage(static_cast<std::uint8_t>(port));
        COPYDATASTRUCT cds{1, static_cast<DWORD>(connect.size()), connect.data()};
        SendMessageW(owner.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(other.hwnd), reinterpret_cast<LPARAM>(&cds));
    };
    sink.events.clear();
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 20)), 0);
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 21)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 2u) << "the second old message went with the reset";
    EXPECT_EQ(sink.events[0].kind, SinkEvent::Message);
    EXPECT_EQ(sink.events[1].kind, SinkEvent::Connect);
    EXPECT_EQ(Deliver(other.hwnd, Message(40, 8, 22)), 0) << "the new peer is bound";
}

TEST_F(IpcTest, AFloodFillsAPortToItsCapAndEveryAcceptedMessageIsDispatched) {
    // A peer sends faster than the owner dispatches (nothing is pumped while it sends).
    PeerWindow peer, other;
    const int port = ServerWithPeer(peer.hwnd);
    const int quiet = ServerWithPeer(other.hwnd);
    sink.events.clear();
    const int cap = IPC_MAX_QUEUED_PER_PORT;
    const int offered = 4 * cap;
    int accepted = 0;
    std::size_t before = ReadAll(LogPath()).size();
    for (int i = 0; i < offered; ++i) {
        if (Deliver(peer.hwnd, Message(IPC_MAX_MESSAGE, 8, i)) == 0) {
            EXPECT_EQ(i, accepted) << "the first messages are the ones taken";
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, cap);
    const std::string full = Fmt("第[%ld]号IPC端口待处理消息已达上限[%ld]，消息被丢弃", port, cap);
    const std::vector<std::string> lines = LogLinesSince(before);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(offered - cap)) << "one line per refusal";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), full), offered - cap) << full;
    // The cap is each port's own: a full port does not stop another peer.
    ASSERT_EQ(Deliver(other.hwnd, Message(40, 9, 1)), 0);

    // Each accepted message is dispatched once, in order, and nothing waits afterwards.
    PumpPending();
    ASSERT_EQ(sink.events.size(), static_cast<std::size_t>(cap + 1));
    std::set<const IPC_Head_t*> buffers;
    int next = 0;
    for (const SinkEvent& e : sink.events) {
        buffers.insert(e.head);
        if (e.port == quiet) continue;
        EXPECT_EQ(e.bytes, Message(IPC_MAX_MESSAGE, 8, next)) << next;
        ++next;
    }
    EXPECT_EQ(next, cap);
    EXPECT_EQ(base->Dispatch(port), -1);
    EXPECT_EQ(base->Dispatch(quiet), -1);
    // Memory: the receive buffers of the whole flood are the cap's worth (plus the other port's).
    EXPECT_LE(buffers.size(), static_cast<std::size_t>(cap + 1));

    // Drained, the port takes messages again.
    sink.events.clear();
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 99)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].bytes, Message(40, 8, 99));
}

// A peer that floods and then closes: its close still gets in past the cap (one slot beyond it),
// so the port is freed for the next peer once the owner catches up. Refused, the close would
// leave the port bound to a window that is gone, and no peer could connect to it again.
TEST_F(IpcTest, APeerClosingAFullPortIsHeard) {
    PeerWindow peer, next;
    const int port = ServerWithPeer(peer.hwnd);
    sink.events.clear();
    const int cap = IPC_MAX_QUEUED_PER_PORT;
    for (int i = 0; i < cap; ++i) ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, i)), 0) << i;
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, cap)), -1) << "the port is full";
    ASSERT_EQ(Deliver(peer.hwnd, CloseMessage()), 0) << "the close is not refused";
    EXPECT_EQ(Deliver(peer.hwnd, CloseMessage()), -1) << "one slot beyond the cap, no more";
    EXPECT_EQ(Deliver(peer.hwnd, Message(40, 8, cap + 1)), -1);

    PumpPending();
    ASSERT_EQ(sink.events.size(), static_cast<std::size_t>(cap + 1));
    EXPECT_EQ(sink.events[cap - 1].bytes, Message(40, 8, cap - 1));
    EXPECT_EQ(sink.events[cap].kind, SinkEvent::Close);
    EXPECT_EQ(sink.events[cap].port, port);
    ASSERT_EQ(Deliver(next.hwnd, ConnectMessage(static_cast<std::uint8_t>(port))), 0) << "the port waits again";
    PumpPending();
    ASSERT_EQ(sink.events.size(), static_cast<std::size_t>(cap + 2));
    EXPECT_EQ(sink.events[cap + 1].kind, SinkEvent::Connect);
}

// A peer that closes and connects again at once: both arrive before the owner dispatches the
// close (sent messages come before posted notifies). What came after the close is taken as if it
// had come after the close was handled, so the new connect binds the port again instead of being
// emptied out with the queue while the peer believes itself connected.
TEST_F(IpcTest, WhatAPeerSendsAfterItsCloseIsTakenAfterTheClose) {
    PeerWindow peer, stranger;
    const int port = ServerWithPeer(peer.hwnd);
    sink.events.clear();
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 1)), 0);
    ASSERT_EQ(Deliver(peer.hwnd, CloseMessage()), 0);
    ASSERT_EQ(Deliver(peer.hwnd, ConnectMessage(static_cast<std::uint8_t>(port))), 0);
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 2)), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(sink.events[0].bytes, Message(40, 8, 1));
    EXPECT_EQ(sink.events[1].kind, SinkEvent::Close);
    EXPECT_EQ(sink.events[2].kind, SinkEvent::Connect);
    EXPECT_EQ(sink.events[2].port, port);
    EXPECT_EQ(sink.events[3].bytes, Message(40, 8, 2));
    EXPECT_EQ(sink.events[3].port, port);
    EXPECT_EQ(Deliver(stranger.hwnd, ConnectMessage(static_cast<std::uint8_t>(port))), -1) << "bound again";

    // Without a new connect, what follows a close is refused as from a peer no port knows.
    sink.events.clear();
    ASSERT_EQ(Deliver(peer.hwnd, CloseMessage()), 0);
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 3)), 0);
    const std::size_t before = ReadAll(LogPath()).size();
    PumpPending();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].kind, SinkEvent::Close);
    EXPECT_EQ(LogLinesSince(before), std::vector<std::string>{"未连接的非法IPC消息"});
    ASSERT_EQ(Deliver(stranger.hwnd, ConnectMessage(static_cast<std::uint8_t>(port))), 0) << "the port waits";
}

TEST_F(IpcTest, AMessageWhoseNotifyCannotBePostedIsRefusedNotStranded) {
    PeerWindow peer, newcomer;
    const int port = ServerWithPeer(peer.hwnd);
    const int waiting = ports->CreateServer();
    sink.events.clear();
    HWND gone = CreateTestWindow(L"ZqIpcTestGone", DefWindowProcW, nullptr);
    DestroyWindow(gone);
    ports->SetOwner(gone);   // every notify now fails to post

    const std::string lost = Fmt("第[%ld]号IPC端口的通知消息无法投递到[窗口句柄%ld]，错误码[%ld]，消息被丢弃", port,
                                 reinterpret_cast<long>(gone), ERROR_INVALID_WINDOW_HANDLE);
    std::size_t before = ReadAll(LogPath()).size();
    EXPECT_EQ(Deliver(peer.hwnd, Message(40, 8, 1)), -1);
    EXPECT_EQ(LogLinesSince(before), std::vector<std::string>{lost});
    before = ReadAll(LogPath()).size();
    EXPECT_EQ(Deliver(newcomer.hwnd, ConnectMessage(static_cast<std::uint8_t>(waiting))), -1);
    EXPECT_EQ(LogLinesSince(before).size(), 1u);

    ports->SetOwner(owner.hwnd());
    PumpPending();
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(base->Dispatch(port), -1) << "the refused message is not left in the queue";
    // The next message is the next one dispatched, and the refused connect left its port waiting.
    ASSERT_EQ(Deliver(peer.hwnd, Message(40, 8, 2)), 0);
    ASSERT_EQ(Deliver(newcomer.hwnd, ConnectMessage(static_cast<std::uint8_t>(waiting))), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].bytes, Message(40, 8, 2));
    EXPECT_EQ(sink.events[1].kind, SinkEvent::Connect);
    EXPECT_EQ(sink.events[1].port, waiting);
}

TEST_F(IpcTest, ASinkThatResetsOrPumpsGetsEachMessageOnceInOrder) {
    PeerWindow peer, other;
    int port = ServerWithPeer(peer.hwnd);
    std::vector<std::vector<std::uint8_t>> sent{Message(40, 8, 1), Message(40, 8, 2), Message(40, 8, 3)};

    // A sink that resets the port while a new peer's connect comes in (a nested WM_COPYDATA)
    // still reads the message it was lent: the newcomer never lands in that buffer.
    std::vector<std::uint8_t> lentAfter;
    sink.onEvent = [&](const SinkEvent& e) {
        if (e.kind != SinkEvent::Message) return;
        ports->ResetServer(port);
        auto connect = ConnectMessage(static_cast<std::uint8_t>(port));
        COPYDATASTRUCT cds{1, static_cast<DWORD>(connect.size()), connect.data()};
        SendMessageW(owner.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(other.hwnd), reinterpret_cast<LPARAM>(&cds));
        const auto* p = reinterpret_cast<const std::uint8_t*>(e.head);
        lentAfter.assign(p, p + e.bytes.size());
    };
    sink.events.clear();
    ASSERT_EQ(Deliver(peer.hwnd, sent[0]), 0);
    PumpPending();
    EXPECT_EQ(lentAfter, sent[0]);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1].kind, SinkEvent::Connect);

    // A sink handler that runs a modal loop (a message box) pumps the owner's notifies while
    // it still holds the message it was lent.
    int depth = 0;
    sink.onEvent = [&](const SinkEvent&) {
        if (depth++ == 0) PumpPending();
        --depth;
    };
    sink.events.clear();
    for (auto& m : sent) ASSERT_EQ(Deliver(other.hwnd, m), 0);
    PumpPending();
    ASSERT_EQ(sink.events.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sink.events[i].bytes, sent[i]) << i;
    EXPECT_EQ(base->Dispatch(port), -1) << "nothing left behind";
}

TEST_F(IpcTest, DestroyWithAHungPeerReturnsWithinTheTimeOuts) {
    // A peer window on a thread that stops pumping: the send thread blocks in SendMessageW
    // and the close message cannot be delivered.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hung = nullptr;
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread peerThread([&] {
        auto peer = std::make_unique<PeerWindow>();
        hung = peer->hwnd;
        SetEvent(made);
        WaitForSingleObject(release, INFINITE);
        PumpPending();
        peer.reset();
    });
    WaitForSingleObject(made, INFINITE);
    int port = ServerWithPeer(hung);
    auto m = Message(64, 3, 3);
    ASSERT_EQ(ports->SendIpcData(port, m.data(), 64), 64);
    ASSERT_EQ(ports->SendIpcData(port, m.data(), 64), 64);
    Sleep(100);   // the send thread is inside SendMessageW now

    ULONGLONG start = GetTickCount64();
    DestroyIpcModule(&base);
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_EQ(base, nullptr);
    // Exit event 1000 ms + thread 2000 ms + the close message's 1000 ms, and some slack.
    EXPECT_LT(took, 6000u);

    SetEvent(release);
    peerThread.join();
    CloseHandle(release);
    CloseHandle(made);

    // A fresh module works again after a forced stop.
    ASSERT_TRUE(CreateIpcModule(&base, &ports, owner.hwnd()));
    owner.base = &base;
    EXPECT_EQ(base->Init(&sink), 0);
    EXPECT_EQ(ports->CreateServer(), 0);
}

TEST_F(IpcTest, InitRefusesANullSink) {
    EXPECT_EQ(base->Init(nullptr), -1);
    EXPECT_TRUE(Contains(NewLog(), "IPC模块初始化时，消息回调接口指针为空"));
    EXPECT_EQ(base->Init(&sink), 0) << "a second Init restarts the send thread";
    PeerWindow peer;
    int port = ServerWithPeer(peer.hwnd);
    auto m = Message(20, 1, 1);
    ASSERT_EQ(ports->SendIpcData(port, m.data(), 20), 20);
    EXPECT_TRUE(PumpUntil([&] { return peer.got.size() == 1; }));
}

TEST_F(IpcTest, TwoProcessesExchangeMessages) {
    int port = ports->CreateServer();
    std::wstring exe;
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        exe = self;
        exe = exe.substr(0, exe.rfind(L'\\')) + L"\\ipc_peer.exe";
    }
    std::wstring cmd = L"\"" + exe + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(owner.hwnd())) +
                       L" " + std::to_wstring(port);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_TRUE(PumpUntil([&] { return !sink.events.empty(); }, 20000)) << "no connect from the peer process";
    EXPECT_EQ(sink.events[0].kind, SinkEvent::Connect);

    std::vector<std::vector<std::uint8_t>> sent{Message(20, 9, 1), Message(300, 9, 2), Message(4096, 9, 3)};
    for (auto& m : sent) ASSERT_EQ(ports->SendIpcData(port, m.data(), static_cast<int>(m.size())),
                                   static_cast<int>(m.size()));
    ASSERT_TRUE(PumpUntil([&] { return sink.events.size() == 4; }, 10000)) << "echoes missing";
    for (int i = 0; i < 3; ++i) {
        auto want = sent[i];
        IPC_Head_t head;
        std::memcpy(&head, want.data(), sizeof head);
        head.wMainID += 100;   // the peer answers under main id + 100
        std::memcpy(want.data(), &head, sizeof head);
        EXPECT_EQ(sink.events[1 + i].bytes, want) << i;
    }
    EXPECT_EQ(ports->Close(port), 0);   // the peer quits on the close message
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
