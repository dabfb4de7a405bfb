// Update.exe as its callers start it, against the local HTTP server: a game folder brought
// up to date, a failure box, a cancel during a download (with a screenshot of the window
// while it downloads) and a second copy started meanwhile.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/peers/http/HttpPeer.h"
#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/app/tests/AppTestSupport.h"

namespace {

// Starts the real Update.exe in a throwaway game folder under the temp directory, with a local
// HTTP server handing out the files that a test writes into www_. The fixture builds the folders
// and copies the program in before a test, then stops the server and deletes the tree. Program
// owns the started process, and WaitForWindow polls for the windows that process opens. Results
// are read from outside: the exit code, the files on disk and the text of the boxes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << body;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Windows-side path of a Linux-side one is not needed: everything lives under %TEMP%.
std::string MakeFolder(const std::string& path) {
    // The result is ignored, so a folder that already exists is fine. One level is made per call,
    // so parents must come first. The returned path ends in a backslash, and callers append names
    // to it directly.
    CreateDirectoryA(path.c_str(), nullptr);
    return path + "\\";
}

// Owns the handles of one started process. pi stays zero until Start succeeds, which is how the
// destructor knows there is nothing to close.
struct Program {
    PROCESS_INFORMATION pi{};
    bool Start(const std::string& game, const std::string& args) {
        std::string line = "\"" + game + "Update.exe\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, game.c_str(), &si, &pi) != FALSE;
    }
    // The exit code, or 12345 when it does not end in time (then it is ended).
    DWORD Wait(DWORD ms) {
        DWORD code = 12345;
        if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
        } else {
            TerminateProcess(pi.hProcess, 1);
            // TerminateProcess returns before the process is gone. Until it is, Update.exe stays
            // locked and TearDown could not delete the folder.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        return code;
    }
    ~Program() {
        if (pi.hProcess) {
            // Reached with a live process when a failed ASSERT leaves the test early. Without this
            // the updater would outlive the test.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
};

// Carries the search terms into MatchWindow through its LPARAM, and the match back out in hwnd,
// which stays null when nothing fits.
struct FoundWindow {
    DWORD pid;
    const wchar_t* className;
    std::wstring title;
    HWND hwnd;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
    auto* want = reinterpret_cast<FoundWindow*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = L"", title[128] = L"";
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, title, 128);
    if (pid == want->pid && IsWindowVisible(hwnd) && wcscmp(cls, want->className) == 0 && want->title == title) {
        want->hwnd = hwnd;
        // FALSE ends the enumeration at the first match. EnumWindows then returns FALSE as well,
        // so WaitForWindow looks at hwnd and not at that result.
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process with this class and title.
HWND WaitForWindow(DWORD pid, const wchar_t* className, const std::wstring& title, DWORD ms) {
    // The unsigned difference of two tick counts stays right even when the counter wraps. The loop
    // tests it last, so there is at least one search even with ms = 0.
    const DWORD start = GetTickCount();
    do {
        FoundWindow want{pid, className, title, nullptr};
        EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&want));
        if (want.hwnd) return want.hwnd;
        Sleep(50);
    } while (GetTickCount() - start < ms);
    return nullptr;
}

BOOL CALLBACK CollectText(HWND child, LPARAM lp) {
    wchar_t text[512] = L"";
    GetWindowTextW(child, text, 512);
    *reinterpret_cast<std::wstring*>(lp) += text;
    *reinterpret_cast<std::wstring*>(lp) += L"|";
    return TRUE;
}

// Joins the texts of the box's child windows, with a "|" after each so that a search cannot match
// across two controls.
std::wstring BoxText(HWND box) {
    std::wstring all;
    EnumChildWindows(box, &CollectText, reinterpret_cast<LPARAM>(&all));
    return all;
}

class UpdateProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id in the name keeps test runs that overlap out of each other's folders.
        root_ = MakeFolder(std::string(temp) + "zq_updapp_" + std::to_string(GetCurrentProcessId()));
        www_ = MakeFolder(root_ + "www");
        MakeFolder(www_ + "files");
        game_ = MakeFolder(root_ + "game");
        const std::string bin = BuildFolder() + "bin\\";
        // The program needs nothing beside it.
        ASSERT_TRUE(CopyFileA((bin + "Update.exe").c_str(), (game_ + "Update.exe").c_str(), FALSE));
        ASSERT_NE(server_.Start(www_), 0);
    }
    void TearDown() override {
        server_.Stop();
        SHFILEOPSTRUCTA op{};
        // pFrom is a list that ends with two nulls: one is added here and c_str() supplies the
        // other. The trailing backslash from MakeFolder is dropped, so the path names the folder
        // itself.
        std::string from = root_.substr(0, root_.size() - 1) + std::string(1, '\0');
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationA(&op);
    }
    std::string Url(const std::string& path) { return server_.Url(path); }

    std::string root_, www_, game_;
    HttpPeer server_;
};

}  // namespace

TEST_F(UpdateProgramTest, BringsTheGameFolderUpToDate) {
    WriteFile(www_ + "files\\readme.txt", "版本 1.1 的说明\r\n");
    // "other" points at a list that is never written, so an updater that picked it over the "1.0"
    // entry could not produce the files checked below.
    WriteFile(www_ + "config.ini", "[config]\n1.0=" + Url("/list.ini") + "\nother=" + Url("/none.ini") + "\n");
    // An update pack of two files for the game folder.
    const std::string packed = MakeFolder(www_ + "patch");
    MakeFolder(packed + "bin");
    WriteFile(packed + "bin\\game.dat", std::string(70000, 'g'));
    WriteFile(packed + "新地图.map", "map");
    CDecrypFiles packer(nullptr);
    // PackDirectory writes patch.tem, and CryptPackFile turns that into the patch.r that the list
    // offers, so the order is fixed.
    ASSERT_TRUE(packer.PackDirectory((www_ + "patch").c_str(), (www_ + "patch.tem").c_str()));
    ASSERT_TRUE(packer.CryptPackFile((www_ + "patch.tem").c_str(), GetPackPassword(), true));
    ASSERT_TRUE(Exists(www_ + "patch.r"));
    WriteFile(www_ + "list.ini",
              "[list0]\naction=2\nsrcfile=" + Url("/files/readme.txt") + "\ndestfile=docs\\readme.txt\n"
              "[list1]\naction=1\ncmd=DEL\ndestfile=old.txt\n"
              "[list2]\naction=1\ncmd=CRE\ndestfile=saves\n"
              "[list3]\naction=3\nsrcfile=" + Url("/patch.r") + "\ndestfile=patch.r\ncmd=DEC\n"
              "[list4]\naction=0\n");
    WriteFile(game_ + "old.txt", "old");
    MakeFolder(game_ + "bin");
    // With an old game.dat in place the pack has to replace a file, while the map in the same pack
    // has to be added as a new one.
    WriteFile(game_ + "bin\\game.dat", "old game data");

    Program update;
    ASSERT_TRUE(update.Start(game_, "-v 1.0 -uv " + Url("/config.ini") + " -n 测试游戏"));
    EXPECT_EQ(update.Wait(60000), 0u);
    EXPECT_EQ(ReadFile(game_ + "docs\\readme.txt"), "版本 1.1 的说明\r\n");
    EXPECT_FALSE(Exists(game_ + "old.txt"));
    EXPECT_TRUE(Exists(game_ + "saves"));
    EXPECT_EQ(ReadFile(game_ + "bin\\game.dat"), std::string(70000, 'g'));
    EXPECT_EQ(ReadFile(game_ + "新地图.map"), "map");
    EXPECT_FALSE(Exists(game_ + "patch.r"));
    EXPECT_NE(ReadFile(game_ + "output.txt").find("执行命令:"), std::string::npos);
    const std::string log = ReadFile(game_ + "log\\temp.txt");
    EXPECT_NE(log.find("CommandLine:\"" + game_ + "Update.exe\" -v 1.0"), std::string::npos);
    EXPECT_NE(log.find("Update Init 9"), std::string::npos);
}

TEST_F(UpdateProgramTest, AFailureShowsItsBoxAndEndsWithMinusOne) {
    // No URL for the version and no "other": the engine's error box, owned by the window.
    WriteFile(www_ + "config.ini", "[config]\n2.0=" + Url("/list.ini") + "\n");
    // Started without arguments, the updater takes its settings from this file, whose keys are the
    // switches with their dashes. Version 1.0 has no entry in the served config, which lists just
    // 2.0.
    WriteFile(game_ + "updateconfig.ini", "[config]\n-v=1.0\n-uv=" + Url("/config.ini") + "\n-n=测试游戏\n");
    Program update;
    ASSERT_TRUE(update.Start(game_, ""));
    HWND box = WaitForWindow(update.pi.dwProcessId, L"#32770", L"错误", 30000);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(BoxText(box).find(L"获取版本对应的更新URL错误"), std::wstring::npos);
    EXPECT_NE(GetWindow(box, GW_OWNER), nullptr);
    // IDOK closes the box as a click on its button would. The message is posted, so the test does
    // not wait inside the other process.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(update.Wait(30000), 0xFFFFFFFFu);
}

TEST_F(UpdateProgramTest, CancelDuringADownloadAndASecondCopy) {
    std::string big(900 * 1024, '\0');
    // The bytes vary with their position, so lost or shifted data shows in the comparison at the
    // end. Byte 0 is 3, byte 1 is 10, and the pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
    WriteFile(www_ + "files\\big.bin", big);
    WriteFile(www_ + "config.ini", "[config]\nother=" + Url("/list.ini") + "\n");
    WriteFile(www_ + "list.ini", "[list0]\naction=2\nsrcfile=" + Url("/files/big.bin") +
                                     "\ndestfile=data\\big.bin\n[list1]\naction=0\n");
    server_.SetRate(150 * 1024);  // about six seconds for the file

    Program update;
    ASSERT_TRUE(update.Start(game_, "-v 1.0 -uv " + Url("/config.ini") + " -n 测试游戏"));
    HWND dlg = WaitForWindow(update.pi.dwProcessId, L"#32770", L"测试游戏更新", 30000);
    ASSERT_NE(dlg, nullptr);
    // Well into the download: the bar and the status show it.
    const DWORD start = GetTickCount();
    // Waits for two fifths of the file: 921600 * 2 / 5 = 368640 bytes, about 2.4 seconds at this
    // rate. That leaves some 3.6 seconds of download for the screenshot, the second copy and the
    // cancel.
    while (GetTickCount() - start < 20000) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExA((game_ + "data\\big.bin").c_str(), GetFileExInfoStandard, &data) &&
            data.nFileSizeLow >= big.size() * 2 / 5)
            break;
        Sleep(50);
    }
    Sleep(150);
    CreateDirectoryA((BuildFolder() + "screens").c_str(), nullptr);
    const std::string shot = BuildFolder() + "screens\\update_progress.png";
    std::wstring wshot(shot.begin(), shot.end());
    EXPECT_TRUE(SaveWindowScreenshot(dlg, wshot));

    // A second copy while this one runs: the box, then it ends with 0.
    {
        Program second;
        ASSERT_TRUE(second.Start(game_, "-v 1.0 -uv " + Url("/config.ini") + " -n 测试游戏"));
        HWND box = WaitForWindow(second.pi.dwProcessId, L"#32770", L"提示", 30000);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(BoxText(box).find(L"程序正在更新，请耐心等候！"), std::wstring::npos);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(second.Wait(30000), 0u);
    }

    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(update.Wait(30000), 0xFFFFFFFFu);
    // What had arrived stays for the next run to continue.
    const std::string part = ReadFile(game_ + "data\\big.bin");
    EXPECT_GT(part.size(), 0u);
    // Strictly smaller shows that the cancel came before the download was complete. The next check
    // then compares what did arrive with the same stretch of the source.
    EXPECT_LT(part.size(), big.size());
    EXPECT_EQ(part, big.substr(0, part.size()));
}

TEST_F(UpdateProgramTest, ACallerMayWaitForTheUpdaterToBeReadyBeforeItCloses) {
    // A launcher starts the updater with its own window, waits until the updater is ready
    // for input, and only then closes that window.
    WriteFile(www_ + "config.ini", "[config]\nother=" + Url("/list.ini") + "\n");
    WriteFile(www_ + "list.ini", "[list0]\naction=1\ncmd=CRE\ndestfile=ready\n[list1]\naction=0\n");
    HWND caller = CreateWindowExW(0, L"STATIC", L"launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(caller, nullptr);
    char hex[32];
    // Window handles have 32 significant bits even in a 64-bit process, so the cast to unsigned
    // long loses nothing.
    std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(caller)));
    Program update;
    ASSERT_TRUE(update.Start(game_, std::string("-h ") + hex + " -v 1.0 -uv " + Url("/config.ini") + " -n 测试游戏"));
    // Returns 0 once the updater waits for input with none pending. An updater that blocked on the
    // launcher's window without reaching a message wait would give WAIT_TIMEOUT here.
    EXPECT_EQ(WaitForInputIdle(update.pi.hProcess, 10000), 0u);
    EXPECT_FALSE(Exists(game_ + "ready"));   // nothing ran while the launcher was open
    // A window can be destroyed only by the thread that created it, which is this one. The "ready"
    // folder, missing before this call and present after the exit, proves the order.
    DestroyWindow(caller);
    EXPECT_EQ(update.Wait(30000), 0u);
    EXPECT_TRUE(Exists(game_ + "ready"));
}
