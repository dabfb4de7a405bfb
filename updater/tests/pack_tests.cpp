/*
 * Tests packing and unpacking with images made by PackDirectory or built by hand, byte by byte. An
 * image is a 32-bit count, then one 268-byte record per entry (name, offset, length), then the
 * contents; offsets count from the start of the image. Put32 and Record write these parts,
 * MakePackFile turns the image into an enciphered pack, and UnpackPackFile writes it below a
 * scratch folder that Tree reads back for comparison. Path code page, image limit and free-space
 * probe are shared settings, so a test that changes one puts the old value back.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/PackImage.h"
#include "updater/tests/TestFiles.h"

namespace {

using testfiles::ReadFile;
using testfiles::ScratchDir;
using testfiles::Tree;
using testfiles::WriteFile;

// Collects the reported percentages in order. It expects id 7, so a test that uses it must pass 7
// to UnpackPackFile.
struct Recorder : IDecryptCallBack {
    std::vector<int> percents;
    void OnProgress(int id, int percent) override {
        EXPECT_EQ(id, 7);
        percents.push_back(percent);
    }
};

// Appends the lowest byte first whatever the host's byte order: 272, or 0x110, becomes 10 01 00
// 00.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Fills the name up to 260 bytes with NULs and adds two 32-bit numbers, 268 bytes in all. At least
// one NUL must remain for the name to be valid, so names may have up to 259 bytes.
std::string Record(const std::string& name, uint32_t offset, uint32_t length) {
    std::string r = name;
    r.resize(260, '\0');
    Put32(r, offset);
    Put32(r, length);
    return r;
}

// Enciphers an image into <dir>\<name>.r; a name holding ".zip" gets a gzip stream inside.
std::string MakePackFile(const ScratchDir& dir, const std::string& name, const std::string& image) {
    // CryptPackFile writes its result beside the input with .tem replaced by .r, which is the path
    // returned at the end.
    const std::string tem = dir / (name + ".tem");
    // The name may contain a folder, as in "x.zip.dir\p", which has to exist before the image is
    // written.
    MakeDirectories(tem.substr(0, tem.rfind('\\')));
    if (name.find(".zip") != std::string::npos) {
        gzFile gz = gzopen(NativePath(tem.c_str()).c_str(), "wb");
        // EXPECT is used in this helper because ASSERT returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_TRUE(gz);
        if (!image.empty()) gzwrite(gz, image.data(), static_cast<unsigned>(image.size()));
        // Closing writes out what zlib still buffers and the gzip trailer; the file must be
        // complete before it is enciphered.
        gzclose(gz);
    } else {
        EXPECT_TRUE(WriteFile(tem, image));
    }
    CDecrypFiles files(nullptr);
    EXPECT_TRUE(files.CryptPackFile(tem.c_str(), nullptr, true));
    return dir / (name + ".r");
}

// Covers an empty file, a name with a leading dot, nested folders and a file of 70000 bytes. The
// .svn folder is there to be left out, while .hidden must be packed.
void MakeSampleTree(const std::string& root) {
    ASSERT_TRUE(WriteFile(root + "\\a.txt", "alpha"));
    ASSERT_TRUE(WriteFile(root + "\\empty.dat", ""));
    ASSERT_TRUE(WriteFile(root + "\\.hidden", "dot file"));
    ASSERT_TRUE(WriteFile(root + "\\sub\\b.bin", std::string(70000, '\x5c')));
    ASSERT_TRUE(WriteFile(root + "\\sub\\deeper\\c.txt", "gamma"));
    ASSERT_TRUE(WriteFile(root + "\\.svn\\entries", "not packed"));
}

}  // namespace

// Both ways start from the same image: one enciphers it directly, the other gzips it first. The
// packed folder's own name, data, is dropped on unpacking, so the tree in out is compared with the
// inside of src.
TEST(PackDirectory, RoundTripsAFolderTreePlainAndCompressed) {
    for (const char* kind : {"plain", "compressed"}) {
        SCOPED_TRACE(kind);
        ScratchDir dir;
        const std::string src = dir / "data";
        MakeSampleTree(src);
        CDecrypFiles files(nullptr);
        const std::string image = dir / "data.tem";
        ASSERT_TRUE(files.PackDirectory(src.c_str(), image.c_str()));
        std::string pack;
        if (std::string(kind) == "plain") {
            ASSERT_TRUE(files.CryptPackFile(image.c_str(), nullptr, true));
            pack = dir / "data.r";
        } else {
            pack = MakePackFile(dir, "data.zip", ReadFile(image));
        }
        Recorder progress;
        CDecrypFiles unpacker(&progress);
        const std::string out = dir / "out";
        ASSERT_TRUE(unpacker.UnpackPackFile(pack, out, 7, nullptr));
        auto expected = Tree(src);
        expected.erase(".svn\\");
        expected.erase(".svn\\entries");
        EXPECT_EQ(Tree(out), expected);
        ASSERT_FALSE(progress.percents.empty());
        EXPECT_EQ(progress.percents.back(), 100);
        // Repeated values are allowed, but a report must not fall below the one before it.
        for (std::size_t i = 1; i < progress.percents.size(); ++i)
            EXPECT_LE(progress.percents[i - 1], progress.percents[i]);
        EXPECT_FALSE(PathExists((pack + ".tmp").c_str())) << "no deciphered copy is left";
        EXPECT_FALSE(PathExists((pack + ".tmp2").c_str()));
    }
}

TEST(PackDirectory, WritesTheImageLayout) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFile(dir / "pk\\sub\\e.txt", ""));
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.PackDirectory((dir / "pk").c_str(), (dir / "pk.tem").c_str()));
    std::string expect;
    Put32(expect, 1);
    // The content area starts at 4 + 268 = 272. An empty file still gets that offset, which here
    // equals the size of the image, so an offset at the very end is valid for length 0.
    expect += Record("pk\\sub\\e.txt", 272, 0);
    EXPECT_EQ(ReadFile(dir / "pk.tem"), expect);

    ASSERT_TRUE(WriteFile(dir / "two\\x.txt", "xyz"));
    ASSERT_TRUE(files.PackDirectory((dir / "two").c_str(), (dir / "two.tem").c_str()));
    const std::string img = ReadFile(dir / "two.tem");
    ASSERT_EQ(img.size(), 272u + 3);
    // c_str() ends the comparison at the first NUL; the 260-byte field itself would differ from
    // the short name by its padding.
    EXPECT_EQ(img.substr(4, 260).c_str(), std::string("two\\x.txt"));
    EXPECT_EQ(img.substr(272), "xyz");
}

TEST(PackDirectory, FailsRatherThanOmitting) {
    ScratchDir dir;
    CDecrypFiles files(nullptr);
    EXPECT_FALSE(files.PackDirectory("", (dir / "p.tem").c_str()));
    EXPECT_FALSE(files.PackDirectory((dir / "missing").c_str(), (dir / "p.tem").c_str()));
    // A stored name of 260 characters or more does not fit the record.
    const std::string part(70, 'n');
    // The stored name is "lp", four parts of 70 and four separators, 286 characters in all.
    // Packing must fail as a whole and leave no image, since a pack without this file would look
    // complete.
    ASSERT_TRUE(WriteFile(dir / ("lp\\" + part + "\\" + part + "\\" + part + "\\" + part), "x"));
    EXPECT_FALSE(files.PackDirectory((dir / "lp").c_str(), (dir / "p.tem").c_str()));
    EXPECT_FALSE(PathExists((dir / "p.tem").c_str()));
}

TEST(PackDirectory, RoundTripsMoreFilesThanTheRuntimeCanKeepOpen) {
    ScratchDir dir;
    // Holding one open file per entry until the end would exhaust the runtime's streams, so each
    // has to be closed as the work goes on, in packing and unpacking alike.
    const int count = 2200;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(WriteFile(dir / ("many\\f" + std::to_string(i)), std::to_string(i)));
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.PackDirectory((dir / "many").c_str(), (dir / "many.tem").c_str()));
    const std::string img = ReadFile(dir / "many.tem");
    PackIndexMap map;
    ASSERT_TRUE(ParsePackIndex(static_cast<uint32_t>(img.size()), reinterpret_cast<const uint8_t*>(img.data()), map));
    EXPECT_EQ(map.size(), static_cast<std::size_t>(count));
    // And back: every file arrives, with its own content.
    ASSERT_TRUE(files.CryptPackFile((dir / "many.tem").c_str(), nullptr, true));
    Recorder progress;
    CDecrypFiles unpacker(&progress);
    ASSERT_TRUE(unpacker.UnpackPackFile(dir / "many.r", dir / "out", 7, nullptr));
    const auto tree = Tree(dir / "out");
    ASSERT_EQ(tree.size(), static_cast<std::size_t>(count));
    // Every 97th file is enough here, 23 in all; the tree's size has already shown that none is
    // missing.
    for (int i = 0; i < count; i += 97) EXPECT_EQ(tree.at("f" + std::to_string(i)), std::to_string(i));
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_GE(progress.percents.size(), count + 2u) << "one report per file, then 100";
    EXPECT_EQ(progress.percents.back(), 100);
}

TEST(UnpackPackFile, LowerCasesNamesAndLetsTheLaterTwinWin) {
    ScratchDir dir;
    std::string img;
    Put32(img, 3);
    // Three records end at 4 + 804 = 808. "hi" lies there, "old" at 810 and "new" at 813.
    const uint32_t start = 4 + 3 * 268;
    img += Record("Data\\Sub\\Readme.TXT", start, 2);
    img += Record("Data\\X.dat", start + 2, 3);
    img += Record("Data\\x.dat", start + 5, 3);
    img += "hiold" "new";
    const std::string pack = MakePackFile(dir, "p", img);
    // An existing read-only file is overwritten.
    ASSERT_TRUE(WriteFile(dir / "out\\x.dat", "ro"));
#ifdef _WIN32
    // Opening a read-only file for writing fails on Windows, so the unpacker has to deal with the
    // attribute before it can replace the content.
    SetFileAttributesA((dir / "out\\x.dat").c_str(), FILE_ATTRIBUTE_READONLY);
#endif
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    const auto tree = Tree(dir / "out");
    // The three are the folder sub, the file in it and x.dat; both spellings of the last lead to
    // one file.
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree.at("sub\\readme.txt"), "hi");
    EXPECT_EQ(tree.at("x.dat"), "new");
}

TEST(UnpackPackFile, TheLaterTwinWinsInEveryCodePage) {
    // Twins differ in the case of a letter after a byte that leads no character in the code
    // page (0xC4 in 1252, the one-byte katakana 0xB1 in 932): the later record is written.
    const struct { unsigned cp; const char* earlier; const char* later; const char* file; } cases[] = {
        {1252, "d\\\xC4x.dat", "d\\\xC4X.dat", "out\\\xC4x.dat"},
        {932, "d\\\xB1x.dat", "d\\\xB1X.dat", "out\\\xB1x.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        // Set before the pack is made, so that making, unpacking and checking all read the names
        // in the same code page. Taking the first byte for a lead byte would hide the X after it
        // from lower-casing, and the twins would not be recognised.
        const unsigned old = SetPathCodePage(c.cp);
        ScratchDir dir;
        std::string img;
        Put32(img, 2);
        img += Record(c.earlier, 4 + 2 * 268, 3);
        img += Record(c.later, 4 + 2 * 268 + 3, 3);
        img += "oldnew";
        const std::string pack = MakePackFile(dir, "p", img);
        CDecrypFiles files(nullptr);
        EXPECT_TRUE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
        EXPECT_EQ(ReadFile(dir / c.file), "new");
        // The code page holds for the whole process; left changed, it would alter how later tests
        // split and fold names.
        SetPathCodePage(old);
    }
}

#ifdef _WIN32
TEST(UnpackPackFile, NamesThatTheFileSystemFoldsToOneFileAreWrittenInMapOrder) {
    // Greek capitals and small letters (code page 936: A6 A1.., A6 C1..) are distinct keys of
    // the index but one file each to the system. With enough entries for the writer threads,
    // each file must hold its later entry (the small letter's) whole, not a mix of the two.
    ScratchDir dir;
    const int fillers = 30, pairs = 6;
    // The earlier entry of each pair has 4 MB and the later one a single byte. Written at the same
    // time, the long write would outlast the short one and leave its bytes in the file.
    const uint32_t big = 4u << 20;
    std::string img, body;
    Put32(img, fillers + 2 * pairs);
    uint32_t at = 4 + (fillers + 2 * pairs) * 268;
    // Records and contents grow in separate strings and are joined at the end. That works because
    // at starts behind the full index, at 4 + 42 * 268 = 11260, and moves on by each length.
    auto add = [&](const std::string& name, const std::string& content) {
        img += Record(name, at, static_cast<uint32_t>(content.size()));
        body += content;
        at += static_cast<uint32_t>(content.size());
    };
    for (int i = 0; i < fillers; ++i) add("d\\f" + std::to_string(100 + i), "f");
    for (int i = 0; i < pairs; ++i) {   // each pair alone in a folder: neighbours in map order
        const std::string folder = "d\\g" + std::to_string(i) + "\\\xA6";
        add(folder + static_cast<char>(0xA1 + i), std::string(big, 'A'));
        add(folder + static_cast<char>(0xC1 + i), "a");
    }
    const std::string pack = MakePackFile(dir, "p", img + body);
    CDecrypFiles files(nullptr);
    EXPECT_TRUE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    const auto tree = Tree(dir / "out");
    EXPECT_EQ(tree.size(), static_cast<std::size_t>(fillers + 2 * pairs)) << "a folder and a file for each pair";
    for (const auto& f : tree) {
        // Passes over the filler files, which begin with f, and the folder entries, which end in a
        // backslash; the six contested files remain.
        if (f.first.rfind("g", 0) != 0 || f.first.back() == '\\') continue;
        EXPECT_TRUE(f.second == "a") << f.first << " holds " << f.second.size() << " bytes";
    }
}
#endif

TEST(UnpackPackFile, WrongPasswordOrBrokenFrameWritesNothing) {
    ScratchDir dir;
    std::string img;
    Put32(img, 1);
    img += Record("d\\f.txt", 272, 1);
    img += "z";
    const std::string pack = MakePackFile(dir, "p", img);
    CDecrypFiles files(nullptr);
    // No password means the default one, with which the pack was made, so an explicit different
    // one must be noticed before any file is written.
    EXPECT_FALSE(files.UnpackPackFile(pack, dir / "out", 0, "000000"));
    EXPECT_TRUE(Tree(dir / "out").empty());
    ASSERT_TRUE(WriteFile(dir / "short.r", std::string(20, 'q')));
    EXPECT_FALSE(files.UnpackPackFile(dir / "short.r", dir / "out", 0, nullptr));
    EXPECT_FALSE(files.UnpackPackFile(dir / "missing.r", dir / "out", 0, nullptr));
    EXPECT_TRUE(Tree(dir / "out").empty());
    // ReadFile returns this text for a file that is not there: the deciphered copy must be gone
    // after a failure too.
    EXPECT_EQ(ReadFile(pack + ".tmp"), "<missing>");
}

TEST(UnpackPackFile, RefusesCorruptImagesAndEscapingNames) {
    const uint32_t s1 = 272;
    auto one = [](const std::string& name, uint32_t off, uint32_t len, const std::string& body) {
        std::string img;
        Put32(img, 1);
        img += Record(name, off, len);
        return img + body;
    };
    std::string noNul;
    Put32(noNul, 1);
    noNul += std::string(260, 'a');
    Put32(noNul, 272);
    Put32(noNul, 0);
    std::string huge;            // 268 * N wraps around in 32 bits
    Put32(huge, 0x0F4F4F50u);
    huge += Record("d\\f", 272, 0);
    std::string negative;
    // In 32 bits 0x80000001 * 268 wraps to 268, and with the 4 bytes of the count that is 272,
    // exactly the size of this image. The count has to be judged in wider arithmetic or by its
    // range.
    Put32(negative, 0x80000001u);
    negative += Record("d\\f", 272, 0);
    std::string tooFew;
    // Two records need 540 bytes, but the image ends at 272.
    Put32(tooFew, 2);
    tooFew += Record("d\\f", 272, 0);
    // Two entries on the same bytes, and two whose ranges overlap: a small download would
    // write far more than it holds.
    const uint32_t s2 = 4 + 2 * 268;
    auto two = [](uint32_t offA, uint32_t lenA, uint32_t offB, uint32_t lenB, const std::string& body) {
        std::string img;
        Put32(img, 2);
        img += Record("d\\a.txt", offA, lenA);
        img += Record("d\\b.txt", offB, lenB);
        return img + body;
    };
    // Each image breaks one rule. The offset 0xFFFFFFF0 plus 0x20 wraps to 16 in 32 bits and would
    // seem to lie inside the image. Windows drops dots and blanks at the end of a name and treats
    // con.txt as a device, so such names would not reach the file they spell.
    const struct { const char* what; std::string image; } cases[] = {
        {"three bytes", "abc"},
        {"content past the end", one("d\\f.txt", s1, 100, "short")},
        {"offset past the end", one("d\\f.txt", 0xFFFFFFF0u, 0x20, "")},
        {"name without NUL", noNul},
        {"count wraps in 32 bits", huge},
        {"negative count", negative},
        {"fewer records than the count", tooFew},
        {"parent folder", one("d\\..\\..\\evil.txt", s1, 1, "e")},
        {"drive letter", one("d\\C:\\evil.txt", s1, 1, "e")},
        {"absolute name", one("\\evil.txt", s1, 1, "e")},
        {"parent folder with dots and blank", one("d\\... \\evil.txt", s1, 1, "e")},
        {"same bytes twice", two(s2, 4, s2, 4, "abcd")},
        {"overlapping bytes", two(s2, 4, s2 + 2, 4, "abcdef")},
        {"one inside the other", two(s2, 6, s2 + 1, 2, "abcdef")},
        {"device name", one("d\\sub\\con.txt", s1, 1, "e")},
        {"folder with a trailing dot", one("d\\sub.\\evil.txt", s1, 1, "e")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string pack = MakePackFile(dir, "p", c.image);
        CDecrypFiles files(nullptr);
        // The target lies two levels below dir, so that names climbing one or two folders land
        // where the checks below look for them.
        EXPECT_FALSE(files.UnpackPackFile(pack, dir / "in\\out", 0, nullptr));
        EXPECT_TRUE(Tree(dir / "in\\out").empty());
        EXPECT_FALSE(PathExists((dir / "evil.txt").c_str()));
        EXPECT_FALSE(PathExists((dir / "in\\evil.txt").c_str()));
    }
}

TEST(UnpackPackFile, EntryNamesAreCutAtCharactersNotAtBytes) {
    // In code page 936 the 0x5C after 0x81 is the second byte of a character: the packed
    // folder's name is that character followed by "..", and below it lies escaped.txt.
    ScratchDir dir;
    std::string img;
    Put32(img, 2);
    // Cutting at the byte 0x5C would leave "..\escaped.txt" after the first part and put the file
    // into in, beside out. The second record has such a byte inside its file name, which must
    // survive splitting and lower-casing unchanged.
    img += Record("\x81\x5C..\\escaped.txt", 4 + 2 * 268, 3);
    img += Record("\x81\x5C..\\Sub\\\xC4\x5C.txt", 4 + 2 * 268 + 3, 2);
    img += "escok";
    const std::string pack = MakePackFile(dir, "p", img);
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.UnpackPackFile(pack, dir / "in\\out", 0, nullptr));
    EXPECT_FALSE(PathExists((dir / "in\\escaped.txt").c_str()));
    const std::map<std::string, std::string> expected = {
        {"escaped.txt", "esc"}, {"sub\\", ""}, {"sub\\\xC4\x5C.txt", "ok"}};
    EXPECT_EQ(Tree(dir / "in\\out"), expected);
}

TEST(UnpackPackFile, TheInflatedImageIsCapped) {
    ScratchDir dir;
    std::string img;
    Put32(img, 1);
    img += Record("d\\big.bin", 272, 3 << 20);
    img += std::string(3 << 20, 'b');
    const std::string pack = MakePackFile(dir, "p.zip", img);
    // The image has 3 MB and 272 bytes, though the pack is far smaller because it repeats one
    // letter. A limit of 2 MB must stop the inflating and one of 4 MB let it finish, so the
    // inflated size is what counts.
    const uint64_t old = SetPackImageLimit(2 << 20);
    CDecrypFiles files(nullptr);
    EXPECT_FALSE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    EXPECT_TRUE(Tree(dir / "out").empty());
    SetPackImageLimit(4 << 20);
    EXPECT_TRUE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    SetPackImageLimit(old);
    EXPECT_EQ(FileSize((dir / "out\\big.bin").c_str()), 3 << 20);
}

namespace {
// The probe is a plain function without captures, so it notes the folders it is asked about here;
// a test clears the list before use.
std::vector<std::wstring> g_asked;
uint64_t TenBytesFree(const std::wstring& folder) {
    g_asked.push_back(folder);
    return 10;
}
}  // namespace

// Each entry of 6 bytes would fit into the 10 that are free, but both need 12. The sum has to be
// checked before the first file is written, and the volume is asked once, not per entry.
TEST(UnpackPackFile, NeedsRoomForEveryEntryOnTheTargetVolume) {
    ScratchDir dir;
    std::string img;
    Put32(img, 2);
    img += Record("d\\a", 4 + 2 * 268, 6);
    img += Record("d\\b", 4 + 2 * 268 + 6, 6);
    img += "aaaaaabbbbbb";
    const std::string pack = MakePackFile(dir, "p", img);
    const FreeSpaceProbe old = SetFreeSpaceProbe(&TenBytesFree);
    CDecrypFiles files(nullptr);
    g_asked.clear();
    EXPECT_FALSE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    // Put back before the checks, so that the second unpacking below asks the real volume.
    SetFreeSpaceProbe(old);
    EXPECT_TRUE(Tree(dir / "out").empty());
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_TRUE(files.UnpackPackFile(pack, dir / "out", 0, nullptr)) << "the real volume has room";
}

namespace {
uint64_t NoRoom(const std::wstring&) { return 0; }
}  // namespace

TEST(UnpackPackFile, DeepNamesCostMemoryInProportionToTheIndex) {
    // 30,000 names of 126 components, each below a folder of its own: 3.75 million distinct
    // folders on the way, from an index of 8 MB that compresses to a small download. Judging
    // such a pack (here: no room for it) must not hold every folder path in memory at once.
    ScratchDir dir;
    const uint32_t count = 30000;
    std::string deep;
    // With "r", the numbered folder and "f" the name has 258 characters, which just fits the
    // record with its NUL.
    for (int i = 0; i < 124; ++i) deep += "\\x";
    std::string img;
    Put32(img, count);
    const uint32_t start = 4 + count * 268;
    char top[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(top, sizeof top, "k%05u", i);
        // The number at the top makes the whole chain of folders below it distinct for each entry.
        // Each gets a byte of its own, since shared bytes would have the pack refused as
        // overlapping before its room is judged.
        img += Record("r\\" + std::string(top) + deep + "\\f", start + i, 1);
    }
    img += std::string(count, 'c');
    const std::string pack = MakePackFile(dir, "p.zip", img);
    const FreeSpaceProbe old = SetFreeSpaceProbe(&NoRoom);
    CDecrypFiles files(nullptr);
    EXPECT_FALSE(files.UnpackPackFile(pack, dir / "out", 0, nullptr));
    SetFreeSpaceProbe(old);
    EXPECT_TRUE(Tree(dir / "out").empty());
}

// The image is just the 4-byte count 0. Success still means that the target folder exists and that
// 100 is reported, though no entry leads up to it.
TEST(UnpackPackFile, AnEmptyPackIsValid) {
    ScratchDir dir;
    std::string img;
    Put32(img, 0);
    const std::string pack = MakePackFile(dir, "p", img);
    Recorder progress;
    CDecrypFiles files(&progress);
    EXPECT_TRUE(files.UnpackPackFile(pack, dir / "out", 7, nullptr));
    EXPECT_TRUE(IsDirectory((dir / "out").c_str()));
    EXPECT_EQ(progress.percents.back(), 100);
}

TEST(UnpackPackFile, ReportsProgressPhasesOfACompressedPack) {
    ScratchDir dir;
    std::string img;
    Put32(img, 2);
    img += Record("d\\a", 4 + 2 * 268, 1);
    img += Record("d\\b", 4 + 2 * 268 + 1, 1);
    img += "ab";
    // The ".zip" stands in the folder part, not in the file name, and still selects compression:
    // the whole path is searched.
    const std::string pack = MakePackFile(dir, "x.zip.dir\\p", img);
    Recorder progress;
    CDecrypFiles files(&progress);
    ASSERT_TRUE(files.UnpackPackFile(pack, dir / "out", 7, nullptr));
    // Deciphering with inflating reaches 50, then each file, then 100.
    const std::vector<int>& p = progress.percents;
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[p.size() - 3], 50);
    // The upper half is shared among the entries, so two of them move in steps of 25, from 50 over
    // 75 to 100.
    EXPECT_EQ(p[p.size() - 2], 75);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
}

TEST(UnpackPackFile, ACutCompressedStreamIsAFailure) {
    ScratchDir dir;
    std::string img;
    Put32(img, 1);
    img += Record("d\\f.txt", 272, 20000);
    img += std::string(20000, 'f');
    const std::string gz = dir / "cut.zip.tem";
    gzFile f = gzopen(NativePath(gz.c_str()).c_str(), "wb");
    gzwrite(f, img.data(), static_cast<unsigned>(img.size()));
    gzclose(f);
    std::string bytes = ReadFile(gz);
    // Removes the 8-byte gzip trailer with checksum and length and 4 bytes of compressed data
    // before it. The cut stream is then enciphered properly, so the failure has to come from
    // inflating.
    bytes.resize(bytes.size() - 12);
    ASSERT_TRUE(WriteFile(gz, bytes));
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.CryptPackFile(gz.c_str(), nullptr, true));
    EXPECT_FALSE(files.UnpackPackFile(dir / "cut.zip.r", dir / "out", 0, nullptr));
    EXPECT_TRUE(Tree(dir / "out").empty());
}

TEST(UnpackPackFile, ACompressedImageInSeveralGzipMembersIsReadWhole) {
    // gzip streams may be concatenated (one member after another); the image is all of them.
    ScratchDir dir;
    std::string img;
    Put32(img, 1);
    img += Record("d\\f.txt", 272, 70000);
    img += std::string(70000, 'f');
    std::string stream;
    // The image of 70272 bytes becomes members of 30000, 30000 and 10272 bytes. A reader that
    // stops after the first would get the index but less than half of the file.
    for (std::size_t at = 0; at < img.size(); at += 30000) {
        const std::string part = dir / "part.gz";
        gzFile f = gzopen(NativePath(part.c_str()).c_str(), "wb");
        const std::size_t n = std::min<std::size_t>(30000, img.size() - at);
        gzwrite(f, img.data() + at, static_cast<unsigned>(n));
        gzclose(f);
        stream += ReadFile(part);
    }
    ASSERT_TRUE(WriteFile(dir / "multi.zip.tem", stream));
    CDecrypFiles files(nullptr);
    ASSERT_TRUE(files.CryptPackFile((dir / "multi.zip.tem").c_str(), nullptr, true));
    EXPECT_TRUE(files.UnpackPackFile(dir / "multi.zip.r", dir / "out", 0, nullptr));
    EXPECT_EQ(ReadFile(dir / "out\\f.txt"), std::string(70000, 'f'));
}

TEST(GunzipFile, FailsOnACorruptStream) {
    ScratchDir dir;
    const std::string gz = dir / "g.gz";
    gzFile f = gzopen(NativePath(gz.c_str()).c_str(), "wb");
    const std::string text(50000, 'k');
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    // The destination comes before the source in this call.
    EXPECT_TRUE(GunzipFile(nullptr, 0, (dir / "g.out").c_str(), gz.c_str()));
    EXPECT_EQ(ReadFile(dir / "g.out"), text);
    std::string broken = ReadFile(gz);
    // Flips bits in the middle of the stream and then takes away the trailer's length field, so
    // neither the data nor its end can be accepted.
    broken[broken.size() / 2] ^= 0x55;
    broken.resize(broken.size() - 4);
    ASSERT_TRUE(WriteFile(gz, broken));
    EXPECT_FALSE(GunzipFile(nullptr, 0, (dir / "g.out").c_str(), gz.c_str()));
}
