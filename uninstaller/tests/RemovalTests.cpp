// The removal worker, the checks of "uninstall.ini" and the finishing texts, on real files,
// the real registry and real shell links of the Wine prefix.
#include "uninstaller/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>

#include "uninstaller/UninstallPaths.h"
#include "uninstaller/UninstallWorker.h"
#include "uninstaller/WebNotice.h"

using namespace uninst_test;

namespace {

class RecordingSink : public IUninstallSink {
public:
    void OnProgress(int position) override { progress.push_back(position); }
    void OnResult(int r) override { results.push_back(r); }
    void Pause(DWORD ms) override { pauses.push_back(ms); }
    std::vector<int> progress, results;
    std::vector<DWORD> pauses;
};

UninstallArgs MakeArgs(const std::string& setup, const std::string& game = "", const std::string& shortcut = "") {
    UninstallArgs a{};
    lstrcpynA(a.szSetupDir, setup.c_str(), MAX_PATH);
    lstrcpynA(a.szGameName, game.c_str(), MAX_PATH);
    lstrcpynA(a.szShortcutName, shortcut.c_str(), MAX_PATH);
    return a;
}

}  // namespace

TEST(RemovalWorker, ProgressFollowsTheCountOfFilesAndFolders) {
    struct Case {
        const char* name;
        std::vector<std::string> folders, files;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"seven-files-two-folders", {"data", "data\\maps"},
         {"game.exe", "readme.txt", "a.dll", "data\\1.pak", "data\\2.pak", "data\\maps\\m1", "data\\maps\\m2"},
         {10, 18, 26, 34, 42, 50, 58, 66, 74, 82, 90, 95, 98, 100}},
        {"only-the-uninstaller", {}, {}, {10, 90, 95, 98, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir(c.name);
        WriteFile(dir / "Uninstall.exe");
        for (const auto& f : c.folders) MakeFolder(dir / f);
        for (const auto& f : c.files) WriteFile(dir / f);
        RecordingSink sink;
        uninst::RunUninstall(MakeArgs(dir.Path()), dir / "Uninstall.exe", sink);
        EXPECT_EQ(sink.progress, c.expected);
        EXPECT_EQ(sink.results, std::vector<int>{1});
        EXPECT_TRUE(Exists(dir / "Uninstall.exe"));
        for (const auto& f : c.files) EXPECT_FALSE(Exists(dir / f)) << f;
        for (const auto& f : c.folders) EXPECT_FALSE(Exists(dir / f)) << f;
        // Each changed step of the file removal pauses; the last steps do not.
        EXPECT_EQ(sink.pauses.size(), c.files.size() + c.folders.size() + 1);
    }
}

TEST(RemovalWorker, KeepsItsOwnFileByFullPathInAnyCaseOnly) {
    ScratchFolder dir("own-file");
    WriteFile(dir / "Uninstall.exe");
    MakeFolder(dir / "sub");
    WriteFile(dir / "sub\\Uninstall.exe");
    WriteFile(dir / "UNINSTALL.EXE.bak");
    // A read-only file of the game goes too.
    WriteFile(dir / "locked.cfg");
    SetFileAttributesA((dir / "locked.cfg").c_str(), FILE_ATTRIBUTE_READONLY);
    RecordingSink sink;
    std::string self = dir / "uninstall.EXE";  // the same file, named in another case
    uninst::RunUninstall(MakeArgs(dir.Path()), self, sink);
    EXPECT_TRUE(Exists(dir / "Uninstall.exe"));
    EXPECT_FALSE(Exists(dir / "sub\\Uninstall.exe"));
    EXPECT_FALSE(Exists(dir / "sub"));
    EXPECT_FALSE(Exists(dir / "UNINSTALL.EXE.bak"));
    EXPECT_FALSE(Exists(dir / "locked.cfg"));
    // Total 5: two files, the sub-folder's file, the sub-folder and the setup folder.
    EXPECT_EQ(sink.progress, (std::vector<int>{10, 26, 42, 58, 74, 90, 95, 98, 100}));
}

// Names ending in a dot or a space (made by tools that bypass the usual path rules) are
// trimmed by the ordinary path functions, which then name another entry: "Uninstall.exe "
// would be the uninstaller itself, "notes." the file "notes".
TEST(RemovalWorker, NamesEndingInDotsOrSpacesAreTheirOwnEntries) {
    ScratchFolder dir("trailing-dots");
    WriteFile(dir / "Uninstall.exe");
    auto literal = [&](const std::string& rel) { return "\\\\?\\" + dir.Path() + rel; };
    ASSERT_TRUE(CreateDirectoryA(literal("saves.").c_str(), nullptr));
    WriteFile(literal("saves.\\slot "));
    ASSERT_TRUE(CreateDirectoryA(literal(". ").c_str(), nullptr));
    WriteFile(literal(". \\x"));
    WriteFile(literal("Uninstall.exe "));
    WriteFile(literal("notes."));
    ASSERT_TRUE(Exists(literal("notes.")));
    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path()), dir / "Uninstall.exe", sink);
    EXPECT_TRUE(Exists(dir / "Uninstall.exe"));
    for (const char* gone : {"saves.", ". ", "Uninstall.exe ", "notes."})
        EXPECT_FALSE(Exists(literal(gone))) << "[" << gone << "]";
    // Total 7: four files, two folders and the setup folder.
    EXPECT_EQ(sink.progress, (std::vector<int>{10, 21, 32, 44, 55, 67, 78, 90, 95, 98, 100}));
}

TEST(RemovalWorker, RemovesALinkedFolderWithoutEmptyingWhatItPointsAt) {
    ScratchFolder outside("link-target");
    WriteFile(outside / "precious.txt");
    ScratchFolder emptyOutside("link-target-empty");
    ScratchFolder dir("with-link");
    WriteFile(dir / "Uninstall.exe");
    MakeFolder(dir / "data");
    const std::string game = "ZqLinkGame";
    const std::string menu = SpecialFolder(CSIDL_PROGRAMS) + "\\" + game;
    MakeFolder(menu);
    // In the setup folder and deeper in it.
    const std::string links[] = {dir / "saves", dir / "data\\cache", dir / "empty"};
    for (const auto& link : links)
        if (!MakeFolderLink(link, link == links[2] ? emptyOutside.Path() : outside.Path()))
            GTEST_SKIP() << "this system makes no directory links";
    // In the game's start-menu folder a link is no shortcut of the game: it stays, and the
    // folder with it.
    const std::string menuLink = menu + "\\docs";
    if (!MakeFolderLink(menuLink, outside.Path())) GTEST_SKIP() << "this system makes no directory links";
    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path(), game), dir / "Uninstall.exe", sink);
    EXPECT_TRUE(Exists(outside / "precious.txt"));
    EXPECT_TRUE(Exists(emptyOutside.Path()));  // an empty folder outside is no less outside
    EXPECT_TRUE(Exists(menuLink));
    for (const auto& link : links) {
        // The link goes, unless the system itself cannot remove it (Wine cannot remove the
        // host's links; asked to, it removes an empty folder they point at, so that one is
        // not asked).
        if (Exists(link) && link != links[2]) {
            EXPECT_FALSE(RemoveDirectoryA(link.c_str())) << "left a removable link " << link;
        }
        RemoveFolderLink(link);
    }
    RemoveFolderLink(menuLink);
    RemoveDirectoryA((dir / "data").c_str());
    RemoveDirectoryA(menu.c_str());
}

TEST(RemovalWorker, RemovesAFileLinkWithoutDeletingWhatItPointsAt) {
    ScratchFolder outside("file-link-target");
    WriteFile(outside / "precious.txt");
    ScratchFolder dir("with-file-link");
    WriteFile(dir / "Uninstall.exe");
    WriteFile(dir / "game.exe");
    MakeFolder(dir / "data");
    const std::string links[] = {dir / "readme.txt", dir / "data\\shared.pak"};
    for (const auto& link : links)
        if (!MakeFileLink(link, outside / "precious.txt")) GTEST_SKIP() << "this system makes no file links";
    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path()), dir / "Uninstall.exe", sink);
    EXPECT_TRUE(Exists(outside / "precious.txt"));
    EXPECT_FALSE(Exists(dir / "game.exe"));
    for (const auto& link : links) RemoveFolderLink(link);
    RemoveDirectoryA((dir / "data").c_str());
}

TEST(RemovalWorker, RemovesTheUninstallKeyAndTheShortcuts) {
    ScratchFolder dir("with-shortcuts");
    WriteFile(dir / "Uninstall.exe");
    WriteFile(dir / "game.exe");
    const std::string game = "ZqTestGame乗";  // a double-byte name whose trail byte is '\\'
    const std::string sc = "ZqTest Shortcut";
    const std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    const std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    const std::string common = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(common.empty());
    ASSERT_TRUE(MakeUninstallKey(game, {{"UninstallString", "\"" + dir.Path() + "Uninstall.exe\""}}));
    ASSERT_TRUE(MakeUninstallKey("ZqTestOtherGame"));
    ASSERT_TRUE(MakeShortcut(desktop + "\\" + sc + ".lnk", dir / "game.exe"));
    ASSERT_TRUE(MakeShortcut(desktop + "\\ZqTest Other.lnk", dir / "game.exe"));
    MakeFolder(programs + "\\" + game);
    ASSERT_TRUE(MakeShortcut(programs + "\\" + game + "\\" + sc + ".lnk", dir / "game.exe"));
    ASSERT_TRUE(MakeShortcut(programs + "\\" + game + "\\" + sc + "卸载.lnk", dir / "Uninstall.exe"));
    MakeFolder(programs + "\\" + game + "\\Tools");
    ASSERT_TRUE(MakeShortcut(programs + "\\" + game + "\\Tools\\Settings.lnk", dir / "game.exe"));
    MakeFolder(common + "\\" + game);
    ASSERT_TRUE(MakeShortcut(common + "\\" + game + "\\" + sc + ".lnk", dir / "game.exe"));

    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path(), game, sc), dir / "Uninstall.exe", sink);

    EXPECT_FALSE(UninstallKeyExists(game));
    EXPECT_FALSE(Exists(desktop + "\\" + sc + ".lnk"));
    EXPECT_FALSE(Exists(programs + "\\" + game));
    EXPECT_FALSE(Exists(common + "\\" + game));
    EXPECT_FALSE(Exists(dir / "game.exe"));
    // Nothing of another game is touched.
    EXPECT_TRUE(UninstallKeyExists("ZqTestOtherGame"));
    EXPECT_TRUE(Exists(desktop + "\\ZqTest Other.lnk"));
    DeleteFileA((desktop + "\\ZqTest Other.lnk").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZqTestOtherGame");
}

namespace {
// Runs its action at the end of the scope, also when an assertion ends the test early:
// shortcuts left in a Startup folder would be started with the prefix.
struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
};
}  // namespace

// A game named like a folder the user keeps ("Startup"), a desktop shortcut of the same name
// and another product's uninstall key of the same name: only what points into the setup
// folder goes, and the progress is the same as ever.
TEST(RemovalWorker, LeavesWhatBelongsToOthers) {
    ScratchFolder dir("owner");
    WriteFile(dir / "Uninstall.exe");
    WriteFile(dir / "game.exe");
    // A folder whose name begins with the setup folder's: "...\owner-N2\" is not in "...\owner-N\".
    const std::string other = dir.Path().substr(0, dir.Path().size() - 1) + "2\\";
    MakeFolder(other);
    WriteFile(other + "tool.exe");
    const std::string startup = SpecialFolder(CSIDL_STARTUP);
    const std::string commonStartup = SpecialFolder(CSIDL_COMMON_STARTUP);
    const std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    ASSERT_FALSE(startup.empty());
    ASSERT_FALSE(commonStartup.empty());
    const std::string sc = "ZqTest Shared Name";
    const std::string foreign[] = {startup + "\\ZqTest Foreign.lnk", commonStartup + "\\ZqTest Foreign.lnk",
                                   desktop + "\\" + sc + ".lnk"};
    const std::string junk = startup + "\\ZqTest Damaged.lnk";  // no shell link at all
    const std::string ours = startup + "\\ZqTest Ours.lnk";
    AtExit cleanup{[&] {
        for (const auto& f : foreign) DeleteFileA(f.c_str());
        DeleteFileA(junk.c_str());
        DeleteFileA(ours.c_str());
        DeleteUninstallKey("Startup");
        uninst::RemoveTree(other.substr(0, other.size() - 1));
    }};
    for (const auto& f : foreign) ASSERT_TRUE(MakeShortcut(f, other + "tool.exe")) << f;
    WriteFile(junk, "not a link");
    ASSERT_TRUE(MakeShortcut(ours, dir / "game.exe"));
    ASSERT_TRUE(MakeUninstallKey("Startup", {{"UninstallString", "\"" + other + "Uninstall.exe\""},
                                             {"InstallLocation", other}}));

    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path(), "Startup", sc), dir / "Uninstall.exe", sink);

    EXPECT_EQ(sink.progress, (std::vector<int>{10, 50, 90, 95, 98, 100}));
    EXPECT_EQ(sink.results, std::vector<int>{1});
    EXPECT_FALSE(Exists(dir / "game.exe"));
    EXPECT_FALSE(Exists(ours));
    EXPECT_TRUE(Exists(startup));
    EXPECT_TRUE(Exists(commonStartup));
    for (const auto& f : foreign) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_TRUE(Exists(junk));
    EXPECT_TRUE(UninstallKeyExists("Startup"));
}

// A start-menu folder goes only when the game's shortcuts were what it held: a folder of that
// name that holds nothing of the game (the user's own, or the Startup folder while it is
// empty) stays, however empty it is.
TEST(RemovalWorker, KeepsAnEmptyStartMenuFolderThatHeldNothingOfTheGame) {
    ScratchFolder dir("empty-menu");
    WriteFile(dir / "Uninstall.exe");
    const std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    const std::string startup = SpecialFolder(CSIDL_STARTUP);
    ASSERT_FALSE(programs.empty());
    std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"ZqTest Empty Menu", {}},
        {"ZqTest Empty Tree", {"sub", "sub\\deeper"}},
    };
    // The user's Startup folder, when it holds nothing here (it is made if it is missing).
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((startup + "\\*").c_str(), &fd);
    bool startupEmpty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do startupEmpty = startupEmpty && (!lstrcmpA(fd.cFileName, ".") || !lstrcmpA(fd.cFileName, ".."));
        while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    if (startupEmpty && startup.compare(0, programs.size() + 1, programs + "\\") == 0) {
        MakeFolder(startup);
        cases.push_back({startup.substr(programs.size() + 1), {}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string menu = programs + "\\" + c.first;
        MakeFolder(menu);
        for (const auto& sub : c.second) MakeFolder(menu + "\\" + sub);
        RecordingSink sink;
        uninst::RunUninstall(MakeArgs(dir.Path(), c.first), dir / "Uninstall.exe", sink);
        EXPECT_TRUE(Exists(menu));
        for (const auto& sub : c.second) EXPECT_TRUE(Exists(menu + "\\" + sub)) << sub;
        EXPECT_EQ(sink.progress, (std::vector<int>{10, 90, 95, 98, 100}));
        if (menu != startup) uninst::RemoveTree(menu);
    }
    if (startupEmpty) MakeFolder(startup);  // the tests after this one put shortcuts there
}

// The key goes only when its uninstall command runs a program in the setup folder or its
// install location is that folder.
TEST(RemovalWorker, RemovesTheKeyOnlyWhenItNamesTheSetupFolder) {
    ScratchFolder dir("key owner");  // a blank in the path, as in "Program Files"
    WriteFile(dir / "Uninstall.exe");
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    std::string upper = dir.Path();
    CharUpperA(&upper[0]);
    SetEnvironmentVariableA("ZQ_TEST_SETUP", folder.c_str());
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        DWORD type;
        bool removed;
    } cases[] = {
        {"quoted", {{"UninstallString", "\"" + dir.Path() + "Uninstall.exe\" /S"}}, REG_SZ, true},
        {"unquoted with arguments", {{"UninstallString", dir.Path() + "Uninstall.exe /S"}}, REG_SZ, true},
        {"other case", {{"UninstallString", upper + "UNINSTALL.EXE"}}, REG_SZ, true},
        {"install location", {{"InstallLocation", folder}}, REG_SZ, true},
        {"expanded", {{"UninstallString", "%ZQ_TEST_SETUP%\\Uninstall.exe"}}, REG_EXPAND_SZ, true},
        {"no values", {}, REG_SZ, false},
        {"sibling folder", {{"UninstallString", folder + "2\\Uninstall.exe"}, {"InstallLocation", folder + "2"}},
         REG_SZ, false},
        {"climbs out", {{"UninstallString", dir.Path() + "..\\other\\Uninstall.exe"}}, REG_SZ, false},
        {"relative to the working folder", {{"UninstallString", "Uninstall.exe"}}, REG_SZ, false},
        {"setup folder only as an argument",
         {{"UninstallString", std::string(windows) + "\\system32\\rundll32.exe " + dir.Path() + "x.dll"}}, REG_SZ,
         false},
    };
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    SetCurrentDirectoryA(dir.Path().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeUninstallKey("ZqTestKeyCase", c.values, c.type));
        RecordingSink sink;
        uninst::RunUninstall(MakeArgs(dir.Path(), "ZqTestKeyCase"), dir / "Uninstall.exe", sink);
        EXPECT_EQ(UninstallKeyExists("ZqTestKeyCase"), !c.removed);
        EXPECT_EQ(sink.progress, (std::vector<int>{10, 90, 95, 98, 100}));
        DeleteUninstallKey("ZqTestKeyCase");
    }
    SetCurrentDirectoryA(cwd);
}

TEST(RemovalWorker, EmptyNamesSkipTheirSteps) {
    ScratchFolder dir("no-names");
    WriteFile(dir / "Uninstall.exe");
    const std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    // With empty names the worker must not touch ".lnk" on the desktop or the start menu itself.
    ASSERT_TRUE(MakeShortcut(desktop + "\\.lnk", dir / "Uninstall.exe"));
    const std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    WriteFile(programs + "\\zq-keep.txt");
    RecordingSink sink;
    uninst::RunUninstall(MakeArgs(dir.Path()), dir / "Uninstall.exe", sink);
    EXPECT_TRUE(Exists(desktop + "\\.lnk"));
    EXPECT_TRUE(Exists(programs + "\\zq-keep.txt"));
    EXPECT_TRUE(Exists(programs));
    DeleteFileA((desktop + "\\.lnk").c_str());
    DeleteFileA((programs + "\\zq-keep.txt").c_str());
}

TEST(SetupFolderCheck, AcceptsOnlyTheUninstallersOwnFolder) {
    ScratchFolder own("own");
    ScratchFolder other("other");
    const std::string ownFolder = own.Path().substr(0, own.Path().size() - 1);
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    struct Case {
        std::string raw;
        bool accepted;
    };
    std::string lower = own.Path();
    CharLowerA(&lower[0]);
    const Case cases[] = {
        {own.Path(), true},
        {ownFolder, true},                       // the backslash is added
        {lower, true},                           // compared case-insensitively
        {other.Path() + "..\\" + own.Path().substr(own.Path().rfind('\\', own.Path().size() - 2) + 1), true},
        {"", false},
        {other.Path(), false},
        {"C:\\", false},
        {"C:", false},
        {"zq-uninst", false},                    // relative
        {std::string(windows) + "\\", false},
        {std::string(system), false},
        {ownFolder + "\"", false},
        {ownFolder + "%", false},
        {ownFolder + "^", false},
        {ownFolder + "!", false},
        {ownFolder + "\t", false},
        {ownFolder + "\n", false},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(uninst::ResolveSetupDir(c.raw, ownFolder, &out), c.accepted) << "[" << c.raw << "]";
        if (c.accepted) {
            EXPECT_TRUE(uninst::SamePath(out, own.Path())) << out;
        }
    }
}

TEST(SetupFolderCheck, RefusesRootsAndSystemFoldersEvenAsItsOwnFolder) {
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string own[] = {"C:\\", windows, system, SpecialFolder(CSIDL_PROGRAM_FILES),
                               SpecialFolder(CSIDL_DESKTOPDIRECTORY), SpecialFolder(CSIDL_PROFILE)};
    for (const auto& folder : own) {
        std::string out;
        EXPECT_FALSE(uninst::ResolveSetupDir(folder, folder, &out)) << folder;
        // The device forms name the same folder and pass no check of their own.
        for (const char* prefix : {"\\\\?\\", "\\\\.\\", "//?/"}) {
            const std::string device = prefix + folder;
            EXPECT_FALSE(uninst::ResolveSetupDir(device, device, &out)) << device;
        }
    }
}

// A folder given by a link is the folder the link points at: a link to a drive root or a
// system folder would let the removal empty that.
TEST(SetupFolderCheck, RefusesAFolderThatLinksToARootOrSystemFolder) {
    ScratchFolder dir("linked-setup");
    MakeFolder(dir / "real game");
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const struct {
        const char* name;
        std::string target;
        bool accepted;
    } cases[] = {
        {"to-root", "C:\\", false},
        {"to-windows", windows, false},
        {"to-profile", SpecialFolder(CSIDL_PROFILE), false},
        {"to-game", dir / "real game", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir / c.name;
        if (!MakeFolderLink(link, c.target)) GTEST_SKIP() << "this system makes no directory links";
        std::string out;
        EXPECT_EQ(uninst::ResolveSetupDir(link + "\\", link, &out), c.accepted);
        RemoveFolderLink(link);
    }
}

TEST(OwnershipCheck, APathLiesInsideOnlyWhereItReallyIs) {
    ScratchFolder dir("inside");
    MakeFolder(dir / "sub");
    WriteFile(dir / "game.exe");
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    const std::string name = folder.substr(folder.rfind('\\') + 1);
    const std::string sibling = folder + "2";
    MakeFolder(sibling);
    WriteFile(sibling + "\\x.exe");
    std::string lower = dir.Path();
    CharLowerA(&lower[0]);
    std::string slashes = dir.Path() + "sub/game.exe";
    for (char& c : slashes)
        if (c == '\\') c = '/';
    struct Case {
        std::string path;
        bool inside;
    };
    std::vector<Case> cases = {
        {dir / "game.exe", true},
        {dir / "gone\\deeper\\x.exe", true},  // what no longer exists is taken as written
        {folder, true},                          // the folder itself
        {lower + "GAME.EXE", true},
        {slashes, true},
        {dir / "sub\\..\\game.exe", true},
        {sibling + "\\x.exe", false},
        {sibling, false},
        {dir / "..\\" + name + "2\\x.exe", false},
        {dir / "sub\\..\\..\\x.exe", false},
        {"game.exe", false},
        {"", false},
    };
    // The setup folder's short name, where the system gives one ("INSIDE~1").
    char shortName[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(sibling.c_str(), shortName, MAX_PATH);
    if (n > 0 && n < MAX_PATH && sibling != shortName) {
        cases.push_back({std::string(shortName) + "\\x.exe", false});
        GetShortPathNameA(folder.c_str(), shortName, MAX_PATH);
        cases.push_back({std::string(shortName) + "\\gone\\x.exe", true});
    }
    ScratchFolder elsewhere("inside-elsewhere");
    const bool links = MakeFolderLink(dir / "out", elsewhere.Path()) &&
                       MakeFolderLink(sibling + "\\alias", folder);
    if (links) {
        cases.push_back({dir / "out\\x.exe", false});         // a link inside that leads out
        cases.push_back({sibling + "\\alias\\x.exe", true});  // a link outside that leads in
    }
    for (const Case& c : cases)
        EXPECT_EQ(uninst::LiesInside(uninst::Widen(c.path), uninst::Widen(dir.Path())), c.inside) << c.path;
    if (links) {
        RemoveFolderLink(dir / "out");
        RemoveFolderLink(sibling + "\\alias");
    }
    uninst::RemoveTree(sibling);
}

TEST(NameCheck, AcceptsOnePlainPathComponent) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Corvane Online", true}, {"游戏大厅", true}, {"乗り物", true},  // trail byte 0x5C is no separator
        {"", false}, {".", false}, {"..", false}, {"..\\x", false}, {"a\\b", false}, {"a/b", false},
        {"C:game", false}, {"\\", false},
        // The system trims trailing dots and spaces from a name, so these name the folder
        // they would be appended to: the start-menu folder itself.
        {"...", false}, {". ", false}, {" ", false}, {".. ", false}, {" . .", false},
    };
    for (const auto& c : cases) EXPECT_EQ(uninst::IsPlainComponent(c.name), c.plain) << c.name;
}

TEST(Finishing, RemovalCommandQuotesTheFolderAsOneArgument) {
    std::string params;
    ASSERT_TRUE(uninst::BuildRemovalCommand("C:\\Games\\Corvane Online\\", &params));
    EXPECT_EQ(params, "/c cd \\ & ping -n 3 127.0.0.1 >nul & rd /s /q \"C:\\Games\\Corvane Online\"");
    ASSERT_TRUE(uninst::BuildRemovalCommand("D:\\游戏\\乗\\", &params));
    EXPECT_EQ(params, "/c cd \\ & ping -n 3 127.0.0.1 >nul & rd /s /q \"D:\\游戏\\乗\"");  // the double-byte tail stays whole
    EXPECT_FALSE(uninst::BuildRemovalCommand("C:\\Games\\a\" & del x\\", &params));
    EXPECT_FALSE(uninst::BuildRemovalCommand("", &params));
}

TEST(Finishing, NoticeAddressCarriesTheOnlineTypeAndAction2) {
    EXPECT_EQ(uninst::NoticeAddress("http://web.example", 0),
              "http://web.example/Game/GameUninstall.aspx?params=0&action=2");
    EXPECT_EQ(uninst::NoticeAddress("http://web.example/", 7),
              "http://web.example/Game/GameUninstall.aspx?params=7&action=2");
    EXPECT_EQ(uninst::NoticeAddress("", 7), "");
}

TEST(Finishing, WebNoticeReachesTheServer) {
    HttpListener server;
    EXPECT_EQ(uninst::SendWebNotice(uninst::NoticeAddress(server.Root(), 3)), 200u);
    ASSERT_EQ(server.RequestLines().size(), 1u);
    EXPECT_EQ(server.RequestLines()[0], "GET /Game/GameUninstall.aspx?params=3&action=2 HTTP/1.1");
}

TEST(Finishing, WebNoticeToNoServerFailsQuietly) {
    int port;
    { HttpListener closed; port = closed.Port(); }
    EXPECT_EQ(uninst::SendWebNotice("http://127.0.0.1:" + std::to_string(port) + "/Game/x"), 0u);
}

TEST(Finishing, WebNoticeGivesUpOnAServerThatNeverAnswers) {
    HttpListener server(HttpListener::kSilent);
    const DWORD start = GetTickCount();
    EXPECT_EQ(uninst::SendWebNotice(uninst::NoticeAddress(server.Root(), 0), 300), 0u);
    EXPECT_LT(GetTickCount() - start, 5000u);
}
