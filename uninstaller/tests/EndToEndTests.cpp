// The real Uninstall.exe in a scratch folder of the Wine prefix: a fake installed game with
// files, registry key, shortcuts and "uninstall.ini" is removed completely, the setup folder
// after the program has ended.
#include "uninstaller/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "common/WinHandles.h"
#include "uninstaller/Resource.h"

using namespace uninst_test;

namespace {

// Installs a fake game around a copy of the built executable, starts it as a separate process and
// works its windows from outside by messages. Process owns the started program, WaitForWindow
// finds its windows by owner, and the checks go through files, registry, exit codes and the
// listener's request lines. The order matters: the second copy is tried while the first still
// runs, and the folder's disappearance is awaited only after the first has ended.
const char kClass[] = "Corvane游戏卸载";

std::string ProgramFolder() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    // Two parts are cut from the test's own path: C:\out\tests\t.exe becomes C:\out\tests here and
    // C:\out\bin on the next line.
    path = path.substr(0, path.find_last_of('\\'));
    return path.substr(0, path.find_last_of('\\')) + "\\bin";
}

struct Process {
    PROCESS_INFORMATION pi{};
    bool Start(const std::string& exe, const std::string& cwd) {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        // Quoted because the setup path contains a space, and held in a std::string because
        // CreateProcess takes a writable command line.
        std::string cmd = "\"" + exe + "\"";
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi) != 0;
    }
    DWORD Wait(DWORD ms) {
        // A timeout is reported as STILL_ACTIVE (259), so a caller that expects exit code 0 fails
        // instead of taking a running program for a finished one.
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Process() {
        if (pi.hProcess) {
            // A program still running after a failed assertion is ended here, so that it does not
            // keep its mutex and its files in use beyond the test.
            if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// The first visible top-level window of a process whose class or title is given.
HWND WaitForWindow(DWORD pid, const char* cls, const char* title, DWORD ms) {
    HWND found = nullptr;
    PumpUntil([&] {
        // Each hit is passed back as the starting point for the next search, so windows of other
        // processes with the same class or title are stepped over. A null class or title matches
        // any.
        for (HWND w = FindWindowExA(nullptr, nullptr, cls, title); w; w = FindWindowExA(nullptr, w, cls, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid && IsWindowVisible(w)) {
                found = w;
                return true;
            }
        }
        return false;
    }, ms);
    return found;
}

std::string Listing(const std::string& folder) {
    std::string names;
    WIN32_FIND_DATAA fd;
    // The folder must end in a backslash, as "*" is appended directly. The listing includes "."
    // and "..", so an empty folder does not give an empty text.
    const zq::UniqueFind find(FindFirstFileA((folder + "*").c_str(), &fd));
    if (!find) return names;
    do {
        names += std::string(" ") + fd.cFileName;
    } while (FindNextFileA(find.get(), &fd));
    return names;
}

void Click(HWND dialog, int id) {
    DWORD_PTR ignored;
    // The time limit keeps the test from hanging on a program that stops answering. The result is
    // ignored, since the finish click may end the process before it replies.
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
}

}  // namespace

TEST(UninstallProgram, RemovesAnInstalledGameCompletely) {
    HttpListener server;
    ScratchFolder scratch("e2e");
    const std::string setup = scratch / "Corvane Game\\";
    const std::string folder = setup.substr(0, setup.size() - 1);
    MakeFolder(folder);
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\Uninstall.exe").c_str(), (setup + "Uninstall.exe").c_str(), FALSE));
    MakeFolder(setup + "data");
    MakeFolder(setup + "data\\maps");
    WriteFile(setup + "game.exe");
    WriteFile(setup + "data\\a.pak");
    WriteFile(setup + "data\\maps\\m1.map");
    const std::string game = "ZqEndToEndGame";
    const std::string sc = "ZqEndToEnd 游戏";
    WriteIni(setup + "uninstall.ini", {{"setupdir", setup}, {"gamename", game}, {"shortcutname", sc},
                                       {"ProductTitle", ""}, {"OnlineType", "7"}, {"WebRoot", server.Root()}});
    ASSERT_TRUE(MakeUninstallKey(game, {{"UninstallString", "\"" + setup + "Uninstall.exe\""}}));
    const std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    const std::string programs = SpecialFolder(CSIDL_PROGRAMS) + "\\" + game;
    const std::string common = SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\" + game;
    MakeFolder(programs);
    MakeFolder(common);
    ASSERT_TRUE(MakeShortcut(desktop + "\\" + sc + ".lnk", setup + "game.exe"));
    ASSERT_TRUE(MakeShortcut(programs + "\\" + sc + ".lnk", setup + "game.exe"));
    ASSERT_TRUE(MakeShortcut(programs + "\\" + sc + "卸载.lnk", setup + "Uninstall.exe"));
    ASSERT_TRUE(MakeShortcut(common + "\\" + sc + ".lnk", setup + "game.exe"));

    Process program;
    // Started inside its own folder, as a shortcut starts it: the folder still goes.
    ASSERT_TRUE(program.Start(setup + "Uninstall.exe", folder));
    HWND dialog = WaitForWindow(program.pi.dwProcessId, kClass, nullptr, 20000);
    ASSERT_NE(dialog, nullptr);

    {   // A second copy refuses to run beside the first.
        Process second;
        ASSERT_TRUE(second.Start(setup + "Uninstall.exe", folder));
        HWND box = WaitForWindow(second.pi.dwProcessId, nullptr, "提示", 20000);
        ASSERT_NE(box, nullptr);
        // Posted, so the test does not wait for the box; a WM_COMMAND with IDOK closes it as its
        // button would. The refused copy then returns 0 from WinMain.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(second.Wait(10000), 0u);
    }

    Click(dialog, IDC_BTN_START);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(GetDlgItem(dialog, IDC_BTN_FINISH)) != FALSE; }, 20000));
    SaveScreenshot(dialog, "uninstall-program-done");
    Click(dialog, IDC_BTN_FINISH);
    EXPECT_EQ(program.Wait(20000), 0u);

    ASSERT_EQ(server.RequestLines().size(), 1u);
    EXPECT_EQ(server.RequestLines()[0], "GET /Game/GameUninstall.aspx?params=7&action=2 HTTP/1.1");
    // The folder goes only after the program's end, when the interpreter's delay is over, so it is
    // polled for up to 20 seconds.
    EXPECT_TRUE(PumpUntil([&] { return !Exists(folder); }, 20000)) << folder << " still holds:" << Listing(setup);
    EXPECT_TRUE(Exists(scratch.Path()));
    EXPECT_FALSE(UninstallKeyExists(game));
    EXPECT_FALSE(Exists(desktop + "\\" + sc + ".lnk"));
    // The game's own folders in both program menus must be gone, not just the shortcuts inside
    // them.
    EXPECT_FALSE(Exists(programs));
    EXPECT_FALSE(Exists(common));
}
