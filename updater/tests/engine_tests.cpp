/*
 * Runs the whole update engine against a test server and a scratch game folder, then checks the
 * result code, the message boxes, the requests and the files left behind. In the usual course
 * Publish writes a configuration that leads version 1.0.3 to a list, and Run carries the list out
 * in the calling thread and returns when it ends. Lists are checked as a whole before their first
 * entry runs, so several tests put a harmless entry ahead of a bad one and look for its trace.
 * Boxes() keeps its texts until cleared, so tests that run several lists clear it between them.
 * The pack password, key mask, path code page and dialog pointer are process-wide, and the tests
 * that change them set them back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/UpdateLog.h"
#include "updater/tests/EngineFixture.h"

using enginetest::Boxes;
using enginetest::Pattern;
using testfiles::ReadFile;
using testfiles::Tree;
using testfiles::WriteFile;

namespace {

// Stands for an installed game of version 1.0.3. site is the folder the server hands out, game the
// folder being updated; a test fills both, publishes a list and runs it.
class Update : public enginetest::EngineTest {
protected:
    // The base class sets up first and this class puts its own values on top; TearDown goes the
    // other way round.
    void SetUp() override {
        EngineTest::SetUp();
        SetSetting(g_szVersion, "1.0.3");
        SetSetting(g_szConfigUrl, server.Url("/config.ini").c_str());
        // The trace output lies inside the game folder, so tests that compare the whole tree erase
        // output.txt from it first.
        ASSERT_TRUE(OpenTraceOutput((game / "output.txt").c_str()));
    }
    void TearDown() override {
        // Windows may refuse to delete a file that is still open, so the stream is closed before
        // the base class tears down.
        g_traceOut.close();
        EngineTest::TearDown();
    }
    // The configuration names the list for our version; entries are INI text.
    void Publish(const std::string& entries) {
        // Both files are written anew on each call, so one test can publish several lists in turn
        // while the configured URL stays the same.
        ASSERT_TRUE(WriteFile(site / "config.ini", "[config]\r\n1.0.3=" + server.Url("/list.ini") + "\r\n"));
        ASSERT_TRUE(WriteFile(site / "list.ini", entries));
    }
    // Calls the worker function directly, without a thread of its own. It returns 0 when the list
    // ran to its end and (DWORD)-1 on failure or cancel; the boxes tell those two apart, since a
    // cancel shows none.
    DWORD Run() { return StartUpdate(nullptr); }
    std::vector<std::string> OutputLines() {
        // The stream stays open between runs, so lines still in its buffer have to reach the disk
        // before the file is read.
        g_traceOut.flush();
        std::vector<std::string> lines;
        std::string text = ReadFile(game / "output.txt"), line;
        for (char c : text) {
            // A line counts once its '\n' is there; text after the last '\n' is left out. The '\r'
            // before it is dropped.
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    // Packs folder (made from files) into site\name with the updater's own packer; a
    // compressed pack holds the image as a gzip stream.
    void MakePack(const std::map<std::string, std::string>& files, const std::string& root, const std::string& name,
                  bool compressed = false) {
        // The steps run in a folder of their own: the files are laid out under root, packed into
        // the image p.tem, enciphered into p.r, and that is copied to name. The caller's folder
        // therefore sees just the finished pack.
        testfiles::ScratchDir work;
        for (const auto& f : files) ASSERT_TRUE(WriteFile(work / (root + "\\" + f.first), f.second));
        CDecrypFiles packer(nullptr);
        ASSERT_TRUE(packer.PackDirectory((work / root).c_str(), (work / "p.tem").c_str()));
        if (compressed) {
            const std::string image = ReadFile(work / "p.tem");
            // Opening for writing empties p.tem, so the image must already be in memory at this
            // point.
            gzFile gz = gzopen((work / "p.tem").c_str(), "wb");
            ASSERT_TRUE(gz);
            ASSERT_EQ(gzwrite(gz, image.data(), static_cast<unsigned>(image.size())), static_cast<int>(image.size()));
            // gzclose writes what is still buffered and the gzip trailer, so the stream is
            // complete only after it succeeds.
            ASSERT_EQ(gzclose(gz), Z_OK);
        }
        // A null password means the one in force, set through SetPackPassword, so packs made here
        // open in the engine as long as password and mask are the same in both places.
        ASSERT_TRUE(packer.CryptPackFile((work / "p.tem").c_str(), nullptr, true));
        ASSERT_TRUE(WriteFile(name, ReadFile(work / "p.r")));
    }
};

}  // namespace

namespace {
// Counts the files matching zql*.tmp, the names of the engine's local copies of the control files.
// The temporary folder is shared, so callers compare the counts before and after a run instead of
// expecting zero.
int TemporaryControlFiles() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((std::string(temp) + "zql*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileA has already delivered one match, so it is counted before the next is asked
    // for.
    do ++n; while (FindNextFileA(h, &fd));
    FindClose(h);
    return n;
}
}  // namespace

TEST_F(Update, ListEndingAtOnceRunsNothing) {
    const int before = TemporaryControlFiles();
    // There is no key for 1.0.3, so the list is reached through "other", the fallback for versions
    // not named.
    ASSERT_TRUE(WriteFile(site / "config.ini", "[config]\r\nother=" + server.Url("/list.ini") + "\r\n"));
    ASSERT_TRUE(WriteFile(site / "list.ini", "[list0]\r\naction=0\r\n"));
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(OutputLines().empty());
    char status[428];
    GetStatusText(status, sizeof status);
    // The text set for the download is still there, as no entry followed to replace it.
    EXPECT_STREQ(status, "正在下载更新文件");
    // The control files are gone from the temporary folder once read.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/config.ini");
    EXPECT_EQ(requests[1].path, "/list.ini");
    EXPECT_EQ(TemporaryControlFiles(), before) << "the control files are deleted once read";
}

TEST_F(Update, ControlFileFailuresShowTheirText) {
    // No key for the version and no "other".
    ASSERT_TRUE(WriteFile(site / "config.ini", "[config]\r\n2.0=http://x/\r\n"));
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    ASSERT_EQ(Boxes().size(), 1u);
    // This refers into the vector itself and is no longer valid once Boxes() is cleared below.
    const std::string& box = Boxes()[0];
    EXPECT_EQ(box.rfind("从", 0), 0u);
    EXPECT_NE(box.find("zql"), std::string::npos) << "names the local copy";
    EXPECT_NE(box.find("文件中,获取版本对应的更新URL错误."), std::string::npos);

    // The configuration cannot be fetched: 20 attempts, then the box; no attempt leaves
    // its temporary file behind.
    Boxes().clear();
    server.ClearRequests();
    const int before = TemporaryControlFiles();
    // The status in the query makes the server answer with an error although config.ini exists.
    SetSetting(g_szConfigUrl, server.Url("/config.ini?status=500").c_str());
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"下载  配置文件失败，请检查网络"});
    EXPECT_EQ(server.Requests().size(), 20u);
    EXPECT_EQ(TemporaryControlFiles(), before);

    // The list cannot be fetched.
    Boxes().clear();
    // The configuration loads again and the list it names is missing; the 2 in the box text tells
    // this failure from the one before.
    SetSetting(g_szConfigUrl, server.Url("/config.ini").c_str());
    ASSERT_TRUE(WriteFile(site / "config.ini", "[config]\r\n1.0.3=" + server.Url("/missing.ini") + "\r\n"));
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"下载  配置文件2失败，请检查网络"});
}

TEST_F(Update, InvalidListsRunNothing) {
    // A valid entry that would make the folder "made". Placed ahead of a faulty entry, it shows by
    // its absence that the list was checked to the end before anything ran.
    const std::string cre = "[list0]\r\naction=1\r\ncmd=CRE\r\ndestfile=made\r\n";
    // Entries count up from list0 without a gap until one has action=0. In the "gap" case list1 is
    // missing, so the list has no proper end and list2 is not taken as one. Missing fields get a
    // box text of their own.
    const struct { const char* what; std::string list; std::string box; } cases[] = {
        {"no list0", "[list1]\r\naction=0\r\n", "解析更新列表文件错误."},
        {"gap", cre + "[list2]\r\naction=0\r\n", "解析更新列表文件错误."},
        {"command without cmd", cre + "[list1]\r\naction=1\r\ndestfile=x\r\n[list2]\r\naction=0\r\n",
         "解析更新列表文件错误,动作有命令但命令为空."},
        {"command without destfile", cre + "[list1]\r\naction=1\r\ncmd=DEL\r\n[list2]\r\naction=0\r\n",
         "解析更新列表文件错误,动作有命令但目标文件为空."},
        {"download without srcfile", cre + "[list1]\r\naction=2\r\ndestfile=x.bin\r\n[list2]\r\naction=0\r\n",
         "解析更新列表文件错误,动作为下载文件但文件路径为空.\n源文件: \n目标文件:x.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes().clear();
        Publish(c.list);
        EXPECT_EQ(Run(), static_cast<DWORD>(-1));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(PathExists((game / "made").c_str())) << "no entry ran";
    }
}

TEST_F(Update, PathsLeavingTheGameFolderAreRefusedBeforeAnythingRuns) {
    const std::string cre = "[list0]\r\naction=1\r\ncmd=CRE\r\ndestfile=made\r\n";
    // The bad values sit in srcfile, destfile, UpdatePackName and md5, since each is checked.
    // sub\..\.. goes down one folder and up two, ending above the game folder. D:x.txt has no
    // backslash, yet names the current folder of drive D. The quoted EXEC path is checked without
    // its quotes and arguments. A pack name of .r leaves an empty base name, and an md5 of four
    // digits is no MD5 sum.
    const std::string entries[] = {
        "action=2\r\nsrcfile=http://127.0.0.1/x\r\ndestfile=..\\escaped.bin",
        "action=2\r\nsrcfile=http://127.0.0.1/x\r\ndestfile=C:\\escaped.bin",
        "action=1\r\ncmd=DEL\r\ndestfile=\\\\server\\share\\x",
        "action=1\r\ncmd=DEL\r\ndestfile=sub\\..\\..",
        "action=1\r\ncmd=MOVE\r\nsrcfile=..\\..\\secret.txt\r\ndestfile=x.txt",
        "action=1\r\ncmd=COPY\r\nsrcfile=a.txt\r\ndestfile=D:x.txt",
        "action=1\r\ncmd=EXEC\r\ndestfile=C:\\Windows\\notepad.exe",
        "action=1\r\ncmd=EXEC\r\ndestfile=\"..\\tool.exe\" -q",
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=..\\data.r",
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=.r",
        "action=2\r\nsrcfile=http://127.0.0.1/x\r\ndestfile=x.bin\r\nmd5=1234",
        "action=1\r\ncmd=CRE\r\ndestfile=..\\sub\\x",
        "action=2\r\nsrcfile=http://127.0.0.1/x\r\ndestfile=..\\sub\\x",
        // A control byte anywhere in a value, a NUL above all: the system would read less.
        "action=1\r\ncmd=CRE\r\ndestfile=.." + std::string(1, '\0') + "x",
        "action=1\r\ncmd=DEL\r\ndestfile=a\x01" "b",
        "action=2\r\nsrcfile=http://127.0.0.1/x\x1f\r\ndestfile=x.bin",
        // Device names, also with an extension or trailing blanks.
        "action=1\r\ncmd=CRE\r\ndestfile=CON",
        "action=2\r\nsrcfile=http://127.0.0.1/x\r\ndestfile=sub\\nul.txt",
        "action=1\r\ncmd=MOVE\r\nsrcfile=com1 .log\r\ndestfile=x.txt",
        "action=1\r\ncmd=EXEC\r\ndestfile=lpt1.exe",
        // A pack name is one plain name: ".. " would make the work folder the temporary
        // folder itself.
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=.. .r",
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=data.r.",
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=data .r",
        "action=1\r\ncmd=DEC\r\ndestfile=u.r\r\nUpdatePackName=CON.r",
    };
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        Boxes().clear();
        Publish(cre + "[list1]\r\n" + entry + "\r\n[list2]\r\naction=0\r\n");
        EXPECT_EQ(Run(), static_cast<DWORD>(-1));
        EXPECT_EQ(Boxes(), std::vector<std::string>{"解析更新列表文件错误."});
        EXPECT_FALSE(PathExists((game / "made").c_str()));
    }
}

TEST_F(Update, AMoveWhosePathHoldsANulRunsNothing) {
    // "..<NUL>x" read as the system reads it is "..": the file would go to the parent folder.
    ASSERT_TRUE(WriteFile(game / "a.txt", "a"));
    const std::string parent = game.path().substr(0, game.path().rfind('\\'));
    const std::string moved = parent + "\\a.txt";
    // An a.txt left in the parent folder by an earlier run would look like a file moved there now,
    // so it is removed first.
    DeleteFileA(moved.c_str());
    // The length 4 is needed: built from the literal alone, the string would end at the NUL and
    // hold just the two dots.
    Publish("[list0]\r\naction=1\r\ncmd=MOVE\r\nsrcfile=a.txt\r\ndestfile=" + std::string("..\0x", 4) +
            "\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解析更新列表文件错误."});
    EXPECT_EQ(ReadFile(game / "a.txt"), "a");
    EXPECT_FALSE(PathExists(moved.c_str()));
    DeleteFileA(moved.c_str());
}

TEST_F(Update, PathsAreCheckedAndUsedInTheSameCodePage) {
    // Under code page 936 the 0x5C after 0xC4 belongs to a character, so the path names x in
    // the game folder; under 1252 the same bytes climb two folders and are refused.
    const std::string list = "[list0]\r\naction=1\r\ncmd=CRE\r\ndestfile=\xC4\\..\\..\\x\r\n[list1]\r\naction=0\r\n";
    Publish(list);
    // The call returns the page that was in force, which is put back below. Under 1252 the parts
    // are one letter, "..", ".." and x, which ends above the game folder. Under 936 the first part
    // is one character followed by two dots, an ordinary name; the next ".." cancels it and x
    // remains.
    const unsigned old = SetPathCodePage(1252);
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解析更新列表文件错误."});
    SetPathCodePage(936);
    Boxes().clear();
    EXPECT_EQ(Run(), 0u);
    SetPathCodePage(old);
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_TRUE(IsDirectory((game / "x").c_str()));
}

TEST_F(Update, ControlFilesOverTheCapAreRefused) {
    // A list a little over 4 MiB, whose first entry would run.
    const std::string padding = "; " + std::string(4 << 20, 'p') + "\r\n";
    Publish("[list0]\r\naction=1\r\ncmd=CRE\r\ndestfile=made\r\n[list1]\r\naction=0\r\n" + padding);
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解析更新列表文件错误."});
    EXPECT_FALSE(PathExists((game / "made").c_str()));
    // The configuration file: its URL is not taken from a file over the cap.
    Boxes().clear();
    ASSERT_TRUE(WriteFile(site / "config.ini", "[config]\r\n1.0.3=" + server.Url("/list.ini") + "\r\n" + padding));
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("获取版本对应的更新URL错误."), std::string::npos);
}

TEST_F(Update, DelOfAFolderRemovesALinkInsideItNotWhatItPointsAt) {
    testfiles::ScratchDir outside;
    ASSERT_TRUE(WriteFile(outside / "precious.txt", "keep"));
    ASSERT_TRUE(WriteFile(game / "gone\\x.txt", "x"));
    if (!enginetest::MakeFolderLink(game / "gone\\link", outside.path())) GTEST_SKIP() << "no folder links here";
    Publish("[list0]\r\naction=1\r\ncmd=DEL\r\ndestfile=gone\r\n[list1]\r\naction=0\r\n");
    // The result is kept and judged later, because the right value depends on whether the system
    // could remove the link. That the target survives must hold in both cases.
    const DWORD rc = Run();
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
    EXPECT_FALSE(PathExists((game / "gone\\x.txt").c_str()));
    if (PathExists((game / "gone\\link").c_str())) {
        // Only a system that cannot remove the link itself keeps it, and says so.
        EXPECT_EQ(rc, static_cast<DWORD>(-1));
        // The link is taken away here so that the later cleanup of the game folder has no way
        // through it to the other folder.
        enginetest::RemoveLink(game / "gone\\link");
    } else {
        EXPECT_EQ(rc, 0u);
        EXPECT_FALSE(PathExists((game / "gone").c_str()));
    }
}

TEST_F(Update, DelOfAFolderRemovesAFileLinkInsideItNotWhatItPointsAt) {
    testfiles::ScratchDir outside;
    ASSERT_TRUE(WriteFile(outside / "precious.txt", "keep"));
    ASSERT_TRUE(WriteFile(game / "gone\\x.txt", "x"));
    if (!enginetest::MakeFileLink(game / "gone\\shared.pak", outside / "precious.txt"))
        GTEST_SKIP() << "no file links here";
    Publish("[list0]\r\naction=1\r\ncmd=DEL\r\ndestfile=gone\r\n[list1]\r\naction=0\r\n");
    const DWORD rc = Run();
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
    EXPECT_FALSE(PathExists((game / "gone\\x.txt").c_str()));
    // As with the folder link: a link still in place means the entry must have failed, a vanished
    // one that it succeeded.
    if (PathExists((game / "gone\\shared.pak").c_str())) {
        EXPECT_EQ(rc, static_cast<DWORD>(-1));
        enginetest::RemoveLink(game / "gone\\shared.pak");
    } else {
        EXPECT_EQ(rc, 0u);
    }
}

TEST_F(Update, MoveOfAFolderHoldingALinkLeavesWhatItPointsAt) {
    // Into a folder that already holds one of the same name, so the move cannot be one rename.
    testfiles::ScratchDir outside;
    ASSERT_TRUE(WriteFile(outside / "precious.txt", "keep"));
    ASSERT_TRUE(WriteFile(game / "src\\x.txt", "x"));
    ASSERT_TRUE(WriteFile(game / "dst\\src\\y.txt", "y"));
    if (!enginetest::MakeFolderLink(game / "src\\link", outside.path())) GTEST_SKIP() << "no folder links here";
    Publish("[list0]\r\naction=1\r\ncmd=MOVE\r\nsrcfile=src\r\ndestfile=dst\r\n[list1]\r\naction=0\r\n");
    // The result is not looked at, since the move may succeed or fail here; what counts is that
    // the link's target keeps its file.
    Run();
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
    // Depending on how far the move came, the link is at its source, in the merged folder or
    // directly under dst, so each place is looked at.
    for (const char* place : {"src\\link", "dst\\src\\link", "dst\\link"})
        if (enginetest::IsLink(game / place)) enginetest::RemoveLink(game / place);
}

TEST_F(Update, DecWorkFolderIsClearedWithoutFollowingALinkInIt) {
    // Something left in the work folder's place, here a link to a folder of someone else's,
    // is removed as a link: what it points at stays.
    testfiles::ScratchDir outside;
    ASSERT_TRUE(WriteFile(outside / "precious.txt", "keep"));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // This must match the engine's own name for its work folder, zqupdate and the process id. With
    // UpdatePackName=data.r the work goes on in its subfolder data, which is where the link is
    // placed.
    const std::string work = std::string(temp) + "zqupdate" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(MakeDirectories(work));
    if (!enginetest::MakeFolderLink(work + "\\data", outside.path())) GTEST_SKIP() << "no folder links here";
    MakePack({{"x.txt", "x"}}, "upd", site / "upd.r");
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
            "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=data.r\r\n[list1]\r\naction=0\r\n");
    const DWORD rc = Run();
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
    if (enginetest::IsLink(work + "\\data")) {
        // A system that cannot remove the link fails the entry rather than work through it.
        EXPECT_EQ(rc, static_cast<DWORD>(-1));
        EXPECT_EQ(Boxes(), std::vector<std::string>{"解压更新包失败,文件:upd.r."});
        // precious.txt in the game folder would mean that the engine had taken the link's contents
        // for unpacked files.
        EXPECT_FALSE(PathExists((game / "precious.txt").c_str()));
        enginetest::RemoveLink(work + "\\data");
    } else {
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(ReadFile(game / "x.txt"), "x");
    }
    // Comes after the link is gone, so removing the tree cannot lead into the other folder.
    testfiles::RemoveTree(work);
}

TEST_F(Update, DecOfAPackWithOverlappingEntriesFailsAndKeepsThePack) {
    std::string img;
    // Numbers in a pack image are 32 bits, lowest byte first: 540 is written as 1C 02 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) img += static_cast<char>(v >> (8 * i));
    };
    // The image starts with the number of entries. One record of 268 bytes follows for each: the
    // name filled with zeros to 260, then offset and size.
    put32(2);
    for (const char* name : {"p\\a.txt", "p\\b.txt"}) {
        std::string rec = name;
        rec.resize(260, '\0');
        img += rec;
        // Both entries get offset 540, the first byte after the count and the two records, and
        // size 4. They claim the same "abcd", which is the overlap under test.
        put32(4 + 2 * 268);
        put32(4);
    }
    img += "abcd";
    testfiles::ScratchDir work;
    ASSERT_TRUE(WriteFile(work / "u.tem", img));
    CDecrypFiles packer(nullptr);
    // Enciphers the hand-made image as it stands, so the frame is sound and the refusal comes from
    // the entry table.
    ASSERT_TRUE(packer.CryptPackFile((work / "u.tem").c_str(), nullptr, true));
    ASSERT_TRUE(WriteFile(site / "u.r", ReadFile(work / "u.r")));
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/u.r") + "\r\ncmd=DEC\r\ndestfile=u.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解压更新包失败,文件:u.r."});
    EXPECT_TRUE(PathExists((game / "u.r").c_str()));
    EXPECT_FALSE(PathExists((game / "a.txt").c_str()));
}

TEST_F(Update, RunsEveryFileCommand) {
    ASSERT_TRUE(WriteFile(site / "files\\new.dat", Pattern(200000)));
    ASSERT_TRUE(WriteFile(site / "files\\tool.txt", "tool"));
    ASSERT_TRUE(WriteFile(game / "old.txt", "old"));
    ASSERT_TRUE(WriteFile(game / "gone\\x.txt", "x"));
    ASSERT_TRUE(WriteFile(game / "ren.txt", "ren"));
    ASSERT_TRUE(WriteFile(game / "gone2\\y.txt", "y"));
    for (const char* name : {"pat\\a.tmp", "pat\\b.tmp", "pat\\keep.txt"}) ASSERT_TRUE(WriteFile(game / name, "p"));
    // CRE on a folder that is already there must count as done, unlike CRE on an existing file,
    // which fails in the next test.
    ASSERT_TRUE(MakeDirectory((game / "exists").c_str()));
    const std::string url = server.Url("/files/new.dat");
    // The order matters: list0 downloads new.dat, making its folders on the way, and list1 copies
    // it. The leading backslash in list0 still means the game folder. DEL of a missing file in
    // list7 is no failure. list8 has action=4, which is traced but not carried out, so copy.dat is
    // expected to stay. list9 downloads tool.txt and then deletes it, so it appears nowhere
    // afterwards.
    Publish("[list0]\r\naction=2\r\nsrcfile=" + url + "\r\ndestfile=\\deep\\er\\new.dat\r\n"
            "[list1]\r\naction=1\r\ncmd=COPY\r\nsrcfile=deep\\er\\new.dat\r\ndestfile=copy.dat\r\n"
            "[list2]\r\naction=1\r\ncmd=MOVE\r\nsrcfile=old.txt\r\ndestfile=moved.txt\r\n"
            "[list3]\r\naction=1\r\ncmd=REN\r\nsrcfile=ren.txt\r\ndestfile=renamed.txt\r\n"
            "[list4]\r\naction=1\r\ncmd=CRE\r\ndestfile=exists\r\n"
            "[list5]\r\naction=1\r\ncmd=CRE\r\ndestfile=newdir\r\n"
            "[list6]\r\naction=1\r\ncmd=DEL\r\ndestfile=gone\r\n"
            "[list7]\r\naction=1\r\ncmd=DEL\r\ndestfile=never-there.txt\r\n"
            "[list8]\r\naction=4\r\ncmd=DEL\r\ndestfile=copy.dat\r\n"
            "[list9]\r\naction=3\r\nsrcfile=" + server.Url("/files/tool.txt") + "\r\ncmd=DEL\r\ndestfile=tool.txt\r\n"
            // A folder named with a trailing backslash, and a pattern inside one folder.
            "[list10]\r\naction=1\r\ncmd=DEL\r\ndestfile=gone2\\\r\n"
            "[list11]\r\naction=1\r\ncmd=DEL\r\ndestfile=pat\\*.tmp\r\n"
            "[list12]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    auto tree = Tree(game.path());
    tree.erase("output.txt");
    // Tree lists folders with a trailing backslash and empty contents. gone, gone2 and tool.txt
    // are absent because their entries removed them, and of pat only the file outside the pattern
    // is left.
    const std::map<std::string, std::string> expected = {
        {"deep\\", ""},       {"deep\\er\\", ""}, {"deep\\er\\new.dat", Pattern(200000)},
        {"copy.dat", Pattern(200000)}, {"moved.txt", "old"}, {"renamed.txt", "ren"},
        {"exists\\", ""},     {"newdir\\", ""}, {"pat\\", ""}, {"pat\\keep.txt", "p"},
    };
    EXPECT_EQ(tree, expected);
    const auto lines = OutputLines();
    // One line for each entry from list0 to list11; the closing action=0 is not traced.
    ASSERT_EQ(lines.size(), 12u);
    // The fields are source, destination, action and command. An empty field leaves its separators
    // standing, and the destination is shown as the list has it, leading backslash included.
    EXPECT_EQ(lines[0], "执行命令:" + url + "-----\\deep\\er\\new.dat-----2-----");
    EXPECT_EQ(lines[2], "执行命令:old.txt-----moved.txt-----1-----MOVE");
    EXPECT_EQ(lines[8], "执行命令:-----copy.dat-----4-----DEL");
}

TEST_F(Update, FailingCommandsShowTheirTextAndStop) {
    ASSERT_TRUE(WriteFile(game / "a.txt", "a"));
    ASSERT_TRUE(WriteFile(game / "b.txt", "b"));
    ASSERT_TRUE(WriteFile(game / "file", "not a folder"));
    const std::string dir = game.path();
    // These lists pass the check and fail only when the entry runs. 183 is the system's "already
    // exists": REN does not overwrite b.txt, and a file in the way stops CRE. 3 is "path not
    // found": CRE makes one level, and the parent "missing" is not there. The commands without
    // srcfile show that a source is asked for at run time, while a missing destfile is refused
    // before the start.
    const struct { std::string entry; std::string box; } cases[] = {
        {"cmd=REN\r\nsrcfile=a.txt\r\ndestfile=b.txt",
         "rename执行失败,源文件:" + dir + "\\a.txt,目标文件:" + dir + "\\b.txt.错误号:183"},
        {"cmd=CRE\r\ndestfile=missing\\child", "CreateDirectory执行失败,目录:" + dir + "\\missing\\child.错误号:3"},
        {"cmd=CRE\r\ndestfile=file", "CreateDirectory执行失败,目录:" + dir + "\\file.错误号:183"},
        {"cmd=ZAP\r\ndestfile=a.txt", "未知的更新命令. ZAP"},
        {"cmd=MOVE\r\ndestfile=a.txt", "执行更新列表文件错误,动作为移动文件但源文件路径为空."},
        {"cmd=COPY\r\ndestfile=a.txt", "执行更新列表文件错误,动作为复制文件但源文件路径为空."},
        {"cmd=REN\r\ndestfile=a.txt", "执行更新列表文件错误,动作为重命名但源文件路径为空."},
        {"cmd=EXEC\r\ndestfile=nosuch.exe", "找不到\"" + dir + "\\nosuch.exe\"文件."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Boxes().clear();
        Publish("[list0]\r\naction=1\r\n" + c.entry + "\r\n[list1]\r\naction=1\r\ncmd=CRE\r\ndestfile=after\r\n"
                "[list2]\r\naction=0\r\n");
        EXPECT_EQ(Run(), static_cast<DWORD>(-1));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(PathExists((game / "after").c_str())) << "the list stops at the failed entry";
    }
}

TEST_F(Update, DownloadsAreRetriedThenGiveUp) {
    ASSERT_TRUE(WriteFile(site / "f.bin", "content"));
    // Three refusals are well below the limit of 100 attempts, so the fourth request brings the
    // file and no box appears.
    server.FailNext("/f.bin", 404, 3);
    Publish("[list0]\r\naction=2\r\nsrcfile=" + server.Url("/f.bin") + "\r\ndestfile=f.bin\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(ReadFile(game / "f.bin"), "content");

    // Forgets the first run's requests so that the count below covers the second run alone.
    server.ClearRequests();
    Publish("[list0]\r\naction=2\r\nsrcfile=" + server.Url("/f.bin?status=500") +
            "\r\ndestfile=g.bin\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"网络连接中断，请重新下载."});
    // One request each for the configuration and the list, then 100 attempts at the file.
    EXPECT_EQ(server.Requests().size(), 2u + 100u);
}

TEST_F(Update, DownloadMustMatchItsMd5WhenOneIsGiven) {
    ASSERT_TRUE(WriteFile(site / "abc.txt", "abc"));
    // The sum is that of "abc" in capital letters, so letter case must not matter in the
    // comparison.
    Publish("[list0]\r\naction=2\r\nsrcfile=" + server.Url("/abc.txt") +
            "\r\ndestfile=ok.txt\r\nmd5=900150983CD24FB0D6963F7D28E17F72\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(ReadFile(game / "ok.txt"), "abc");
    // This sum has the right form, unlike the md5=1234 refused with the whole list earlier, so the
    // list is accepted and the mismatch appears after the download.
    Publish("[list0]\r\naction=2\r\nsrcfile=" + server.Url("/abc.txt") +
            "\r\ndestfile=bad.txt\r\nmd5=00000000000000000000000000000000\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"下载文件校验失败,文件:bad.txt."});
    EXPECT_FALSE(PathExists((game / "bad.txt").c_str())) << "not resumed by the next run";
}

TEST_F(Update, DecUnpacksIntoTheGameFolder) {
    // The name of the packed folder, here patch, does not become part of the unpacked paths: a.txt
    // lands directly in the game folder.
    MakePack({{"a.txt", "A"}, {"sub\\b.txt", "B"}}, "patch", site / "u.r");
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/u.r") + "\r\ncmd=DEC\r\ndestfile=u.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadFile(game / "a.txt"), "A");
    EXPECT_EQ(ReadFile(game / "sub\\b.txt"), "B");
    EXPECT_FALSE(PathExists((game / "u.r").c_str()));

    // A pack that cannot be read fails the entry and stays for a later run.
    ASSERT_TRUE(WriteFile(site / "bad.r", std::string(24, 'x')));
    // 24 bytes are a header and one block, a valid frame length, so it is the contents that make
    // the pack unreadable and not its size.
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/bad.r") + "\r\ncmd=DEC\r\ndestfile=bad.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解压更新包失败,文件:bad.r."});
    EXPECT_TRUE(PathExists((game / "bad.r").c_str()));
}

TEST_F(Update, DecMergesAPatchIntoTheGamesOwnPack) {
    // The base name may end in a character whose second byte is 0x5C (\xD2\x5C in code page
    // 936): the game's pack is still found under it.
    for (const std::string B : {"\xD2\x5C", "data"}) {
        // "data" has to come last: the part after the loop still uses the upd.r of the final
        // round, which carries data\data.r.
        SCOPED_TRACE(B);
        // UpdatePackName gives just B.r; both the game and the update keep that pack as B\B.r, in
        // a folder of the same base name.
        const std::string own = B + "\\" + B + ".r";
        MakePack({{"a.txt", "old a"}, {"b.txt", "keep b"}}, "data", game / own);
        // The update carries the patch pack B\B.r and a loose file.
        testfiles::ScratchDir work;
        // The patch is made outside the upd folder and then copied in, so the outer pack holds it
        // as one ordinary file. Two packs are thus nested: upd.r around B.r.
        MakePack({{"a.txt", "new a"}, {"c\\c.txt", "added c"}}, "data", work / "data.r");
        ASSERT_TRUE(WriteFile(work / ("upd\\" + own), ReadFile(work / "data.r")));
        ASSERT_TRUE(WriteFile(work / ("upd\\" + B + "\\readme.txt"), "loose"));
        CDecrypFiles packer(nullptr);
        ASSERT_TRUE(packer.PackDirectory((work / "upd").c_str(), (work / "upd.tem").c_str()));
        ASSERT_TRUE(packer.CryptPackFile((work / "upd.tem").c_str(), nullptr, true));
        ASSERT_TRUE(WriteFile(site / "upd.r", ReadFile(work / "upd.r")));

        Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
                "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=" + B + ".r\r\n[list1]\r\naction=0\r\n");
        EXPECT_EQ(Run(), 0u);
        EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
        // Files of the update other than the patch pack go to the game folder as they are.
        EXPECT_EQ(ReadFile(game / (B + "\\readme.txt")), "loose");
        EXPECT_FALSE(PathExists((game / "upd.r").c_str()));
        // The merged pack replaced the game's: unpack it to see what it holds.
        CDecrypFiles unpacker(nullptr);
        ASSERT_TRUE(unpacker.UnpackPackFile(game / own, work / "check", 0, nullptr));
        // The patch wins where both packs hold a file, as with a.txt; b.txt is kept from the
        // game's pack, and c.txt is added with its folder.
        const std::map<std::string, std::string> merged = {
            {"a.txt", "new a"}, {"b.txt", "keep b"}, {"c\\", ""}, {"c\\c.txt", "added c"}};
        EXPECT_EQ(Tree(work / "check"), merged);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        EXPECT_FALSE(PathExists((std::string(temp) + "zqupdate" + std::to_string(GetCurrentProcessId())).c_str()))
            << "the work folder is removed";
    }

    // A game pack that is there but unreadable fails the entry (the last update is served still).
    ASSERT_TRUE(WriteFile(game / "data\\data.r", std::string(40, 'z')));
    // 40 bytes are a header and two blocks, again a valid frame length, so the pack fails on its
    // contents. It must be left unchanged after the failure.
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
            "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=data.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"解压更新包失败,文件:data\\data.r."});
    EXPECT_EQ(ReadFile(game / "data\\data.r"), std::string(40, 'z'));
}

TEST_F(Update, DecLeavesAnotherProgramsTemporaryFolderAlone) {
    // The temporary folder is shared: a folder there under the pack's base name is not ours
    // to empty or to move into the game folder.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string theirs = std::string(temp) + "zqupdata";
    ASSERT_TRUE(WriteFile(theirs + "\\notes.txt", "someone else's"));
    // The pack has no zqupdata\zqupdata.r inside, so there is nothing to merge and its file goes
    // straight to the game folder.
    MakePack({{"zqupdata\\x.txt", "x"}}, "upd", site / "upd.r");
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
            "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=zqupdata.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(ReadFile(theirs + "\\notes.txt"), "someone else's");
    auto tree = Tree(game.path());
    tree.erase("output.txt");
    // A notes.txt in this tree would mean that the engine had worked in the shared folder and
    // carried the other program's file along.
    const std::map<std::string, std::string> expected = {{"zqupdata\\", ""}, {"zqupdata\\x.txt", "x"}};
    EXPECT_EQ(tree, expected);
    testfiles::RemoveTree(theirs);
}

TEST_F(Update, DecMergeOfACompressedGamePackStaysReadable) {
    // A pack whose path holds ".zip" is read as a gzip stream, so the merged pack that
    // replaces such a game pack must be one as well.
    MakePack({{"a.txt", "old a"}, {"b.txt", "keep b"}}, "data", game / "data.zip\\data.zip.r", true);
    testfiles::ScratchDir work;
    // The patch is compressed too, because its path inside the update also holds ".zip" and is
    // read by the same rule.
    MakePack({{"a.txt", "new a"}}, "data", work / "patch.r", true);
    // The outer pack stays uncompressed, as upd.r has no ".zip" in its path. The patch is passed
    // as file contents, NUL bytes included, which std::string carries unchanged.
    MakePack({{"data.zip\\data.zip.r", ReadFile(work / "patch.r")}}, "upd", site / "upd.r");
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
            "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=data.zip.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    CDecrypFiles unpacker(nullptr);
    // Reading by a path with ".zip" expects a gzip stream, so unpacking succeeds only if the
    // merged pack was written as one.
    ASSERT_TRUE(unpacker.UnpackPackFile(game / "data.zip\\data.zip.r", work / "check", 0, nullptr));
    const std::map<std::string, std::string> merged = {{"a.txt", "new a"}, {"b.txt", "keep b"}};
    EXPECT_EQ(Tree(work / "check"), merged);
}

TEST_F(Update, CancelEndsTheWorkerWithoutABox) {
    ASSERT_TRUE(WriteFile(site / "slow.bin", Pattern(600000)));
    // The slowed server gives the other thread time to cancel while slow.bin is still arriving.
    server.SetRate(300000);
    Publish("[list0]\r\naction=2\r\nsrcfile=" + server.Url("/slow.bin") +
            "\r\ndestfile=slow.bin\r\n[list1]\r\naction=1\r\ncmd=CRE\r\ndestfile=after\r\n[list2]\r\naction=0\r\n");
    std::thread canceller([&] {
        // Waits until 30000 bytes are on disk, so that the cancel falls inside the transfer. The
        // limit of 500 waits of 10 ms, about 5 seconds, lets the thread end even if no data comes.
        for (int i = 0; i < 500 && FileSize((game / "slow.bin").c_str()) < 30000; ++i) Sleep(10);
        g_bCancel = true;
    });
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    // The thread uses this test's objects by reference, so it must have ended before they go away.
    canceller.join();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(PathExists((game / "after").c_str()));
    EXPECT_LT(FileSize((game / "slow.bin").c_str()), 600000);
}

namespace {
// Raises the cancel flag from within the progress report itself. The cancel thus falls into the
// work on the pack at a fixed point, without a second thread or waiting.
struct CancelOnProgress : IDecryptCallBack {
    void OnProgress(int, int) override { g_bCancel = true; }
};
}  // namespace

TEST_F(Update, CancelDuringDecRemovesTheWorkFolder) {
    MakePack({{"data.r", "patch"}, {"x.txt", "x"}}, "upd", site / "upd.r");
    CancelOnProgress sink;
    g_pUpdateDlg = &sink;
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/upd.r") +
            "\r\ncmd=DEC\r\ndestfile=upd.r\r\nUpdatePackName=data.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), static_cast<DWORD>(-1));
    // sink lives on this test's stack, so the global pointer is cleared before the test ends;
    // otherwise a later run would report to a dead object.
    g_pUpdateDlg = nullptr;
    // A failed entry returns the same code as a cancel but shows a box, so the empty list proves
    // that the cancel ended the run.
    EXPECT_TRUE(Boxes().empty());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    EXPECT_FALSE(PathExists((std::string(temp) + "zqupdate" + std::to_string(GetCurrentProcessId())).c_str()));
    EXPECT_FALSE(PathExists((game / "x.txt").c_str()));
}

TEST_F(Update, PackPasswordComesFromTheSettingsFile) {
    ASSERT_TRUE(WriteFile(game / "updateconfig.ini", "[config]\r\npackpassword=777111\r\npackkeymask=0x33\r\n"));
    // The pack is made with the values from the file, then the built-in ones are put back. The run
    // at the end can read u.r only if LoadPackSettings really took the password from the file.
    SetPackPassword("777111");
    SetPackKeyMask(0x33);
    MakePack({{"a.txt", "A"}}, "p", site / "u.r");
    SetPackPassword(nullptr);   // the built-in values until the settings file is read
    SetPackKeyMask(0x5A);
    LoadPackSettings((game / "updateconfig.ini").c_str());
    // The file loaded so far has no packimagelimit, so the default must still hold.
    EXPECT_EQ(PackImageLimit(), kDefaultPackImageLimit);
    // Values are in MiB, and the rows build on each other: a refused value keeps the limit of the
    // row before. 1000 and 4096 are refused and leave 2048. The last value would wrap to 2048 in
    // 32 bits, since 4294967296 - 4294965248 = 2048, so a result of 1024 shows that it was
    // refused.
    const struct { const char* value; uint64_t limit; } limits[] = {
        {"2048", uint64_t(2048) << 20}, {"1000", uint64_t(2048) << 20}, {"4096", uint64_t(2048) << 20},
        {"1024", uint64_t(1024) << 20}, {"-4294965248", uint64_t(1024) << 20}};
    for (const auto& l : limits) {
        ASSERT_TRUE(WriteFile(game / "limit.ini", std::string("[config]\r\npackimagelimit=") + l.value + "\r\n"));
        LoadPackSettings((game / "limit.ini").c_str());
        EXPECT_EQ(PackImageLimit(), l.limit) << l.value;
    }
    // The key mask keeps the value in force unless the text is a number up to 255.
    const struct { const char* value; uint8_t mask; } masks[] = {
        {"0x21", 0x21}, {"256", 0x21}, {"-4294967041", 0x21}, {"-1", 0x21}, {"77", 77}};
    for (const auto& m : masks) {
        ASSERT_TRUE(WriteFile(game / "mask.ini", std::string("[config]\r\npackkeymask=") + m.value + "\r\n"));
        LoadPackSettings((game / "mask.ini").c_str());
        EXPECT_EQ(GetPackKeyMask(), m.mask) << m.value;
    }
    // The loop left the mask at 77, but u.r was made under 0x33 and can be read only with that.
    SetPackKeyMask(0x33);
    Publish("[list0]\r\naction=3\r\nsrcfile=" + server.Url("/u.r") + "\r\ncmd=DEC\r\ndestfile=u.r\r\n[list1]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(ReadFile(game / "a.txt"), "A");
    SetPackPassword(nullptr);
    SetPackKeyMask(0x5A);
    // The trace log names the steps and never the password.
    const std::string log = ReadFile(std::string(GetExeDirectory()) + "\\log\\temp.txt");
    // These two finds show that the log was really written; without them an empty file would pass
    // the password check that follows.
    EXPECT_NE(log.find("Entry StartUpdate"), std::string::npos);
    EXPECT_NE(log.find("update ....21"), std::string::npos);
    EXPECT_EQ(log.find("777111"), std::string::npos);
}

TEST_F(Update, ExecStartsAProgramOfTheGameFolderAndGoesOn) {
    // This test program itself, copied into the game folder, only lists its tests.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(MakeDirectory((game / "my tools").c_str()));
    ASSERT_TRUE(CopyFileA(self, (game / "my tools\\t.exe").c_str(), FALSE));
    // The quotes keep the blank in the folder name from ending the program path; the rest is
    // passed as arguments. Listing instead of running the tests keeps the copy from reaching this
    // test and starting itself again. The report has a relative name, so the place where it
    // appears tells the folder the program was started in.
    Publish("[list0]\r\naction=1\r\ncmd=EXEC\r\ndestfile=\"my tools\\t.exe\" --gtest_list_tests "
            "--gtest_output=xml:ran.xml\r\n[list1]\r\naction=1\r\ncmd=CRE\r\ndestfile=after\r\n[list2]\r\naction=0\r\n");
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_TRUE(IsDirectory((game / "after").c_str()));
    // It ran in the game folder: its report lands there.
    for (int i = 0; i < 200 && !PathExists((game / "ran.xml").c_str()); ++i) Sleep(50);
    EXPECT_TRUE(PathExists((game / "ran.xml").c_str()));
    // Windows does not delete a program file while it is running, so this tries for up to 100
    // waits of 50 ms, about 5 seconds, until the copy has ended and the game folder can be
    // cleared.
    for (int i = 0; i < 100 && !DeleteFileA((game / "my tools\\t.exe").c_str()); ++i) Sleep(50);
}
