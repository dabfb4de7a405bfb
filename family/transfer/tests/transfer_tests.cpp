// The picture transfers between clients signed in to the stand-in family server over real
// loopback sockets: the sender is the real main module's family socket, the receivers use the
// socket service and the chat window's receive rule. Files are real files of the test folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "family/transfer/tests/TransferRig.h"
#include "testing/peers/family/FamilyPeer.h"

using namespace xfer;

namespace {

constexpr uint32_t kA = 1, kB = 2, kC = 3, kOffline = 4, kFamily = 1;

std::string PacketKey() {
    char key[260] = {};
    GetPrivateProfileStringA("Data", "enSeri", "", key, sizeof key, (ExeFolder() + "\\config\\ProDataInfo.ini").c_str());
    return key;
}

std::wstring Folder(const std::string& name) { return Wide(ExeFolder() + "\\" + name); }

// Family 1 holds users 1 (its master) to 4; 1 sends, 2 and 3 receive, 4 never signs in.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryW(Folder("Log").c_str(), nullptr);
        CreateDirectoryW(Folder("src").c_str(), nullptr);
        peer.SetKeyText(PacketKey());
        port = peer.Start();
        ASSERT_GT(port, 0);
        sender = std::make_unique<Sender>();
        ASSERT_TRUE(sender->SignIn(port, kA));
        b = std::make_unique<Receiver>(kB, FreshAppDir(Folder("clientB")));
        c = std::make_unique<Receiver>(kC, FreshAppDir(Folder("clientC")));
        ASSERT_TRUE(b->SignIn(port));
        ASSERT_TRUE(c->SignIn(port));
    }
    void TearDown() override {
        manager.reset();
        b.reset();
        c.reset();
        sender.reset();
        peer.Stop();
    }
    zqSendFileManager& Manager(DWORD pauseMs = 0) {
        SendFileSettings s;
        s.pauseMs = pauseMs;
        manager = std::make_unique<zqSendFileManager>(sender->main.get(), &sender->manager, &reports, s);
        return *manager;
    }
    std::wstring Source(const std::string& name, const Bytes& content) {
        const std::wstring path = Folder("src") + L"\\" + Wide(name);
        EXPECT_TRUE(WriteFileBytes(path, content));
        return path;
    }
    // The sizes of the chunks the server received from the sender.
    std::vector<std::string> ChunkSizes() {
        std::vector<std::string> out;
        for (const std::string& l : peer.LogLines()) {
            const size_t at = l.find(" sub=24 size=");
            if (at != std::string::npos) out.push_back(l.substr(at + 13, l.find(' ', at + 13) - at - 13));
        }
        return out;
    }

    FamilyPeer peer{FamilySeed::Generate(1, 4)};
    int port = 0;
    std::unique_ptr<Sender> sender;
    std::unique_ptr<Receiver> b, c;
    SendReports reports;
    std::unique_ptr<zqSendFileManager> manager;
};

TEST_F(Transfers, ChunkSizesProgressAndArrivalByteForByte) {
    struct Case {
        size_t size;
        std::vector<std::string> wire;
        std::vector<int> progress;
    } cases[] = {
        {4000, {"1844", "1844", "447"}, {1820, 3640, 4063}},
        {3598, {"1844", "1844"}, {1820, 3640}},
        {0, {"45"}, {21}},   // one empty chunk flagged last, or receivers would wait for ever
    };
    zqSendFileManager& m = Manager(20);
    int64_t id = 1700002000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        const Bytes content = Pattern(k.size, uint32_t(k.size));
        const size_t before = ChunkSizes().size();
        const int bBefore = b->Last(), cBefore = c->Last();
        ++id;
        ASSERT_TRUE(m.StartSend(Record(Source("p" + std::to_string(k.size) + ".jpg", content), id, kFamily, 1)));
        ASSERT_TRUE(PumpUntil([&] { return b->Last() > bBefore && c->Last() > cBefore && reports.Ended(uint32_t(id)); }));
        std::vector<std::string> sizes = ChunkSizes();
        sizes.erase(sizes.begin(), sizes.begin() + std::ptrdiff_t(before));
        EXPECT_EQ(sizes, k.wire);
        const std::vector<SendReports::Report> r = reports.Of(uint32_t(id));
        ASSERT_EQ(r.size(), k.progress.size() + 1);
        for (size_t i = 0; i < k.progress.size(); ++i) {
            EXPECT_EQ(r[i].bytes, k.progress[i]);
            EXPECT_EQ(r[i].finished, 0);
            EXPECT_EQ(r[i].target, int(kFamily));
        }
        EXPECT_EQ(r.back().bytes, k.progress.back());
        EXPECT_EQ(r.back().finished, 1);
        // Each receiver: one report per chunk, only the last flagged, and the file whole.
        for (Receiver* rx : {b.get(), c.get()}) {
            const SRecvFileReport& last = rx->reports.back();
            EXPECT_EQ(rx->Last(), (rx == b.get() ? bBefore : cBefore) + 1);
            EXPECT_EQ(last.nChatId, 0);
            EXPECT_EQ(last.uSenderId, kA);
            EXPECT_EQ(last.uIdLow, uint32_t(id));
            EXPECT_EQ(last.nBytesWritten, int(k.size));
            Bytes got;
            ASSERT_TRUE(ReadFileBytes(last.strPath, got));
            EXPECT_TRUE(got == content);
            EXPECT_FALSE(Exists(last.strPath + L".part"));
            EXPECT_NE(last.strPath.find(L"ZqImGrablet\\Family\\ZqIM_" + std::to_wstring(id) + L".jpg"),
                      std::wstring::npos);
        }
    }
    EXPECT_TRUE(PumpUntil([&] { return m.TaskCount() == 0; }));
}

TEST_F(Transfers, PrivateChunksReachOnlyTheirReceiver) {
    zqSendFileManager& m = Manager();
    const Bytes content = Pattern(5000, 7);
    ASSERT_TRUE(m.StartSend(Record(Source("private.jpg", content), 1700003000, int(kB), 0)));
    ASSERT_TRUE(PumpUntil([&] { return b->Last() == 1; }));
    PumpFor(200);
    EXPECT_EQ(b->reports.back().nChatId, int(kA));   // a private chat is the sender's
    Bytes got;
    ASSERT_TRUE(ReadFileBytes(b->reports.back().strPath, got));
    EXPECT_TRUE(got == content);
    EXPECT_EQ(c->chunks, 0);
    EXPECT_TRUE(c->reports.empty());
}

TEST_F(Transfers, OfflineReceiverGetsNotifyAndCancelStopsOnlyItsTasks) {
    zqSendFileManager& m = Manager(20);
    // The chat window's answer to NOTIFY kind 3.
    sender->onNotify = [&](uint32_t user) { m.CancelSendsTo(int(user)); };
    const Bytes big = Pattern(40000, 3);   // 23 chunks, some 460 ms with the pause
    ASSERT_TRUE(m.StartSend(Record(Source("off1.jpg", big), 1700004001, int(kOffline), 0)));
    ASSERT_TRUE(m.StartSend(Record(Source("off2.jpg", big), 1700004002, int(kOffline), 0)));
    ASSERT_TRUE(m.StartSend(Record(Source("on.jpg", big), 1700004003, int(kB), 0)));
    ASSERT_TRUE(PumpUntil([&] { return reports.Ended(1700004001) && reports.Ended(1700004002) &&
                                       reports.Ended(1700004003); }));
    ASSERT_FALSE(sender->notified.empty());
    EXPECT_EQ(sender->notified.front(), kOffline);
    for (uint32_t id : {1700004001u, 1700004002u}) {
        const std::vector<SendReports::Report> r = reports.Of(id);
        EXPECT_EQ(r.back().finished, 2) << id;
        EXPECT_EQ(r.back().bytes, 0);
        EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const SendReports::Report& x) { return x.finished == 2; }), 1);
        EXPECT_LT(r.size(), 23u) << "stopped before the end";
    }
    EXPECT_EQ(reports.Of(1700004003).back().finished, 1);
    ASSERT_TRUE(PumpUntil([&] { return b->Last() == 1; }));
    PumpFor(100);
    // Nothing is reported about a cancelled task afterwards.
    EXPECT_EQ(reports.Of(1700004001).back().finished, 2);
    EXPECT_TRUE(PumpUntil([&] { m.JoinEndedWorkers(); return m.WorkerCount() == 0; }));
}

TEST_F(Transfers, SenderDroppedAfterKChunksLeavesTheEmptyFileOnceTheReceiverCloses) {
    ASSERT_TRUE(peer.Command("file drop-after 2"));
    zqSendFileManager& m = Manager(20);
    ASSERT_TRUE(m.StartSend(Record(Source("drop.jpg", Pattern(10000, 5)), 1700005000, kFamily, 1)));
    ASSERT_TRUE(PumpUntil([&] { return reports.Ended(1700005000); }));
    EXPECT_EQ(reports.Of(1700005000).back().finished, 2);   // the send failed on the closed socket
    ASSERT_TRUE(PumpUntil([&] { return b->reports.size() == 2; }));
    const std::wstring final = b->reports.back().strPath;
    EXPECT_TRUE(Exists(final + L".part"));
    ASSERT_TRUE(peer.Command("close"));
    ASSERT_TRUE(PumpUntil([&] { return b->closed; }));
    EXPECT_FALSE(Exists(final + L".part"));
    Bytes got;
    ASSERT_TRUE(ReadFileBytes(final, got));
    EXPECT_TRUE(got.empty());   // the loading picture stays
    EXPECT_EQ(b->files->UnfinishedCount(), 0u);
}

TEST_F(Transfers, ReconnectDuringASendEndsTheTask) {
    zqSendFileManager& m = Manager(20);
    ASSERT_TRUE(m.StartSend(Record(Source("recon.jpg", Pattern(60000, 9)), 1700006000, kFamily, 1)));
    ASSERT_TRUE(PumpUntil([&] { return b->reports.size() >= 2; }));
    const int closesBefore = sender->closes;
    ASSERT_TRUE(peer.Command("close"));
    ASSERT_TRUE(PumpUntil([&] { return sender->closes > closesBefore; }));
    PumpFor(100);
    ASSERT_TRUE(sender->SignIn(port, kA));
    ASSERT_TRUE(PumpUntil([&] { return reports.Ended(1700006000); }));
    EXPECT_EQ(reports.Of(1700006000).back().finished, 2);
    // No chunk of the picture went out over the new connection.
    const std::vector<std::string> log = peer.LogLines();
    size_t logins = 0, relayedAfter = 0;
    for (const std::string& l : log) {
        if (l.find("LOGIN user=1") != std::string::npos) ++logins;
        if (l.find("relay chunk") != std::string::npos && logins >= 2) ++relayedAfter;
    }
    EXPECT_EQ(logins, 2u);
    EXPECT_EQ(relayedAfter, 0u);
}

TEST_F(Transfers, StressSendsCancelsAndDestructionAtRandomPoints) {
    std::mt19937 random(17);
    std::vector<std::wstring> files;
    for (int i = 0; i < 20; ++i) files.push_back(Source("s" + std::to_string(i) + ".jpg", Pattern(3000 + 2000 * i, i)));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        {
            zqSendFileManager& m = Manager(round % 2 ? 0 : 5);
            for (int i = 0; i < 20; ++i) {
                const int target = i % 3 == 0 ? int(kFamily) : i % 3 == 1 ? int(kB) : int(kOffline);
                EXPECT_TRUE(m.StartSend(Record(files[size_t(i)], 1700007000 + round * 100 + i, target, i % 3 == 0)));
                if (random() % 4 == 0) PumpFor(random() % 15);
                if (random() % 5 == 0) m.CancelSendsTo(random() % 2 ? int(kB) : int(kOffline));
            }
            PumpFor(random() % 60);
            m.CancelSendsTo(int(kB));
            PumpFor(random() % 30);
        }
        manager.reset();   // destruction with workers still running
        for (const std::wstring& f : files) {
            // Every worker has let go of its file.
            const std::wstring moved = f + L".moved";
            EXPECT_TRUE(MoveFileW(f.c_str(), moved.c_str()));
            EXPECT_TRUE(MoveFileW(moved.c_str(), f.c_str()));
        }
        // At most one end report per picture, and none before its progress.
        std::lock_guard<std::mutex> g(reports.lock);
        std::map<uint32_t, int> ends;
        for (const SendReports::Report& r : reports.reports) {
            if (r.finished) EXPECT_EQ(++ends[r.idLow], 1) << r.idLow;
            else EXPECT_EQ(ends[r.idLow], 0) << r.idLow;
        }
    }
    for (const std::wstring& f : files) EXPECT_TRUE(DeleteFileW(f.c_str()));
}

TEST_F(Transfers, StartRefusesWhatItCannotSend) {
    zqSendFileManager& m = Manager();
    EXPECT_FALSE(m.StartSend(Record(Folder("src") + L"\\missing.jpg", 1, kFamily, 1)));
    EXPECT_FALSE(m.StartSend(Record(Folder("src"), 2, kFamily, 1)));     // a folder
    EXPECT_FALSE(m.StartSend(Record(L"NUL", 3, kFamily, 1)));            // a device
    EXPECT_FALSE(m.StartSend(Record(L"\\\\.\\pipe\\nothing", 4, kFamily, 1)));
    SendFileSettings small;
    small.maxFileBytes = 4000;
    zqSendFileManager capped(sender->main.get(), &sender->manager, &reports, small);
    EXPECT_FALSE(capped.StartSend(Record(Source("big.jpg", Pattern(4001, 1)), 5, kFamily, 1)));
    EXPECT_TRUE(capped.StartSend(Record(Source("fits.jpg", Pattern(4000, 1)), 6, kFamily, 1)));
    EXPECT_EQ(m.TaskCount(), 0u);
    // The counter PrepareOutgoingText takes: 2000 first, then one more each time.
    EXPECT_EQ(m.Take(), 2000);
    EXPECT_EQ(m.Take(), 2001);
    EXPECT_TRUE(PumpUntil([&] { return reports.Ended(6); }));
}

}  // namespace

namespace {

// Chunks as a client writes them: head, then the chunk body.
Bytes ChunkMessage(uint32_t sender, uint32_t to, uint8_t kind, uint64_t id, uint8_t last, const Bytes& data,
                   uint8_t continuation = 0) {
    return MakeFamilyMessage(FAMILY_SUB_FILE,
                             BuildFileChunkBody(sender, to, kind, id, continuation, last, data.data(), data.size()));
}

// Faults of the server: every chunk that reaches a client broken is dropped there, and no file
// appears; chunks the server itself refuses are logged and go nowhere.
TEST_F(Transfers, BrokenChunksFromTheServerAreDropped) {
    struct Case {
        const char* command;
        const char* peerLog;
    } cases[] = {
        {"file mangle size", nullptr},      // size other than 45 + n
        {"file mangle n-over", nullptr},    // n above the bytes carried
        {"file mangle n-big", nullptr},     // n = 1,800 with 1,800 bytes: the size agrees
        {"file off", "is not its user"},    // C claims to be A
    };
    uint64_t id = 1700008000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        ASSERT_TRUE(peer.Command(k.command));
        const int chunksBefore = b->chunks;
        const uint32_t claimed = k.peerLog ? kA : kC;
        ASSERT_TRUE(c->SendRaw(ChunkMessage(claimed, kFamily, 1, ++id, 1, Pattern(100, 1))));
        if (k.peerLog) {
            EXPECT_TRUE(peer.WaitForLog(k.peerLog));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return b->chunks > chunksBefore; }));
        }
        PumpFor(50);
        EXPECT_TRUE(b->reports.empty());
        EXPECT_FALSE(Exists(b->files->Folder() + L"ZqIM_" + std::to_wstring(id) + L".jpg"));
    }
    // A client's chunk whose size is not 45 + n is refused by the server.
    Bytes bad = ChunkMessage(kC, kFamily, 1, ++id, 1, Pattern(10, 1));
    bad.push_back(0);
    const uint32_t size = uint32_t(bad.size());
    std::memcpy(bad.data(), &size, 4);
    ASSERT_TRUE(c->SendRaw(bad));
    EXPECT_TRUE(peer.WaitForLog("is not 45 + 10"));
    // A continuation of a picture nobody started.
    const int before = b->chunks;
    ASSERT_TRUE(peer.Command("file unknown"));
    ASSERT_TRUE(PumpUntil([&] { return b->chunks > before; }));
    EXPECT_TRUE(b->reports.empty());
    EXPECT_EQ(b->files->UnfinishedCount(), 0u);
}

TEST_F(Transfers, RepeatedAndHeldChunks) {
    // A repeated last chunk is a chunk after the last: dropped, one last report.
    ASSERT_TRUE(peer.Command("file repeat last"));
    const Bytes two = Pattern(1799 + 50, 4);
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 11, 0, Bytes(two.begin(), two.begin() + 1799))));
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 11, 1, Bytes(two.begin() + 1799, two.end()))));
    ASSERT_TRUE(PumpUntil([&] { return b->chunks == 3; }));
    EXPECT_EQ(b->Last(), 1);
    Bytes got;
    ASSERT_TRUE(ReadFileBytes(b->reports.back().strPath, got));
    EXPECT_TRUE(got == two);
    // A repeated middle chunk cannot be told from the next one: the wire has no offsets, so the
    // file comes out one chunk longer. Known, and why the server must not repeat.
    ASSERT_TRUE(peer.Command("file repeat 1"));
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 12, 0, Pattern(1799, 5))));
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 12, 1, Pattern(5, 6))));
    ASSERT_TRUE(PumpUntil([&] { return b->Last() == 2; }));
    ASSERT_TRUE(ReadFileBytes(b->reports.back().strPath, got));
    EXPECT_EQ(got.size(), 1799u * 2 + 5);

    // A chunk held behind another picture's: pictures are kept apart by their ids.
    ASSERT_TRUE(peer.Command("file off"));
    ASSERT_TRUE(peer.Command("file hold"));
    const Bytes p1 = Pattern(300, 7), p2 = Pattern(1799 + 20, 8);
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 21, 1, p1)));
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 22, 0, Bytes(p2.begin(), p2.begin() + 1799))));
    ASSERT_TRUE(c->SendRaw(ChunkMessage(kC, kFamily, 1, 22, 1, Bytes(p2.begin() + 1799, p2.end()))));
    ASSERT_TRUE(PumpUntil([&] { return b->Last() == 4; }));
    const size_t n = b->reports.size();
    EXPECT_EQ(b->reports[n - 3].uIdLow, 22u);   // 22's first chunk, then the held 21, then 22's last
    EXPECT_EQ(b->reports[n - 2].uIdLow, 21u);
    EXPECT_EQ(b->reports[n - 1].uIdLow, 22u);
    ASSERT_TRUE(ReadFileBytes(b->reports[n - 2].strPath, got));
    EXPECT_TRUE(got == p1);
    ASSERT_TRUE(ReadFileBytes(b->reports[n - 1].strPath, got));
    EXPECT_TRUE(got == p2);
}

TEST_F(Transfers, AMemberSendsATextWithAPictureIdThenItsChunks) {
    // Member 4 is not signed in; the server speaks for it.
    ASSERT_TRUE(peer.Command("file picture 4 5000"));
    ASSERT_TRUE(PumpUntil([&] { return b->Last() == 1 && c->Last() == 1; }));
    ASSERT_EQ(b->texts.size(), 1u);
    const std::string& text = b->texts[0];
    ASSERT_EQ(text.compare(0, 4, "/c[\""), 0);
    const int32_t id = std::stoi(text.substr(4));
    EXPECT_EQ(b->reports.back().uIdLow, uint32_t(id));
    EXPECT_EQ(b->reports.back().uSenderId, kOffline);
    Bytes want(5000);
    for (size_t i = 0; i < want.size(); ++i) want[i] = uint8_t(i * 7 + (i >> 11));
    Bytes got;
    ASSERT_TRUE(ReadFileBytes(b->reports.back().strPath, got));
    EXPECT_TRUE(got == want);
    // The text, resolved after the chunks, names the same file.
    std::wstring path;
    ASSERT_TRUE(b->files->ProcCreateFile(0, int(kOffline), id, std::wstring(), path));
    EXPECT_EQ(path, b->reports.back().strPath);
}

}  // namespace
