/*
 * Checks the path from configuration to installed files: reading INI text, finding the list
 * address for a version, reading list entries and verifying MD5 sums. The last test closes the
 * circle by letting MakeUpdate produce packs, list and configuration, then reading them back with
 * the updater's own functions and unpacking the result.
 */
#include <gtest/gtest.h>

#include "updater/PackFiles.h"
#include "updater/UpdateList.h"
#include "updater/tests/TestFiles.h"
#include "updater/tool/MakeUpdate.h"

TEST(IniDocument, ReadsLikeTheProfileFunctions) {
    IniDocument ini;
    ini.Parse("; comment\r\n[Config]\r\n 1.0.3 = \"http://a/list.ini\" \r\nOTHER=http://b/\r\nother=second\r\n"
              "[list0]\r\naction=3x\r\n[list1]\r\naction=\r\ncmd=DEL\r\n");
    EXPECT_EQ(ini.GetString("config", "1.0.3", "", 998), "http://a/list.ini");
    EXPECT_EQ(ini.GetString("CONFIG", "other", "", 998), "http://b/") << "the first key counts";
    // The last argument limits the characters returned, and all 4 are text; no place is set aside
    // for a terminator.
    EXPECT_EQ(ini.GetString("config", "other", "", 4), "http");
    EXPECT_EQ(ini.GetString("none", "x", "dflt", 998), "dflt");
    // Leading digits count and the rest is dropped, so "3x" gives 3. A key with an empty value
    // gives 0, while a missing section gives the default, here -1.
    EXPECT_EQ(ini.GetInt("list0", "action", -1), 3);
    EXPECT_EQ(ini.GetInt("list1", "action", -1), 0);
    EXPECT_EQ(ini.GetInt("list2", "action", -1), -1);
    // The version's own key is tried first and "other" serves the versions not listed. With
    // neither present the result is empty.
    EXPECT_EQ(LookUpListUrl(ini, "1.0.3"), "http://a/list.ini");
    EXPECT_EQ(LookUpListUrl(ini, "9.9"), "http://b/");
    IniDocument empty;
    empty.Parse("[config]\r\n2.0=x\r\n");
    EXPECT_EQ(LookUpListUrl(empty, "1.0"), "");
}

TEST(ListEntry, CommandLinesAndPackNames) {
    std::string program, args;
    SplitCommandLine("\"sub dir\\run.exe\" -a b", program, args);
    EXPECT_EQ(program, "sub dir\\run.exe");
    EXPECT_EQ(args, "-a b");
    SplitCommandLine("run.exe", program, args);
    EXPECT_EQ(program, "run.exe");
    EXPECT_EQ(args, "");
    // The name is cut at its last dot, so "a.b.r" keeps its inner dot, and a name without a dot is
    // returned whole.
    EXPECT_EQ(PackBaseName("data.r"), "data");
    EXPECT_EQ(PackBaseName("data"), "data");
    EXPECT_EQ(PackBaseName("a.b.r"), "a.b");
}

TEST(ListEntry, Md5OfADownloadedFile) {
    testfiles::ScratchDir dir;
    ASSERT_TRUE(testfiles::WriteFile(dir / "abc", "abc"));
    EXPECT_EQ(FileMd5Hex(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(SameMd5Hex(FileMd5Hex(dir / "abc"), "900150983CD24FB0D6963F7D28E17F72"));
    // A file that cannot be read must not match an empty expected sum, or a failed download could
    // pass as verified.
    EXPECT_FALSE(SameMd5Hex(FileMd5Hex(dir / "missing"), ""));
    EXPECT_TRUE(IsMd5Hex("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(IsMd5Hex("900150983cd24fb0d6963f7d28e17f7g"));
}

TEST(MakeUpdateTool, MakesPacksAListAndAConfiguration) {
    testfiles::ScratchDir dir;
    ASSERT_TRUE(testfiles::WriteFile(dir / "w0\\root\\a.txt", "a"));
    ASSERT_TRUE(testfiles::WriteFile(dir / "w0\\root\\s\\b.txt", "bb"));
    ASSERT_TRUE(testfiles::WriteFile(dir / "w1\\c.txt", std::string(100000, 'c')));
    MakeUpdateOptions o;
    // Each folder becomes one pack, numbered in this order, and its own name is not part of what
    // is unpacked: w0\root\a.txt arrives as root\a.txt.
    o.folders = {dir / "w0", dir / "w1"};
    o.outDir = dir / "out";
    o.baseUrl = "http://127.0.0.1:1/up";
    o.version = "2.1";
    o.other = true;
    o.compress = true;
    std::string error;
    ASSERT_TRUE(MakeUpdate(o, error)) << error;

    IniDocument config, list;
    ASSERT_TRUE(config.Load(dir / "out\\config.ini"));
    EXPECT_EQ(LookUpListUrl(config, "2.1"), "http://127.0.0.1:1/up/list.ini");
    // Version 0 has no key of its own; it is found through the "other" entry that o.other
    // requests.
    EXPECT_EQ(LookUpListUrl(config, "0"), "http://127.0.0.1:1/up/list.ini");
    ASSERT_TRUE(list.Load(dir / "out\\list.ini"));
    for (int n = 0; n < 2; ++n) {
        const ListEntry e = ReadListEntry(list, n);
        EXPECT_EQ(e.action, 3);
        EXPECT_EQ(e.cmd, "DEC");
        EXPECT_EQ(e.destfile, "update" + std::to_string(n) + ".zip.r");
        EXPECT_EQ(e.srcfile, "http://127.0.0.1:1/up/" + e.destfile);
        EXPECT_EQ(CheckListEntry(e), "");
        EXPECT_EQ(e.md5.size(), 32u);
    }
    // Reading past the last entry gives action 0, which tells a reader of the list where it ends.
    EXPECT_EQ(ReadListEntry(list, 2).action, 0);

    CDecrypFiles files(nullptr);
    // Both packs go into the same folder, so the second must leave the files of the first in
    // place.
    ASSERT_TRUE(files.UnpackPackFile(dir / "out\\update0.zip.r", dir / "game", 0, nullptr));
    ASSERT_TRUE(files.UnpackPackFile(dir / "out\\update1.zip.r", dir / "game", 0, nullptr));
    const std::map<std::string, std::string> expected = {
        {"root\\", ""}, {"root\\a.txt", "a"}, {"root\\s\\", ""}, {"root\\s\\b.txt", "bb"},
        {"c.txt", std::string(100000, 'c')}};
    EXPECT_EQ(testfiles::Tree(dir / "game"), expected);
}
