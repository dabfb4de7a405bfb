// The socket service against a real TCP server on 127.0.0.1: events on the UI thread, ids,
// reassembly, deciphering, malformed input, sends from several threads, closes.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "logicbase/interfaces/INetMsgCallBack.h"
#include "platform/cliframe/SocketService.h"
#include "testing/peers/tcp/TcpTestServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One callback as the sink saw it. `ok` carries the result of a connect; message and close events
// store true there, so only connect events should be judged by it.
struct Event {
    enum Kind { kConnect, kMessage, kClose } kind;
    int socket;
    bool ok;
    Bytes message;
    DWORD thread;
};

// Keeps every callback in one list, in order of arrival, without a lock. The tests read the list
// from the thread that pumps messages, which is also where the callbacks are expected to run.
class RecordingSink final : public INetMsgCallBack {
public:
    int OnSocketConnect(int socket, bool ok) override {
        events.push_back({Event::kConnect, socket, ok, {}, GetCurrentThreadId()});
        return 0;
    }
    int OnSocketMessage(int socket, NetMessageHead* head, int) override {
        const auto* p = reinterpret_cast<const uint8_t*>(head);
        // The number of bytes copied comes from the head's own size field, which counts the head
        // as well, so a stored message can be compared with the bytes the server wrote.
        events.push_back({Event::kMessage, socket, true, Bytes(p, p + head->uMessageSize),
                          GetCurrentThreadId()});
        // The event is stored before the hook runs, so a hook that closes the socket or pumps
        // messages finds this message already counted.
        if (onMessage) onMessage(socket);
        return 0;
    }
    int OnSocketClose(int socket) override {
        events.push_back({Event::kClose, socket, true, {}, GetCurrentThreadId()});
        return 0;
    }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return nullptr; }

    // Counts by id, not by connection. Ids are handed out again after a close, so tests that
    // connect repeatedly clear `events` between rounds or expect the higher count.
    size_t Count(Event::Kind kind, int socket) const {
        size_t n = 0;
        for (const Event& e : events) n += (e.kind == kind && e.socket == socket);
        return n;
    }
    std::vector<Bytes> Messages(int socket) const {
        std::vector<Bytes> out;
        for (const Event& e : events) {
            if (e.kind == Event::kMessage && e.socket == socket) out.push_back(e.message);
        }
        return out;
    }

    std::vector<Event> events;
    // Hooks may capture a test's locals by reference, so one must be cleared before those locals
    // go out of scope while the sink is still in use.
    std::function<void(int)> onMessage;
};

// Byte i is seed + 5 * i modulo 256: seed 1 gives 1, 6, 11 and so on. Neighbouring bytes differ,
// so a lost or doubled byte shows up as a mismatch.
Bytes Body(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 5);
    return b;
}

// Joins messages for a single write, so that message borders do not coincide with the borders of
// writes.
Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The members' order matters: they are destroyed in reverse, so the service goes first, while the
// sink, the log lines and the server it works with still exist.
class SocketServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listening());
        ASSERT_TRUE(service.Create(GetModuleHandleW(nullptr), &sink,
                                   [this](const std::string& line) { logLines.push_back(line); }));
    }

    // Runs the UI thread's message loop until `done` holds or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        // The queue is emptied before `done` is asked, and `done` is asked before the clock, so a
        // condition met on the last pass still counts as success.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            // Wakes for new window messages, but after 10 ms at the latest: conditions set by
            // other threads, such as a finished reader, post no message to wake this one.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // For checks that something does NOT happen: a short, bounded settle.
    void PumpFor(int ms) { PumpUntil([] { return false; }, ms); }

    // A connected socket and the server's end of it.
    int ConnectPair(std::unique_ptr<CTcpTestConnection>& peer) {
        // The server can accept before anything is pumped, because the system completes the TCP
        // handshake by itself. Pumping is needed only for the connect report.
        const int id = service.Connect("127.0.0.1", server.Port());
        peer = server.Accept();
        EXPECT_TRUE(peer);
        // EXPECT is used because googletest's ASSERT macros need a function returning void. The
        // count must reach exactly 1, so `events` may not hold an earlier connect under the same
        // id.
        EXPECT_TRUE(PumpUntil([&] { return sink.Count(Event::kConnect, id) == 1; }));
        return id;
    }

    CTcpTestServer server;
    RecordingSink sink;
    std::vector<std::string> logLines;
    CSocketService service;
};

}  // namespace

TEST_F(SocketServiceTest, ConnectResultsArriveOnTheUiThreadUnderSpacedIds) {
    const int byText = service.Connect("127.0.0.1", server.Port());
    const int byAddress = service.ConnectAddress(htonl(INADDR_LOOPBACK), server.Port());
    // The first id is 1024 and the next is 32 higher, 1056.
    EXPECT_EQ(byText, 1024);
    EXPECT_EQ(byAddress, 1024 + 32);
    // The two calls run from left to right. The later checks on peerA and peerB rely on the
    // connections being accepted in the order in which they were made.
    auto peerA = server.Accept(), peerB = server.Accept();
    ASSERT_TRUE(peerA && peerB);
    EXPECT_TRUE(sink.events.empty()) << "results are reported later, never inside Connect";

    ASSERT_TRUE(PumpUntil([&] { return sink.events.size() == 2; }));
    for (const Event& e : sink.events) {
        EXPECT_EQ(e.kind, Event::kConnect);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.thread, GetCurrentThreadId());
    }

    // Close without a report frees the id at once; with a report, the report comes later.
    service.Close(byText, false);
    EXPECT_TRUE(peerA->WaitClosed());
    EXPECT_EQ(service.Send(byText, "x", 1), -1);
    // 1024 is free again while 1056 is still in use, so the next connect must get 1024.
    const int reused = service.Connect("127.0.0.1", server.Port());
    EXPECT_EQ(reused, byText);
    // The new connection shares its id with byText, so a close report for it would be counted at
    // the end of this test too. Its server end is therefore kept in peerC.
    auto peerC = server.Accept();
    service.Close(byAddress, true);
    EXPECT_EQ(sink.Count(Event::kClose, byAddress), 0u);
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kClose, byAddress) == 1; }));
    EXPECT_TRUE(peerB->WaitClosed());
    // Gives a wrong or doubled close report time to arrive before the final counts.
    PumpFor(100);
    EXPECT_EQ(sink.Count(Event::kClose, byText), 0u);
    EXPECT_EQ(sink.Count(Event::kClose, byAddress), 1u);
}

TEST_F(SocketServiceTest, RefusedConnectIsReportedOnlyAsFailedConnect) {
    const int id = service.Connect("127.0.0.1", CTcpTestServer::UnusedPort());
    // A refusal is learned only after the call, so Connect still hands out an ordinary id here.
    // This differs from an unusable address, which gives -1 at once.
    ASSERT_GE(id, 1024);
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kConnect, id) == 1; }));
    // Index 0 exists because the wait above saw one connect event.
    EXPECT_FALSE(sink.events[0].ok);
    PumpFor(150);
    EXPECT_EQ(sink.events.size(), 1u) << "no close follows a failed connect";
}

TEST_F(SocketServiceTest, UnusableAddressesAreRefusedAtOnce) {
    struct Case { const char* ip; int port; };
    // The service takes only a full dotted address: a host name, three parts or a trailing blank
    // will not do, though inet_addr would read "127.0.0" as an address. 70000 lies above 65535,
    // the highest TCP port.
    const Case cases[] = {{"localhost", 80}, {"127.0.0", 80}, {"", 80}, {nullptr, 80},
                          {"127.0.0.1 ", 80}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip ? c.ip : "(null)");
        EXPECT_EQ(service.Connect(c.ip, c.port), -1);
    }
    // A refused call must not produce a failed connect report later either; the return value is
    // the whole answer.
    PumpFor(50);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(SocketServiceTest, MessagesAreReassembledFromPiecesAndSplitFromOneWrite) {
    std::unique_ptr<CTcpTestConnection> peer;
    const int id = ConnectPair(peer);
    // With its 24-byte head this message has 186 bytes, written as 10, 100 and 76. The first cut
    // falls inside the head and the second inside the body; pumping in between lets the service
    // meet each piece separately.
    const Bytes split = MakePlainMessage(0xFFFF0002, 2, Body(162, 1));
    ASSERT_TRUE(peer->Write(split.data(), 10));
    PumpFor(30);
    ASSERT_TRUE(peer->Write(split.data() + 10, 100));
    PumpFor(30);
    ASSERT_TRUE(peer->Write(split.data() + 110, split.size() - 110));

    // These have 24, 3024 and 25 bytes and go out as one write of 3073 bytes, which must come
    // apart into three messages. The first is a head with no body.
    const Bytes a = MakePlainMessage(1, 1, {}), b = MakePlainMessage(113, 4, Body(3000, 7)),
                c = MakePlainMessage(300, 9, Body(1, 2));
    ASSERT_TRUE(peer->Write(Concat({a, b, c})));
    ASSERT_TRUE(PumpUntil([&] { return sink.Messages(id).size() == 4; }));
    EXPECT_EQ(sink.Messages(id), (std::vector<Bytes>{split, a, b, c}));
    for (const Event& e : sink.events) EXPECT_EQ(e.thread, GetCurrentThreadId());
}

TEST_F(SocketServiceTest, CipherFramesArriveDeciphered) {
    std::unique_ptr<CTcpTestConnection> peer;
    const int id = ConnectPair(peer);
    const std::string key = "packet-key-of-this-install";
    // The key is set after the connection exists and must still apply to the frames that arrive on
    // it.
    service.SetPacketKey(key.c_str());
    const Bytes headOnly = MakePlainMessage(1, 2, {});
    const Bytes longList = MakePlainMessage(0x1000030, 12, Body(40000, 3));
    const Bytes plain = MakePlainMessage(102, 1, Body(4, 1));
    // A plain message stands between two cipher frames in one write, so each unit has to be
    // recognised by itself and not by what came before it.
    ASSERT_TRUE(peer->Write(Concat({MakeCipherMessage(headOnly, key), plain,
                                    MakeCipherMessage(longList, key, 99)})));
    ASSERT_TRUE(PumpUntil([&] { return sink.Messages(id).size() == 3; }));
    EXPECT_EQ(sink.Messages(id), (std::vector<Bytes>{headOnly, plain, longList}));

    // All three messages above have been delivered by now, so none of those frames can be met with
    // the changed key.
    service.SetPacketKey(nullptr);   // an empty key text: the fixed key text alone
    ASSERT_TRUE(peer->Write(MakeCipherMessage(headOnly, "")));
    ASSERT_TRUE(PumpUntil([&] { return sink.Messages(id).size() == 4; }));
    EXPECT_EQ(sink.Messages(id).back(), headOnly);
}

TEST_F(SocketServiceTest, MalformedSizesCloseTheConnectionCleanly) {
    const std::string key = "secret-packet-key";
    service.SetPacketKey(key.c_str());
    // Works on a copy, so one message can serve several cases. The memcpy writes the machine's
    // byte order, which is little-endian on Windows.
    auto withLE32 = [](Bytes b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const Bytes good = MakePlainMessage(1, 1, {});
    const Bytes body40 = MakePlainMessage(9, 9, Body(40, 1));
    const Bytes frame = MakeCipherMessage(body40, key);
    Bytes tooLargeInside = Body(40, 3);
    // The claimed 41 passes the lower limit of 24 for a message, so only a comparison with the 40
    // bytes of its frame can find it wrong.
    std::memcpy(tooLargeInside.data(), "\x29\0\0\0", 4);   // 41 bytes claimed in a 40-byte frame
    struct Case { const char* what; Bytes bad; };
    // A plain message has its size at offset 0, a cipher frame its length at offset 4. 23 is one
    // less than a bare head, and the cap plus 1 is the smallest plain size above the limit.
    const Case cases[] = {
        {"plain size 23", withLE32(body40, 0, 23)},
        {"plain size above the cap", withLE32(body40, 0, CPacketStream::kMaxMessageSize + 1)},
        {"cipher length 0", withLE32(frame, 4, 0)},
        {"cipher length 12", withLE32(frame, 4, 12)},
        {"cipher length above the cap", withLE32(frame, 4, CPacketStream::kMaxMessageSize + 8)},
        {"deciphered size beyond its frame", MakeCipherMessage(tooLargeInside, key)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTcpTestConnection> peer;
        const int id = ConnectPair(peer);
        // The good message in front must still be delivered. The one behind must not, because
        // after a wrong size the start of the next message is unknown.
        ASSERT_TRUE(peer->Write(Concat({good, c.bad, good})));
        ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kClose, id) == 1; }));
        EXPECT_EQ(sink.Messages(id), std::vector<Bytes>{good});
        EXPECT_TRUE(peer->WaitClosed()) << "the server sees the connection end";
        EXPECT_EQ(service.Send(id, good.data(), int(good.size())), -1);
        PumpFor(30);
        EXPECT_EQ(sink.Count(Event::kClose, id), 1u);
        // Must be an ASSERT, as the lines below read the first log entry.
        ASSERT_EQ(logLines.size(), 1u) << "one line says why the socket was closed";
        EXPECT_NE(logLines[0].find("socket " + std::to_string(id) + " closed"), std::string::npos);
        EXPECT_EQ(logLines[0].find(key), std::string::npos) << "the key text is never logged";
        // The next case may get the same id. Old events would then spoil its counts, and an old
        // log line would break the check for a single line.
        sink.events.clear();
        logLines.clear();
    }
}

TEST_F(SocketServiceTest, SendsFromFourThreadsArriveWhole) {
    CTcpTestServer narrow(4096);   // a small receive window: the pipe fills early
    service.SetSendQueueLimit(64 * 1024);
    // ConnectPair uses the fixture's own server, so the steps are written out for this one.
    const int id = service.Connect("127.0.0.1", narrow.Port());
    auto peer = narrow.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kConnect, id) == 1; }));
    constexpr int kThreads = 4, kPerThread = 40;

    // Message (thread t, number n): head with main id t and assistant id n, then a body of up to
    // 44 KB: about 3.5 MB in all against a 64 KB queue, so senders must wait for room, and
    // their messages must still arrive whole and in each sender's order.
    auto makeMessage = [](int t, int n) {
        // For t = 1 and n = 1: 7919 + 104729 = 112648, modulo 44000 that is 24648, so the body has
        // 24748 bytes. The largest possible body is 44099 bytes, so any single message is smaller
        // than the queue limit.
        const size_t size = size_t(100 + (n * 7919 + t * 104729) % 44000);
        // With n below 40 the seeds run from 0 to 159 without repeating, so bytes mixed in from
        // another message do not match.
        return MakePlainMessage(uint32_t(t), uint32_t(n), Body(size, uint8_t(t * 40 + n)));
    };
    std::atomic<int> failedSends{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        senders.emplace_back([&, t] {
            for (int n = 0; n < kPerThread; ++n) {
                const Bytes m = makeMessage(t, n);
                if (service.Send(id, m.data(), int(m.size())) != int(m.size())) ++failedSends;
            }
        });
    }
    std::atomic<bool> readerDone{false};
    std::string readerError;
    std::thread reader([&] {
        // next[t] is the number expected next from sender t. Messages of different senders may
        // interleave freely, but each sender's own must come in sequence.
        int next[kThreads] = {};
        for (int i = 0; i < kThreads * kPerThread && readerError.empty(); ++i) {
            Bytes m;
            if (!peer->ReadMessage(m, "", nullptr, 10000)) {
                readerError = "read failed after " + std::to_string(i) + " messages";
                break;
            }
            // The head is read as six 32-bit values: the size, then the main id, then the
            // assistant id.
            uint32_t head[6];
            std::memcpy(head, m.data(), sizeof head);
            const uint32_t t = head[1], n = head[2];
            // The range test on t comes first, since t is used as an index right after it.
            if (t >= kThreads || int(n) != next[t] || m != makeMessage(int(t), int(n))) {
                readerError = "message " + std::to_string(i) + " is not whole or out of order";
            }
            if (t < kThreads) ++next[t];
        }
        readerDone = true;
    });
    // The queue drains only while this thread pumps, so joining the senders first could wait
    // forever. EXPECT lets the test go on to the joins; leaving with a running std::thread object
    // would end the program.
    EXPECT_TRUE(PumpUntil([&] { return readerDone.load(); }, 60000));
    for (auto& s : senders) s.join();
    reader.join();
    EXPECT_EQ(failedSends.load(), 0);
    EXPECT_EQ(readerError, "");
}

TEST_F(SocketServiceTest, UiThreadSendOnAFullQueueIsRefusedWhole) {
    CTcpTestServer narrow(4096);
    // Each message has 8024 bytes: two make 16048 and stay under the limit of 16384, three make
    // 24072 and do not.
    service.SetSendQueueLimit(16 * 1024);
    const int id = service.Connect("127.0.0.1", narrow.Port());
    auto peer = narrow.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kConnect, id) == 1; }));

    // Nothing is pumped while sending, so nothing leaves the queue once the kernel is full: the
    // UI thread must be told so at once instead of waiting for itself.
    int accepted = 0;
    // The break skips the increment, so `accepted` is the number of messages taken and also the
    // number of the refused one. The upper bound keeps the loop finite if no send is refused.
    for (; accepted < 100000; ++accepted) {
        const Bytes m = MakePlainMessage(1, uint32_t(accepted), Body(8000, uint8_t(accepted)));
        if (service.Send(id, m.data(), int(m.size())) == -1) break;
    }
    ASSERT_LT(accepted, 100000);

    std::atomic<bool> readerDone{false};
    std::string readerError;
    // Reading happens on a second thread because this one has to pump to move the queued messages
    // out.
    std::thread reader([&] {
        for (int i = 0; i < accepted && readerError.empty(); ++i) {
            Bytes m;
            if (!peer->ReadMessage(m, "", nullptr, 10000) ||
                m != MakePlainMessage(1, uint32_t(i), Body(8000, uint8_t(i)))) {
                readerError = "message " + std::to_string(i) + " is not whole";
            }
        }
        Bytes extra;
        // Here a successful read is the failure: even one byte beyond the accepted messages would
        // mean the refused one was queued in part.
        if (readerError.empty() && peer->Read(1, extra, 200)) readerError = "bytes of the refused message arrived";
        readerDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return readerDone.load(); }, 30000));
    reader.join();
    EXPECT_EQ(readerError, "");
}

TEST_F(SocketServiceTest, RemoteCloseIsReportedOnceAfterTheLastMessage) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        std::unique_ptr<CTcpTestConnection> peer;
        const int id = ConnectPair(peer);
        const Bytes last = MakePlainMessage(7, 7, Body(20, 1));
        ASSERT_TRUE(peer->Write(last));
        // A TCP reset can discard data that was received but not yet read, so the message must be
        // delivered before it. An orderly close comes behind the data and needs no such wait.
        if (reset) PumpUntil([&] { return sink.Messages(id).size() == 1; });
        peer->Close(reset);
        ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kClose, id) == 1; }));
        EXPECT_EQ(sink.Messages(id), std::vector<Bytes>{last});
        service.Close(id, true);   // already gone: nothing more to report
        PumpFor(100);
        EXPECT_EQ(sink.Count(Event::kClose, id), 1u);
        // The second round may get the same id, and the old events would be counted again.
        sink.events.clear();
    }
}

TEST_F(SocketServiceTest, HandlerClosingItsSocketStopsFurtherDelivery) {
    std::unique_ptr<CTcpTestConnection> peer;
    const int id = ConnectPair(peer);
    // The close happens inside the first message's callback, when the other two may already have
    // been received with it.
    sink.onMessage = [&](int socket) { service.Close(socket, false); };
    const Bytes m = MakePlainMessage(5, 5, {});
    ASSERT_TRUE(peer->Write(Concat({m, m, m})));
    ASSERT_TRUE(PumpUntil([&] { return !sink.Messages(id).empty(); }));
    EXPECT_TRUE(peer->WaitClosed());
    PumpFor(100);
    EXPECT_EQ(sink.Messages(id).size(), 1u);
    // The handler closed without asking for a report, so none may come.
    EXPECT_EQ(sink.Count(Event::kClose, id), 0u);
}

TEST_F(SocketServiceTest, SendFailureOfAClosedSocketNeverReachesTheSocketThatTakesItsId) {
    // A send meets a reset connection; before its failure is handled the module closes that
    // socket itself and connects again, which hands out the same id. The late failure belongs to
    // the old connection and must leave the new one alone.
    std::unique_ptr<CTcpTestConnection> peer;
    const int id = ConnectPair(peer);
    peer->Close(true);
    Sleep(200);   // the reset arrives; nothing is pumped, so the service has not seen it yet
    const Bytes m = MakePlainMessage(3, 3, Body(10, 1));
    int result = 0;
    // The first sends may still be accepted, so up to 50 are tried, 20 ms apart, without pumping;
    // the failure stays unhandled until after the reconnect.
    for (int i = 0; i < 50 && result != -1; ++i) {
        result = service.Send(id, m.data(), int(m.size()));
        if (result != -1) Sleep(20);
    }
    ASSERT_EQ(result, -1) << "a send on a reset connection fails";
    service.Close(id, false);
    const int again = service.Connect("127.0.0.1", server.Port());
    // Without the same id the late failure could not hit the new connection, and the test would
    // prove nothing.
    ASSERT_EQ(again, id);
    auto newPeer = server.Accept();
    ASSERT_TRUE(newPeer);
    // One connect report belongs to the old connection and one to the new.
    ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kConnect, id) == 2; }))
        << "close reports: " << sink.Count(Event::kClose, id);
    PumpFor(150);
    EXPECT_EQ(sink.events.back().kind, Event::kConnect);
    EXPECT_TRUE(sink.events.back().ok);
    EXPECT_EQ(sink.Count(Event::kClose, id), 0u);
    ASSERT_EQ(service.Send(id, m.data(), int(m.size())), int(m.size()));
    Bytes got;
    ASSERT_TRUE(newPeer->ReadMessage(got));
    EXPECT_EQ(got, m);
}

TEST_F(SocketServiceTest, AFloodDuringANestedLoopIsHeldBackAndArrivesWholeAfterIt) {
    // A handler runs a nested loop (a message box) on its first message while the server writes
    // far more than the service may hold: the service stops reading, TCP holds the writer back,
    // and everything arrives in order once the handler returns.
    const size_t bound = CPacketStream::kMaxUnitSize + CSocketService::kReceiveChunk;
    const std::string key = "flood-key";
    service.SetPacketKey(key.c_str());
    struct Case {
        const char* what;
        size_t messageSize;   // head included
        bool cipher;
        bool closeAtEnd;      // a flood the kernel can hold, then the server's close
    } cases[] = {
        {"plain messages of 48 KB", 48 * 1024 + 7, false, false},
        {"cipher frames of the largest length", CPacketStream::kMaxMessageSize, true, false},
        {"a flood ending in the server's close", 48 * 1024 + 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTcpTestConnection> peer;
        const int id = ConnectPair(peer);
        // Well beyond what the kernel buffers, or (closing) just beyond what the service holds.
        const size_t flood = c.closeAtEnd ? bound + (2u << 20) : 2 * bound + (16u << 20);
        // The added message makes up for the division rounding down, so the total is more than
        // `flood`.
        const int count = int(flood / c.messageSize) + 1;
        // Message n can be built again at any time, so the expected data need not be stored. The
        // seed repeats after 256 messages, but the number in the head still tells them apart.
        auto plain = [&](int n) { return MakePlainMessage(77, uint32_t(n), Body(c.messageSize - 24, uint8_t(n))); };

        std::atomic<int> written{0};
        std::atomic<bool> writeFailed{false}, writerDone{false};
        // The writes block once TCP is full, so they need a thread other than the one that pumps.
        std::thread writer([&] {
            for (int n = 0; n < count && !writeFailed; ++n) {
                const Bytes m = c.cipher ? MakeCipherMessage(plain(n), key, 5000 + n) : plain(n);
                if (peer->Write(m)) ++written;
                else writeFailed = true;
            }
            if (c.closeAtEnd) peer->Close();
            writerDone = true;
        });

        size_t mostHeld = 0;
        // -1 means that the nested loop has not ended yet. Once it is set, the hook returns at
        // once for later messages.
        int writtenWhenNestedEnded = -1;
        sink.onMessage = [&](int socket) {
            if (writtenWhenNestedEnded >= 0 || socket != id) return;
            // Pumps until the writer has made no progress for half a second (or has finished).
            int last = -1;
            auto lastChange = std::chrono::steady_clock::now();
            const auto end = lastChange + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end &&
                   std::chrono::steady_clock::now() - lastChange < std::chrono::milliseconds(500)) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                mostHeld = std::max(mostHeld, service.HeldBytes(id));
                // -2 differs from every count, so the writer's finish registers as one last change
                // and the loop ends half a second after it.
                const int now = writerDone ? -2 : written.load();
                if (now != last) {
                    last = now;
                    lastChange = std::chrono::steady_clock::now();
                }
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
            mostHeld = std::max(mostHeld, service.HeldBytes(id));
            writtenWhenNestedEnded = written;
        };
        const bool all = PumpUntil([&] { return sink.Messages(id).size() == size_t(count); }, 120000);
        // The join comes before the ASSERT below, which may leave the test. The hook is cleared
        // next because it refers to locals of this round.
        writer.join();
        sink.onMessage = nullptr;
        EXPECT_FALSE(writeFailed);
        EXPECT_LE(mostHeld, bound) << "held while the handler ran its loop";
        // In the closing case the system's buffers may take the whole flood, so the writer may
        // well have finished.
        if (!c.closeAtEnd) {
            EXPECT_LT(writtenWhenNestedEnded, count) << "the writer was held back";
        }
        // Stops here if messages are missing, because the comparison below indexes all of them.
        ASSERT_TRUE(all) << sink.Messages(id).size() << " of " << count;
        const std::vector<Bytes> got = sink.Messages(id);
        int wrong = 0;
        for (int n = 0; n < count; ++n) wrong += got[size_t(n)] != plain(n);
        EXPECT_EQ(wrong, 0) << "messages changed or out of order";
        if (c.closeAtEnd) {
            ASSERT_TRUE(PumpUntil([&] { return sink.Count(Event::kClose, id) == 1; }));
            EXPECT_EQ(sink.events.back().kind, Event::kClose) << "the close comes after the last message";
        } else {
            PumpFor(50);
            EXPECT_EQ(sink.Count(Event::kClose, id), 0u);
            service.Close(id, false);
        }
        sink.events.clear();
    }
}
