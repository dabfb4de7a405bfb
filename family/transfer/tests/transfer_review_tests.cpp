// Transfers at the seams where earlier versions went wrong: a reconnect that the socket id alone
// cannot show, and receive names that meet the manager's own ".part" files.
#include <gtest/gtest.h>

#include "family/transfer/tests/TransferRig.h"
#include "testing/peers/family/FamilyPeer.h"

using namespace xfer;

namespace {

constexpr uint32_t kSender = 1, kReceiver = 2, kFamilyId = 1;

std::wstring TestFolder(const std::string& name) { return Wide(ExeFolder() + "\\" + name); }

std::string KeyText() {
    char key[260] = {};
    GetPrivateProfileStringA("Data", "enSeri", "", key, sizeof key,
                             (ExeFolder() + "\\config\\ProDataInfo.ini").c_str());
    return key;
}

TEST(TransferReview, AReconnectWithinOnePauseEndsTheTask) {
    // The socket service hands a closed socket's id to the next connection, so after a quick
    // reconnect GetSocket(3) gives the id the task started on. The close itself must end it.
    CreateDirectoryW(TestFolder("Log").c_str(), nullptr);
    CreateDirectoryW(TestFolder("src").c_str(), nullptr);
    FamilyPeer peer{FamilySeed::Generate(1, 4)};
    peer.SetKeyText(KeyText());
    const int port = peer.Start();
    ASSERT_GT(port, 0);
    Sender sender;
    ASSERT_TRUE(sender.SignIn(port, kSender));
    Receiver receiver(kReceiver, FreshAppDir(TestFolder("reviewB")));
    ASSERT_TRUE(receiver.SignIn(port));

    SendReports reports;
    SendFileSettings settings;
    settings.pauseMs = 2000;   // room for the close and the new sign-in between two chunks
    zqSendFileManager manager(sender.main.get(), &sender.manager, &reports, settings);
    // What the family module's close handling has the chat window do.
    sender.onClose = [&](int socket) {
        if (socket == sender.main->GetSocket(3)) manager.OnFamilySocketClosed();
    };
    const std::wstring source = TestFolder("src") + L"\\review_reconnect.jpg";
    ASSERT_TRUE(WriteFileBytes(source, Pattern(4000, 11)));

    ASSERT_TRUE(peer.Command("file drop-after 1"));
    const int firstSocket = sender.main->GetSocket(3);
    ASSERT_TRUE(manager.StartSend(Record(source, 1700009000, kFamilyId, 1)));
    ASSERT_TRUE(PumpUntil([&] { return sender.closes > 0; }));
    ASSERT_TRUE(peer.Command("file drop-after off"));
    ASSERT_TRUE(sender.SignIn(port, kSender));
    EXPECT_EQ(sender.main->GetSocket(3), firstSocket);   // the same id, another connection

    ASSERT_TRUE(PumpUntil([&] { return reports.Ended(1700009000); }));
    EXPECT_EQ(reports.Of(1700009000).back().finished, 2);
    // Once its worker is gone, a task that went on would have sent its next chunk.
    ASSERT_TRUE(PumpUntil([&] { manager.JoinEndedWorkers(); return manager.WorkerCount() == 0; }));
    PumpFor(100);
    size_t logins = 0, relayedAfter = 0;
    for (const std::string& l : peer.LogLines()) {
        if (l.find("LOGIN user=1") != std::string::npos) ++logins;
        if (l.find("relay chunk") != std::string::npos && logins >= 2) ++relayedAfter;
    }
    EXPECT_EQ(logins, 2u);
    EXPECT_EQ(relayedAfter, 0u);
    EXPECT_EQ(receiver.Last(), 0);
    manager.OnFamilySocketClosed();   // nothing left to stop, nothing reported twice
    EXPECT_EQ(reports.Of(1700009000).back().finished, 2);
    sender.onClose = nullptr;
    peer.Stop();
}

TEST(TransferReview, AGivenNameIsNeverAnotherPicturesPartFile) {
    // A picture kept under "ZqIM_5.jpg.part" would be truncated and filled with the partial
    // bytes of picture 5 as soon as 5's first chunk came: one finished picture lost, another's
    // part standing under a final name.
    const std::wstring appDir = FreshAppDir(TestFolder("reviewNames"));
    zqRecvFileManager files(nullptr, appDir);
    std::wstring out;
    for (const wchar_t* name : {L"ZqIM_5.jpg.part", L"a.PART", L"b.jpg.Part"}) {
        EXPECT_FALSE(files.ProcCreateFile(0, 9, 77, name, out)) << name;
    }
    const Bytes picture = Pattern(300, 5), start = Pattern(1799, 6);
    EXPECT_TRUE(files.ProcCreateFile(0, 9, 77, L"a.part.jpg", out));   // only the ending counts
    ASSERT_TRUE(files.WriteChunk(0, 9, 7, 77, 0, picture.data(), picture.size(), 0, 1));
    ASSERT_TRUE(files.WriteChunk(0, 9, 7, 5, 0, start.data(), start.size(), 0, 0));
    Bytes got;
    ASSERT_TRUE(ReadFileBytes(out, got));
    EXPECT_TRUE(got == picture);
}

TEST(TransferReview, APictureWhoseFirstChunkWasRefusedTakesNoLaterChunk) {
    // Senders flag every chunk continuation 0, so a later chunk of a picture whose first one was
    // refused would start its file: the picture would end whole-looking with its head missing.
    struct Case {
        const char* why;
        size_t firstLength;
    } cases[] = {{"unfinished cap", 1799}, {"n above 1,799", 1800}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const std::wstring appDir = FreshAppDir(TestFolder("reviewRefused"));
        RecvFileLimits limits;
        limits.maxUnfinished = 1;
        zqRecvFileManager files(nullptr, appDir, limits);
        const Bytes blocker = Pattern(10, 1), head = Pattern(k.firstLength, 2), tail = Pattern(50, 3);
        ASSERT_TRUE(files.WriteChunk(0, 9, 7, 100, 0, blocker.data(), blocker.size(), 0, 0));
        const bool atCap = k.firstLength <= 1799;
        if (!atCap) ASSERT_TRUE(files.WriteChunk(0, 9, 7, 100, 0, blocker.data(), 0, 0, 1));   // room
        EXPECT_FALSE(files.WriteChunk(0, 9, 7, 200, 0, head.data(), head.size(), 0, 0));
        if (atCap) ASSERT_TRUE(files.WriteChunk(0, 9, 7, 100, 0, blocker.data(), 0, 0, 1));    // room now
        EXPECT_FALSE(files.WriteChunk(0, 9, 7, 200, 0, tail.data(), tail.size(), 0, 1));
        EXPECT_EQ(files.UnfinishedCount(), 0u);
        const std::wstring final = appDir + L"ZqImGrablet\\Family\\ZqIM_200.jpg";
        EXPECT_FALSE(Exists(final));
        EXPECT_FALSE(Exists(final + L".part"));
        std::wstring path;   // its text, met later, drops the picture
        EXPECT_FALSE(files.ProcCreateFile(0, 9, 200, std::wstring(), path));
    }
}

}  // namespace
