// The host program started as the hall starts it: CreateProcessW with an exact command line, in
// a program folder of its own. Checked from outside: exit codes, "CmdLine.txt", which copies
// survive, and a real start through the frame and the logic base into a main module.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/peers/tcp/TcpTestServer.h"

namespace {

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring TestFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FolderOf(path);
}

std::wstring BinFolder() { return FolderOf(TestFolder()) + L"\\bin"; }
std::wstring FixtureFolder() { return TestFolder() + L"\\hostfx"; }

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD got = 0;
    if (!text.empty()) ReadFile(f, &text[0], DWORD(text.size()), &got, nullptr);
    CloseHandle(f);
    text.resize(got);
    return text;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// A program folder under %TEMP% that lives as long as the object.
class ProgramFolder {
public:
    ProgramFolder() {
        static int serial = 0;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"zqhost-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++serial);
        RemoveTree(m_path);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ProgramFolder() { RemoveTree(m_path); }

    // Copies `file` from `from` into the folder, under `as` when given.
    void Add(const std::wstring& from, const wchar_t* file, const wchar_t* as = nullptr) {
        const std::wstring target = m_path + L"\\" + (as ? as : file);
        ASSERT_TRUE(CopyFileW((from + L"\\" + file).c_str(), target.c_str(), FALSE))
            << "cannot copy " << std::string(file, file + wcslen(file));
    }
    // The host and its frame: enough for every start that ends before the logic base.
    void AddHost() {
        Add(BinFolder(), L"zqFamilyGroupExe.exe");
        Add(BinFolder(), L"zqCliPFrm.dll");
    }
    std::wstring Path(const wchar_t* file) const { return m_path + L"\\" + file; }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// A started process; terminated if the test leaves it running.
class Process {
public:
    // `arguments` follow the quoted program path after one blank; empty means none at all.
    bool Start(const std::wstring& exe, const std::wstring& arguments) {
        std::wstring line = L"\"" + exe + L"\"";
        if (!arguments.empty()) line += L" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                            FolderOf(exe).c_str(), &si, &pi)) {
            return false;
        }
        CloseHandle(pi.hThread);
        m_process = pi.hProcess;
        return true;
    }
    ~Process() {
        if (!m_process) return;
        if (Running()) TerminateProcess(m_process, 99);
        CloseHandle(m_process);
    }
    bool Running() const { return WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when it did not end in time.
    long ExitCode(DWORD timeoutMs = 20000) const {
        if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<long>(code);
    }

private:
    HANDLE m_process = nullptr;
};

// A stand-in for an older copy, running under the given executable name.
struct RunningCopy {
    explicit RunningCopy(const wchar_t* exeName) {
        folder.Add(FixtureFolder(), L"host_fx_sleeper.exe", exeName);
        EXPECT_TRUE(process.Start(folder.Path(exeName), L""));
    }
    ProgramFolder folder;
    Process process;
};

}  // namespace

TEST(Host, EmptyCommandLineEndsAtOnceAndLeavesEverythingAlone) {
    RunningCopy older(L"zqFamilyGroupExe.exe");
    ProgramFolder folder;
    folder.AddHost();
    Process host;
    ASSERT_TRUE(host.Start(folder.Path(L"zqFamilyGroupExe.exe"), L""));
    EXPECT_EQ(host.ExitCode(), 0);
    EXPECT_FALSE(Exists(folder.Path(L"CmdLine.txt")));
    EXPECT_TRUE(older.process.Running()) << "no copy is ended before the command line is known";
}

TEST(Host, CommandLineIsHandedOnAsItsAnsiBytesAndAZero) {
    ProgramFolder folder;
    folder.AddHost();
    CreateDirectoryW(folder.Path(L"Log").c_str(), nullptr);
    {   // An older, longer file is replaced, not overwritten in part.
        HANDLE f = CreateFileW(folder.Path(L"CmdLine.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        const std::string old(600, 'x');
        DWORD n = 0;
        WriteFile(f, old.data(), DWORD(old.size()), &n, nullptr);
        CloseHandle(f);
    }
    Process host;
    // No logic base in this folder: the frame's Initialize fails after the file is written,
    // and that ends the host with exit code 0.
    ASSERT_TRUE(host.Start(folder.Path(L"zqFamilyGroupExe.exe"), L"\"7000|家族 群聊\n尾"));
    EXPECT_EQ(host.ExitCode(), 0);
    const char expected[] = "\"7000|家族 群聊\n尾";   // narrow literals are code page 936
    EXPECT_EQ(ReadWholeFile(folder.Path(L"CmdLine.txt")), std::string(expected, sizeof expected));
    EXPECT_NE(ReadWholeFile(folder.Path(L"Log\\CliPFrmError.txt")).find("cannot load the logic base"),
              std::string::npos);
}

TEST(Host, NewCopyEndsTheOlderOneOfExactlyItsNameWithCodeOne) {
    RunningCopy older(L"zqFamilyGroupExe.exe");
    RunningCopy otherCase(L"ZQFamilyGroupExe.exe");
    RunningCopy otherName(L"zqFamilyGroupExe2.exe");
    ASSERT_TRUE(older.process.Running() && otherCase.process.Running() && otherName.process.Running());

    ProgramFolder folder;
    folder.AddHost();
    Process host;
    ASSERT_TRUE(host.Start(folder.Path(L"zqFamilyGroupExe.exe"), L"\"7000|"));
    EXPECT_EQ(host.ExitCode(), 0) << "the new copy never ends itself";
    EXPECT_EQ(older.process.ExitCode(0), 1);
    EXPECT_TRUE(otherCase.process.Running());
    EXPECT_TRUE(otherName.process.Running());
    EXPECT_TRUE(Exists(folder.Path(L"CmdLine.txt")));
}

#ifdef HOST_HAS_REAL_START
TEST(Host, RealStartReachesTheMainModuleAndEndsOnItsQuit) {
    CTcpTestServer hall;
    ASSERT_TRUE(hall.Listening());
    ProgramFolder folder;
    folder.AddHost();
    folder.Add(BinFolder(), L"zqHuxLogicBase.dll");
    folder.Add(BinFolder(), L"zqBaseIpc.dll");
    folder.Add(FixtureFolder(), L"zqHuxMainLogic.dll");

    Process host;
    const std::wstring args = L"\"" + std::to_wstring(hall.Port()) + L"|real start";
    ASSERT_TRUE(host.Start(folder.Path(L"zqFamilyGroupExe.exe"), args));
    auto link = hall.Accept(20000);
    ASSERT_TRUE(link) << "the main module never connected; fixture.txt: "
                      << ReadWholeFile(folder.Path(L"fixture.txt"));

    std::vector<uint8_t> hello;
    bool cipher = true;
    ASSERT_TRUE(link->ReadMessage(hello, "", &cipher, 10000));
    EXPECT_FALSE(cipher);
    EXPECT_EQ(hello, MakePlainMessage(0xFFFF0002, 1, {}));

    // The frame routes its owner window's WM_COPYDATA to the inter-process module, whose notify
    // the same window dispatches to the manager and on to the main module.
    HWND owner = FindWindowExW(HWND_MESSAGE, nullptr, L"zqCliPFrmOwnerWindow", nullptr);
    ASSERT_NE(owner, nullptr);
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto copyData = [&](const std::vector<uint8_t>& bytes) {
        COPYDATASTRUCT cds = {1, DWORD(bytes.size()), const_cast<uint8_t*>(bytes.data())};
        return SendMessageW(owner, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                            reinterpret_cast<LPARAM>(&cds));
    };
    const int32_t connect[5] = {21, 0, 1, 0, 1};
    std::vector<uint8_t> connectMessage(21, 0);
    std::memcpy(connectMessage.data(), connect, sizeof connect);   // byte 20: server port 0
    const int32_t data[6] = {24, 5, 6, 0, 1, 0x01020304};
    std::vector<uint8_t> dataMessage(24);
    std::memcpy(dataMessage.data(), data, sizeof data);
    EXPECT_EQ(copyData(connectMessage), TRUE);
    EXPECT_EQ(copyData(dataMessage), TRUE);
    DestroyWindow(sender);

    // The answer comes enciphered: the frame's socket service must decipher it with the key
    // text the module gave it before the module sees it.
    const std::vector<uint8_t> quit = MakePlainMessage(0xFFFF0002, 3, {2, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(link->Write(MakeCipherMessage(quit, "fixture-key")));
    EXPECT_EQ(host.ExitCode(), 7) << "the exit code is the quit message's wParam";

    const std::string notes = ReadWholeFile(folder.Path(L"fixture.txt"));
    EXPECT_EQ(notes,
              "initial socket=1 ipc=1 id=1\n"
              "ipc server 0\n"
              "connect 1024 1 thread=1\n"
              "ipc connect 0\n"
              "ipc message 0 5 6\n"
              "message 1024 FFFF0002 3\n");
}
#endif
