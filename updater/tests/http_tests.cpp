/*
 * Drives InternetGetFile against a local web server and checks the return value, the file on disk
 * and the requests the server saw. The fixture supplies the server, its folder site, the target
 * folder game and a bar that records progress positions. Content is put into site and fetched into
 * game; 0 means the file is complete, 1 that this attempt did not complete it. A repeated attempt
 * passes true as the last argument and builds on the bytes already on disk. winsock2.h stays first
 * because windows.h can otherwise bring in the older winsock.h, whose declarations clash.
 */
#include <winsock2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "updater/HttpGet.h"
#include "updater/tests/EngineFixture.h"

using enginetest::EngineTest;
using enginetest::Pattern;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {
class Download : public EngineTest {};
}

TEST_F(Download, FreshFileIntoNestedMissingFolders) {
    const std::string content = Pattern(300000);
    ASSERT_TRUE(WriteFile(site / "files\\big.bin", content));
    std::wstring local;
    // The leading backslash does not make the target absolute: the path comes back below game,
    // with its three missing folders created.
    EXPECT_EQ(InternetGetFile(server.Url("/files/big.bin").c_str(), "\\a\\b\\c\\big.bin", local, false), 0);
    EXPECT_EQ(WideToAnsi(local), game / "a\\b\\c\\big.bin");
    EXPECT_EQ(ReadFile(local), content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A fresh download also sends a range, from 0, so first and resumed attempts use the same form
    // of request.
    EXPECT_EQ(requests[0].range, "bytes=0-");
    EXPECT_EQ(requests[0].agent.rfind("Agent", 0), 0u);
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.front(), 0.0f);
    EXPECT_EQ(bar.positions.back(), 1.0f);
    char status[428];
    GetStatusText(status, sizeof status);
    EXPECT_STREQ(status, "下载文件: big.bin");
}

// A null target asks for a temporary file, whose path comes back in local; the test deletes that
// file itself.
TEST_F(Download, IntoANewTemporaryFile) {
    ASSERT_TRUE(WriteFile(site / "list.ini", "[list0]\r\naction=0\r\n"));
    std::wstring local;
    ASSERT_EQ(InternetGetFile(server.Url("/list.ini").c_str(), nullptr, local, false), 0);
    EXPECT_NE(local.find(L"zql"), std::wstring::npos);
    EXPECT_EQ(ReadFile(local), "[list0]\r\naction=0\r\n");
    DeleteFileW(local.c_str());
}

// The first reply is dropped after 123457 bytes. The second attempt must continue at exactly that
// offset, since any other would lose or double bytes in the comparison with content.
TEST_F(Download, ResumesAfterACutByteForByte) {
    const std::string content = Pattern(500000, 9);
    ASSERT_TRUE(WriteFile(site / "p.bin", content));
    server.CutNext("/p.bin", 123457);
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/p.bin").c_str(), "p.bin", local, false), 1);
    EXPECT_EQ(ReadFile(local), content.substr(0, 123457)) << "what arrived stays";
    // Cleared so that front() below is the first position of the second attempt, when 123457 of
    // 500000 bytes are already there.
    bar.positions.clear();
    EXPECT_EQ(InternetGetFile(server.Url("/p.bin").c_str(), "p.bin", local, true), 0);
    EXPECT_EQ(ReadFile(local), content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=123457-");
    EXPECT_EQ(requests[1].status, 206);
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_GT(bar.positions.front(), 0.0f) << "a repeated attempt keeps the bar";
}

// All 10 bytes are already present, so a request from offset 10 has nothing left to fetch and gets
// 416. With equal sizes that counts as success.
TEST_F(Download, CompleteFileAnswered416) {
    ASSERT_TRUE(WriteFile(site / "d.bin", "0123456789"));
    ASSERT_TRUE(WriteFile(game / "d.bin", "0123456789"));
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/d.bin").c_str(), "d.bin", local, false), 0);
    EXPECT_EQ(server.Requests().at(0).status, 416);
    EXPECT_EQ(bar.positions.back(), 1.0f);
    EXPECT_EQ(ReadFile(local), "0123456789");
}

// The local file has 22 bytes, the new one 3, so no range can continue it. The first call reports
// 1; the second must deliver the new file without remains of the old text.
TEST_F(Download, StaleLongerFileIsFetchedAfresh) {
    ASSERT_TRUE(WriteFile(site / "d.bin", "new"));
    ASSERT_TRUE(WriteFile(game / "d.bin", "an old and longer file"));
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/d.bin").c_str(), "d.bin", local, false), 1);
    EXPECT_EQ(InternetGetFile(server.Url("/d.bin").c_str(), "d.bin", local, true), 0);
    EXPECT_EQ(ReadFile(local), "new");
}

TEST_F(Download, RangeAnsweredInPartsIsCompleteOnlyAtTheEnd) {
    // A server may answer "bytes=N-" with less than the rest of the file; its Content-Range
    // then ends before the file does, and the file is not complete yet.
    const std::string content = Pattern(250000, 4);
    ASSERT_TRUE(WriteFile(site / "s.bin", content));
    const std::string url = server.Url("/s.bin?span=100000");
    std::wstring local;
    // The file grows to 100000, 200000 and then 250000 bytes, and 0 comes back at the last step.
    // Receiving a partial answer in full is not success; the total size decides.
    EXPECT_EQ(InternetGetFile(url.c_str(), "s.bin", local, false), 1);
    EXPECT_EQ(ReadFile(local), content.substr(0, 100000));
    EXPECT_EQ(InternetGetFile(url.c_str(), "s.bin", local, true), 1);
    EXPECT_EQ(InternetGetFile(url.c_str(), "s.bin", local, true), 0);
    EXPECT_EQ(ReadFile(local), content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].range, "bytes=200000-");
}

// The server sends the file from its start although 5 bytes are present. Appending would give
// "wholewhole file".
TEST_F(Download, ServerIgnoringTheRangeRewritesTheFile) {
    ASSERT_TRUE(WriteFile(site / "d.bin", "whole file"));
    ASSERT_TRUE(WriteFile(game / "d.bin", "whole"));
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/d.bin?norange=1").c_str(), "d.bin", local, false), 0);
    EXPECT_EQ(ReadFile(local), "whole file");
}

// An error answer may carry a body too; writing it would spoil the partial file that a later
// attempt resumes. The last target climbs out of game and must fail without creating anything.
TEST_F(Download, ErrorAnswersWriteNothing) {
    ASSERT_TRUE(WriteFile(game / "keep.bin", "partial"));
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/nothing.bin").c_str(), "keep.bin", local, false), 1);
    EXPECT_EQ(InternetGetFile(server.Url("/keep.bin?status=500").c_str(), "keep.bin", local, false), 1);
    EXPECT_EQ(ReadFile(local), "partial");
    EXPECT_EQ(InternetGetFile(server.Url("/x").c_str(), "..\\outside.bin", local, false), 1);
    EXPECT_FALSE(PathExists((game / "..\\outside.bin").c_str()));
}

TEST_F(Download, BackslashTargetsAndBareNames) {
    ASSERT_TRUE(WriteFile(site / "f.txt", "abc"));
    std::wstring a, b;
    EXPECT_EQ(InternetGetFile(server.Url("/f.txt").c_str(), "\\sub\\f.txt", a, false), 0);
    EXPECT_EQ(InternetGetFile(server.Url("/f.txt").c_str(), "sub\\f.txt", b, false), 0);
    EXPECT_EQ(a, b);
    std::wstring c;
    // The call fails, yet the status text is set; with no slash to cut at, the whole string serves
    // as the file name.
    EXPECT_EQ(InternetGetFile("nourl", "n.txt", c, false), 1);
    char status[428];
    GetStatusText(status, sizeof status);
    EXPECT_STREQ(status, "下载文件: nourl");
}

TEST_F(Download, CancelWhileReadingKeepsTheBytes) {
    const std::string content = Pattern(400000, 3);
    ASSERT_TRUE(WriteFile(site / "slow.bin", content));
    server.SetRate(400000);   // about a second in all
    std::atomic<bool> done{false};
    // Waits for more than 50000 bytes on disk so that the cancel falls in mid-transfer. It gives
    // up after 300 rounds of 10 ms, about 3 seconds, or as soon as done is set.
    std::thread canceller([&] {
        for (int i = 0; i < 300 && !done; ++i) {
            Sleep(10);
            if (FileSize((game / "slow.bin").c_str()) > 50000) break;
        }
        g_bCancel = true;
    });
    std::wstring local;
    const DWORD begun = GetTickCount();
    EXPECT_EQ(InternetGetFile(server.Url("/slow.bin").c_str(), "slow.bin", local, false), 1);
    done = true;
    // The thread's last act is to set g_bCancel, so it must have ended before the flag is cleared
    // below, or the second attempt could be cancelled as well.
    canceller.join();
    EXPECT_LT(GetTickCount() - begun, 3000u);
    const std::string part = ReadFile(local);
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), content.size());
    EXPECT_EQ(part, content.substr(0, part.size()));
    g_bCancel = false;
    server.SetRate(0);
    EXPECT_EQ(InternetGetFile(server.Url("/slow.bin").c_str(), "slow.bin", local, true), 0);
    EXPECT_EQ(ReadFile(local), content);
}

TEST_F(Download, ServerThatNeverAnswersEndsTheAttempt) {
    // A socket that listens but never accepts: the connection is made, the request sent,
    // and no answer ever comes; the request's time-outs must end the attempt.
    SOCKET silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system choose a free port; getsockname reads it back
    // for the URL.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    int len = sizeof addr;
    getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.bin";
    std::wstring local;
    const DWORD begun = GetTickCount();
    EXPECT_EQ(InternetGetFile(url.c_str(), "x.bin", local, false), 1);
    EXPECT_LT(GetTickCount() - begun, 15000u);
    closesocket(silent);
}

TEST_F(Download, SlowButSteadyTransferIsNotTakenForAStall) {
    // 4000 bytes a second: a whole transfer buffer would take longer than the stall time-out,
    // yet bytes arrive all the time.
    const std::string content = Pattern(26000, 6);
    ASSERT_TRUE(WriteFile(site / "slowlink.bin", content));
    // The 26000 bytes take about 6.5 seconds at this rate. A time-out counted per full buffer
    // would end the attempt, one counted from the last arrival does not.
    server.SetRate(4000);
    std::wstring local;
    EXPECT_EQ(InternetGetFile(server.Url("/slowlink.bin").c_str(), "slowlink.bin", local, false), 0);
    EXPECT_EQ(ReadFile(local), content);
}
