// Downloads into a file and the IP-location lookup, against the local HTTP server.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "testing/peers/http/HttpPeer.h"
#include "WebTestSupport.h"

using namespace webtest;

namespace {

// A body of three chunks and a bit, with no two equal chunks.
std::string Body(size_t size) {
    // The served body must hold zero bytes and line feeds as well, so a file compared with it has
    // to be kept byte for byte.
    std::string body(size, '\0');
    // The product alone repeats every 256 bytes, and a chunk of 10240 is 40 times 256, so the
    // chunks would be equal; i / 251 shifts the pattern, and a chunk lost or written twice shows.
    // Byte 251 is (32881 + 1) & 0xFF = 0x72.
    for (size_t i = 0; i < size; ++i) body[i] = char((i * 131 + i / 251) & 0xFF);
    return body;
}

// Takes a full path, where WriteFile takes one relative to the program folder. Binary mode keeps a
// line feed from becoming two bytes.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives each test its own server over one shared folder on disk, with the save target removed
// beforehand. Tests put their files into root after construction, before they ask for them.
struct ServedFolder {
    std::string root = Folder() + "\\served";
    std::string target = Folder() + "\\saved\\file.bin";
    HttpPeer peer;
    ServedFolder() {
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((Folder() + "\\saved").c_str(), nullptr);
        // A file left by an earlier test could pass for a finished download, and a leftover part
        // file would fail the checks that none remains.
        DeleteFileA(target.c_str());
        DeleteFileA((target + ".part").c_str());
        // EXPECT and not ASSERT: a failing ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_NE(peer.Start(root), 0);
    }
    std::wstring Url(const std::string& pathAndQuery) const { return Wide(peer.Url(pathAndQuery)); }
    int Save(const std::string& pathAndQuery) const {
        return XClientCommon::DownLoadAndSave(Url(pathAndQuery).c_str(), Wide(target).c_str());
    }
};

// The pause handler is a plain function without a context argument, so the lengths it is given are
// kept in a global; each half of the test clears it first.
std::vector<unsigned long> g_pauses;
void RecordPause(unsigned long ms) { g_pauses.push_back(ms); }

}  // namespace

TEST(DownLoadAndSave, OnlyAWholeAnswerOf200ReplacesTheFile) {
    ServedFolder served;
    // 30737 bytes: three full chunks of 10240 and a short last one of 17.
    const std::string body = Body(3 * 10240 + 17);
    WriteRaw(served.root + "\\file.bin", body);

    EXPECT_EQ(served.Save("/file.bin"), 1);
    EXPECT_EQ(ReadWhole(served.target), body);
    EXPECT_FALSE(Exists(served.target + ".part"));
    ASSERT_FALSE(served.peer.Requests().empty());
    EXPECT_EQ(served.peer.Requests().back().agent, "KWTB");

    // A body that ends at the close, without a length, is whole by definition.
    DeleteFileA(served.target.c_str());
    EXPECT_EQ(served.Save("/file.bin?nolength=1"), 1);
    EXPECT_EQ(ReadWhole(served.target), body);

    // An error page, a missing file and a cut body keep the old file and leave no part file.
    struct Case { const char* what; const char* query; };
    // The cut at 15000 falls inside the second chunk. The one at 10240 leaves a full first chunk
    // and then nothing, so only the announced length tells that the body is incomplete.
    const Case failures[] = {
        {"an error page", "/file.bin?status=404"},
        {"a server error", "/file.bin?status=500"},
        {"a missing file", "/absent.bin"},
        {"a cut body", "/file.bin?cut=15000"},
        {"a body cut at a chunk's end", "/file.bin?cut=10240"},
        {"a body cut before its first byte", "/file.bin?cut=0"},
        {"a partial answer", "/file.bin?status=206"},
        {"a redirect with nowhere to go", "/file.bin?status=301"},
        {"not modified", "/file.bin?status=304"},
    };
    for (const Case& c : failures) {
        // Written anew for each case, so one that wrongly replaced the file cannot spoil the next.
        WriteRaw(served.target, "OLD");
        EXPECT_EQ(served.Save(c.query), 0) << c.what;
        EXPECT_EQ(ReadWhole(served.target), "OLD") << c.what;
        EXPECT_FALSE(Exists(served.target + ".part")) << c.what;
    }

    // Only web addresses are fetched: nothing is asked for these.
    served.peer.ClearRequests();
    // This names a file that exists, so a downloader that accepted file addresses would succeed
    // and replace OLD.
    const std::wstring local = L"file:///" + Wide(served.root) + L"\\file.bin";
    for (const std::wstring& address : {local, std::wstring(L"ftp://127.0.0.1/file.bin"), std::wstring()}) {
        EXPECT_EQ(XClientCommon::DownLoadAndSave(address.c_str(), Wide(served.target).c_str()), 0);
        EXPECT_EQ(ReadWhole(served.target), "OLD");
    }
    EXPECT_EQ(XClientCommon::DownLoadAndSave(nullptr, Wide(served.target).c_str()), 0);
    // Here the address is good and only the save path is null; the empty request list below shows
    // that the path is checked before anything is asked.
    EXPECT_EQ(XClientCommon::DownLoadAndSave(served.Url("/file.bin").c_str(), nullptr), 0);
    EXPECT_TRUE(served.peer.Requests().empty());

    // A save path whose folder is missing fails without a part file anywhere.
    const std::string deep = Folder() + "\\missing\\file.bin";
    EXPECT_EQ(XClientCommon::DownLoadAndSave(served.Url("/file.bin").c_str(), Wide(deep).c_str()), 0);
    EXPECT_FALSE(Exists(Folder() + "\\missing"));
}

TEST(DownLoadAndSaveEX, TwentyAttemptsWithPausesBetweenThem) {
    ServedFolder served;
    WriteRaw(served.root + "\\file.bin", "fresh");
    XClientCommon::SetPauseHandler(RecordPause);

    g_pauses.clear();
    // Two answers of 503, then the file: attempts one and two are each followed by a pause, the
    // successful third by none.
    served.peer.FailNext("/file.bin", 503, 2);
    EXPECT_EQ(XClientCommon::DownLoadAndSaveEX(served.Url("/file.bin").c_str(), Wide(served.target).c_str()), 1);
    EXPECT_EQ(g_pauses, (std::vector<unsigned long>{500, 500})) << "third time lucky";
    EXPECT_EQ(ReadWhole(served.target), "fresh");

    // A closed port: 20 attempts, 19 pauses, and the old file stays.
    const std::wstring closed = served.Url("/file.bin");
    served.peer.Stop();
    g_pauses.clear();
    EXPECT_EQ(XClientCommon::DownLoadAndSaveEX(closed.c_str(), Wide(served.target).c_str()), 0);
    // Round brackets make 19 elements of 500; braces would make the two elements 19 and 500.
    EXPECT_EQ(g_pauses, std::vector<unsigned long>(19, 500));
    EXPECT_EQ(ReadWhole(served.target), "fresh");
    // The handler is shared by the whole process, so it is taken out again for the tests that
    // follow.
    XClientCommon::SetPauseHandler(nullptr);
}

TEST(GetIpRealAddrName, ReplyCutToTheBufferAndQueriesOnlyForDottedAddresses) {
    ServedFolder served;
    CreateDirectoryA((served.root + "\\iplookup").c_str(), nullptr);
    // 9 + 5000 + 2 = 5011 characters, which fit whole into the buffer of 6000 below.
    const std::string reply = "{\"city\":\"" + std::string(5000, 'c') + "\"}";
    WriteRaw(served.root + "\\iplookup\\iplookup.php", reply);
    WriteFile("config\\url.ini", "[iplookup]\r\nurl=" + served.peer.Url("/iplookup/iplookup.php") +
                                     "\r\nagent=FamilyLookup\r\n");

    // The fill of G marks bytes the call has not written, so an overrun or a missing terminator
    // can be seen.
    std::vector<char> out(6000, 'G');
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), int(out.size())), 1);
    EXPECT_EQ(std::string(out.data()), reply);
    ASSERT_EQ(served.peer.Requests().size(), 1u);
    EXPECT_EQ(served.peer.Requests()[0].query, "ip=10.1.2.3");
    EXPECT_EQ(served.peer.Requests()[0].agent, "FamilyLookup");

    // Cut at length - 1, past a chunk boundary and inside the first chunk; the rest untouched.
    for (int length : {3000, 100, 2}) {
        std::fill(out.begin(), out.end(), 'G');
        EXPECT_EQ(XClientCommon::GetIpRealAddrName("", out.data(), length), 1) << length;
        EXPECT_EQ(std::string(out.data()), reply.substr(0, size_t(length - 1))) << length;
        // For length 3000 the text takes 0 to 2999, terminator included, and byte 3000 is the
        // first that must stay as it was.
        EXPECT_EQ(out[size_t(length)], 'G') << length;
    }
    EXPECT_EQ(served.peer.Requests().back().query, "") << "no ip: the caller's own address";

    // A reply cut before its announced length is no whole answer; one cut past what the
    // buffer holds has filled it and is.
    served.peer.CutNext("/iplookup/iplookup.php", 100);
    std::fill(out.begin(), out.end(), 'G');
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 1000), 0);
    EXPECT_EQ(out[0], '\0');
    served.peer.CutNext("/iplookup/iplookup.php", 100);
    std::fill(out.begin(), out.end(), 'G');
    // With a length of 50 the buffer is full after 49 characters, before the cut at 100 matters.
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 50), 1);
    EXPECT_EQ(std::string(out.data()), reply.substr(0, 49));

    // An error page is no location: nothing of it is handed back as one.
    for (int status : {404, 500}) {
        served.peer.FailNext("/iplookup/iplookup.php", status, 1);
        std::fill(out.begin(), out.end(), 'G');
        EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 100), 0) << status;
        EXPECT_EQ(out[0], '\0') << status;
        // Shows that the 0 came from the error answer itself and not from a call that failed
        // before asking.
        EXPECT_EQ(served.peer.Requests().back().status, status);
    }

    served.peer.ClearRequests();
    std::fill(out.begin(), out.end(), 'G');
    // A length of 1 holds only the terminator, so the call fails with an empty string and without
    // a request.
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 1), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'G');
    std::fill(out.begin(), out.end(), 'G');
    // With no room even for the terminator the buffer must not be touched at all.
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 0), 0);
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), -5), 0);
    EXPECT_EQ(out[0], 'G');
    // Covers too few and too many parts, a part above 255, characters that would alter the query,
    // an empty part, a name, a trailing space and a part of four digits.
    for (const char* ip : {"10.1.2", "10.1.2.3.4", "10.1.2.256", "1.2.3.4&x=1", "1..2.3", "host.test",
                           "1.2.3.4 ", "0001.2.3.4", "1.2.3."}) {
        EXPECT_EQ(XClientCommon::GetIpRealAddrName(ip, out.data(), 100), 0) << ip;
        EXPECT_EQ(out[0], '\0') << ip;
    }
    EXPECT_TRUE(served.peer.Requests().empty());

    // Without the service's settings nothing is asked.
    WriteFile("config\\url.ini", "[iplookup]\r\nagent=FamilyLookup\r\n");
    // The address and the agent are both required: first the url is missing, then the agent.
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 100), 0);
    WriteFile("config\\url.ini", "[iplookup]\r\nurl=" + served.peer.Url("/iplookup/iplookup.php") + "\r\n");
    EXPECT_EQ(XClientCommon::GetIpRealAddrName("10.1.2.3", out.data(), 100), 0);
    EXPECT_TRUE(served.peer.Requests().empty());
    RemoveFile("config\\url.ini");
}
