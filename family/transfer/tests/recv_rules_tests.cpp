// The receive manager's rules on real files: which chunk makes, fills, finishes or aborts which
// file, the keys texts and chunks agree on, the caps, refused names and a folder it cannot use.
#include <gtest/gtest.h>

#include "family/markup/IncomingText.h"
#include "family/transfer/tests/TransferRig.h"

using namespace xfer;

namespace {

struct NoFaces : markup::IFaceLookup {
    size_t FaceCount() const override { return 0; }
    bool FaceAt(size_t, markup::FaceEntry&) const override { return false; }
};

struct Window : IHanderRecvFileCallBack {
    std::vector<SRecvFileReport> reports;
    void OnRecvFileReport(SRecvFileReport r) override { reports.push_back(r); }
};

class RecvRules : public ::testing::Test {
protected:
    void SetUp() override { Make(RecvFileLimits()); }
    void Make(RecvFileLimits limits) {
        files.reset();
        appDir = FreshAppDir(Wide(ExeFolder() + "\\rules"));
        files = std::make_unique<zqRecvFileManager>(&window, appDir, limits);
    }
    bool Chunk(int chat, int sender, uint64_t id, const Bytes& data, uint8_t cont, uint8_t last) {
        return files->WriteChunk(chat, sender, 7, uint32_t(id), uint32_t(id >> 32), data.data(), data.size(), cont,
                                 last);
    }
    std::wstring Path(int chat, int sender, int64_t id) {
        std::wstring out;
        return files->ProcCreateFile(chat, sender, id, std::wstring(), out) ? out : L"";
    }
    Bytes Content(const std::wstring& path) {
        Bytes b;
        EXPECT_TRUE(ReadFileBytes(path, b));
        return b;
    }

    Window window;
    std::wstring appDir;
    std::unique_ptr<zqRecvFileManager> files;
};

TEST_F(RecvRules, ChunksMakeFillAndFinishFiles) {
    const Bytes one = Pattern(1799, 1), two = Pattern(100, 2);
    // A chunk with continuation 1 for an unknown picture is the rest of one never started.
    EXPECT_FALSE(Chunk(0, 9, 500, one, 1, 0));
    EXPECT_TRUE(window.reports.empty());
    // Continuation 0 creates the file under the receive folder.
    ASSERT_TRUE(Chunk(0, 9, 501, one, 0, 0));
    const std::wstring final = window.reports.back().strPath;
    EXPECT_EQ(final, appDir + L"ZqImGrablet\\Family\\ZqIM_501.jpg");
    EXPECT_TRUE(Content(final).empty());   // the loading picture until the last chunk
    EXPECT_TRUE(Exists(final + L".part"));
    ASSERT_TRUE(Chunk(0, 9, 501, two, 1, 1));
    EXPECT_EQ(window.reports.size(), 2u);
    EXPECT_EQ(window.reports.back().bLast, 1);
    EXPECT_EQ(window.reports.back().nBytesWritten, 1899);
    Bytes whole = one;
    whole.insert(whole.end(), two.begin(), two.end());
    EXPECT_EQ(Content(final), whole);
    EXPECT_FALSE(Exists(final + L".part"));
    // After the last: dropped, the file unchanged.
    EXPECT_FALSE(Chunk(0, 9, 501, two, 1, 1));
    EXPECT_FALSE(Chunk(0, 9, 501, two, 0, 0));
    EXPECT_EQ(Content(final), whole);
    EXPECT_EQ(window.reports.size(), 2u);
    // The text of a picture already complete finds its file.
    EXPECT_EQ(Path(0, 9, 501), final);
}

TEST_F(RecvRules, KeysOfTextsAndChunks) {
    // Two texts with one id in one chat from one sender share a file.
    const std::wstring first = Path(0, 9, 1700000000);
    EXPECT_EQ(Path(0, 9, 1700000000), first);
    // The same id from another sender, or in a private chat, is another picture.
    const std::wstring other = Path(0, 10, 1700000000);
    const std::wstring privateChat = Path(9, 9, 1700000000);
    EXPECT_EQ(first, appDir + L"ZqImGrablet\\Family\\ZqIM_1700000000.jpg");
    EXPECT_EQ(other, appDir + L"ZqImGrablet\\Family\\ZqIM_1700000000_1.jpg");
    EXPECT_EQ(privateChat, appDir + L"ZqImGrablet\\Family\\ZqIM_1700000000_2.jpg");
    // A chunk goes to its own key's file.
    ASSERT_TRUE(Chunk(0, 10, 1700000000, Pattern(5, 1), 0, 1));
    EXPECT_EQ(window.reports.back().strPath, other);
    EXPECT_EQ(Content(other), Pattern(5, 1));
    EXPECT_TRUE(Content(first).empty());
    EXPECT_TRUE(Content(privateChat).empty());

    // From 2038 on an id is 2^31 or more: the text carries its low 32 bits sign-extended, the
    // chunk all 64. Both reach one file, also through the markup's resolving of a received text.
    const uint64_t late = (1ull << 31) + 2005;
    NoFaces faces;
    const markup::Text shown =
        markup::ResolveIncomingPictures(u"/c[\"" + markup::Text(u"-2147481643") + u"\"]", 0, 9, faces, *files);
    ASSERT_TRUE(Chunk(0, 9, late, Pattern(10, 3), 0, 1));
    const std::wstring latePath = window.reports.back().strPath;
    EXPECT_EQ(latePath, appDir + L"ZqImGrablet\\Family\\ZqIM_-2147481643.jpg");
    markup::Text wantPath(latePath.begin(), latePath.end());
    for (char16_t& ch : wantPath)
        if (ch == u'/') ch = u'\\';
    EXPECT_EQ(shown, u"/c[\"<f(\"" + wantPath + u"\")f><id(\"-2147481643\")id>\"]");
    EXPECT_EQ(Content(latePath), Pattern(10, 3));
    // A high word that differs still names the same picture (the low half is the key).
    EXPECT_EQ(Path(0, 9, int64_t(late | (5ull << 32))), latePath);
}

TEST_F(RecvRules, OversizedChunksAndCapsAbort) {
    // n = 1,800 with a matching size: no sender makes it; it is dropped, and aborts its picture.
    EXPECT_FALSE(Chunk(0, 9, 600, Pattern(1800, 1), 0, 0));
    EXPECT_EQ(Path(0, 9, 600), appDir + L"ZqImGrablet\\Family\\ZqIM_600.jpg");   // created only now
    ASSERT_TRUE(Chunk(0, 9, 601, Pattern(10, 1), 0, 0));
    const std::wstring p601 = window.reports.back().strPath;
    EXPECT_FALSE(Chunk(0, 9, 601, Pattern(1800, 1), 1, 0));
    EXPECT_FALSE(Exists(p601 + L".part"));
    EXPECT_TRUE(Content(p601).empty());
    EXPECT_FALSE(Chunk(0, 9, 601, Pattern(10, 1), 1, 1));   // aborted: later chunks dropped

    struct Cap {
        const char* what;
        RecvFileLimits limits;
    } caps[] = {{"file", {3000, 64, 1 << 30}}, {"total", {1 << 20, 64, 3000}}};
    for (const Cap& cap : caps) {
        SCOPED_TRACE(cap.what);
        Make(cap.limits);
        ASSERT_TRUE(Chunk(0, 9, 700, Pattern(1799, 1), 0, 0));
        const std::wstring p = window.reports.back().strPath;
        EXPECT_FALSE(Chunk(0, 9, 700, Pattern(1799, 2), 1, 0));   // 3,598 > 3,000
        EXPECT_FALSE(Exists(p + L".part"));
        EXPECT_TRUE(Content(p).empty());
        EXPECT_FALSE(Chunk(0, 9, 700, Pattern(1, 2), 1, 1));
        EXPECT_EQ(files->UnfinishedCount(), 0u);
    }
    // The total cap holds for the life of the manager, across pictures.
    ASSERT_TRUE(Chunk(0, 9, 701, Pattern(1000, 1), 0, 1));   // 2,799 of 3,000
    EXPECT_FALSE(Chunk(0, 9, 702, Pattern(500, 1), 0, 1));

    Make({1 << 20, 2, 1 << 30});
    EXPECT_FALSE(Path(0, 9, 800).empty());
    EXPECT_FALSE(Path(0, 9, 801).empty());
    EXPECT_TRUE(Path(0, 9, 802).empty());                 // a third unfinished picture
    EXPECT_FALSE(Chunk(0, 9, 803, Pattern(1, 1), 0, 1));
    ASSERT_TRUE(Chunk(0, 9, 800, Pattern(1, 1), 0, 1));   // one finishes: room again
    EXPECT_FALSE(Path(0, 9, 802).empty());
}

TEST_F(RecvRules, AbortKeepsTheEmptyFileAndDropsLaterChunks) {
    ASSERT_TRUE(Chunk(0, 9, 900, Pattern(1799, 1), 0, 0));
    const std::wstring p = window.reports.back().strPath;
    files->AbortUnfinished();
    EXPECT_FALSE(Exists(p + L".part"));
    EXPECT_TRUE(Exists(p));
    EXPECT_TRUE(Content(p).empty());
    EXPECT_FALSE(Chunk(0, 9, 900, Pattern(10, 1), 1, 1));
    EXPECT_EQ(Path(0, 9, 900), p);   // a text met again still shows it (loading)
    // Destroying the manager aborts too.
    ASSERT_TRUE(Chunk(0, 9, 901, Pattern(10, 1), 0, 0));
    const std::wstring q = window.reports.back().strPath;
    files.reset();
    EXPECT_FALSE(Exists(q + L".part"));
    EXPECT_TRUE(Exists(q));
}

TEST_F(RecvRules, NamesAndFolders) {
    std::wstring out;
    for (const wchar_t* bad : {L"..\\x.jpg", L"C:\\x.jpg", L"sub\\a.jpg", L"a/b.jpg", L"nul.jpg", L"..",
                               L"\\\\host\\share\\a.jpg"}) {
        EXPECT_FALSE(files->ProcCreateFile(0, 9, 1000, bad, out)) << bad;
    }
    ASSERT_TRUE(files->ProcCreateFile(0, 9, 1000, L"\u8868.jpg", out));   // a 0x5C trail byte in code page 936
    EXPECT_EQ(out, appDir + L"ZqImGrablet\\Family\\\u8868.jpg");
    EXPECT_TRUE(Exists(out));
    EXPECT_FALSE(files->ProcCreateFile(0, 10, 1001, L"\u8868.jpg", out));   // another picture's name

    // A folder without the receive folder in it: nothing can be created, nothing is kept.
    const std::wstring bare = Wide(ExeFolder() + "\\rules_none");
    RemoveDirectoryW(bare.c_str());
    zqRecvFileManager none(&window, bare + L"/", RecvFileLimits());
    EXPECT_FALSE(none.ProcCreateFile(0, 9, 5, std::wstring(), out));
    const Bytes b = Pattern(4, 4);
    EXPECT_FALSE(none.WriteChunk(0, 9, 7, 5, 0, b.data(), b.size(), 0, 1));
    EXPECT_EQ(none.UnfinishedCount(), 0u);
}

}  // namespace
