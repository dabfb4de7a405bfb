// What the engine's tests under Wine share: a game folder and a server folder in fresh
// scratch folders, the local HTTP server on a thread of the test process, a recorder in
// place of the message boxes and of the progress bar, and no retry pauses.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"
#include "updater/UpdateEngine.h"
#include "updater/tests/TestFiles.h"

namespace enginetest {

struct BarRecorder : IProgressBar {
    std::mutex lock;
    std::vector<float> positions;
    void SetPos(float fraction) override {
        std::lock_guard<std::mutex> g(lock);
        positions.push_back(fraction);
    }
};

inline std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

inline int WINAPI RecordBox(HWND, const char* text, const char* caption, UINT type) {
    EXPECT_STREQ(caption, "错误");
    EXPECT_EQ(type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    Boxes().push_back(text);
    return IDOK;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().clear();
        SetUpdaterMessageBox(&RecordBox);
        SetUpdateSleep([](unsigned) {});
        g_bCancel = false;
        g_pProgress = &bar;
        g_pUpdateDlg = nullptr;
        SetSetting(g_szGameDir, (game.path() + "\\").c_str());
        ASSERT_NE(server.Start(site.path()), 0);
    }
    void TearDown() override {
        server.Stop();
        g_pProgress = nullptr;
        g_bCancel = false;
        SetUpdaterMessageBox(nullptr);
        SetUpdateSleep(nullptr);
        SetCurrentDirectoryA(site.path().c_str());   // leave the game folder so it can go
    }

    testfiles::ScratchDir game;
    testfiles::ScratchDir site;
    HttpPeer server;
    BarRecorder bar;
};

// Runs a program of the host (Wine starts it natively) and waits until done() holds: Wine
// hands back no handles for a host program that would tell when it ends.
inline bool RunHost(const std::string& program, const std::string& args, const std::function<bool()>& done) {
    std::string cmd = program + " " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(("Z:" + program).c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    for (int i = 0; i < 300 && !done(); ++i) Sleep(10);
    return done();
}

// The host's path of a path under Wine; empty elsewhere.
inline std::string HostPath(const std::string& path) {
    typedef char*(CDECL * ToHost)(const wchar_t*);
    const ToHost toHost = reinterpret_cast<ToHost>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toHost) return std::string();
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return std::string();
    char* host = toHost(wide);
    if (!host) return std::string();
    const std::string result = host;
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}

inline bool IsLink(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder symbolic link. Wine makes none through the Windows call, so there the host's
// "ln -s" makes it, which Wine shows as a reparse point as Windows shows a link.
inline bool MakeFolderLink(const std::string& link, const std::string& target) {
    const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty())
        return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsLink(link);
    return RunHost("/bin/ln", "-s \"" + hostTarget + "\" \"" + hostLink + "\"", [&] { return IsLink(link); });
}

// A file symbolic link the same way (Wine shows the host's as a plain file).
inline bool MakeFileLink(const std::string& link, const std::string& target) {
    const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
    auto listed = [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    if (hostLink.empty() || hostTarget.empty()) return CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) && listed();
    return RunHost("/bin/ln", "-s \"" + hostTarget + "\" \"" + hostLink + "\"", listed);
}

// Removes such a link itself (under Wine with the host's "rm").
inline void RemoveLink(const std::string& link) {
    const std::size_t cut = link.find_last_of('\\');
    const std::string hostFolder = HostPath(link.substr(0, cut));
    if (hostFolder.empty()) {
        RemoveDirectoryA(link.c_str());
        return;
    }
    RunHost("/bin/rm", "-f \"" + hostFolder + "/" + link.substr(cut + 1) + "\"",
            [&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

inline std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    unsigned x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace enginetest
