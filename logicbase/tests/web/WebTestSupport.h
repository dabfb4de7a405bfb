// What the web tests share: files in the folder of this executable (the program folder here),
// the centre record's pages, the signed-in user, and recorders in place of the shell and the
// debugger. Each test executable is one process, so the recorders are plain globals.
#pragma once

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"

namespace webtest {

inline std::string Folder() { return XClientCommon::GetAppPath(); }

// Narrow literals of these files are code page 936, as the files on a player's machine are.
inline void WriteFile(const std::string& relative, const std::string& text) {
    CreateDirectoryA((Folder() + "\\config").c_str(), nullptr);
    std::ofstream out(Folder() + "\\" + relative, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void RemoveFile(const std::string& relative) { DeleteFileA((Folder() + "\\" + relative).c_str()); }

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::wstring Wide(const std::string& ansi) {
    std::wstring out(ansi.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &out[0], int(out.size()));
    out.resize(n > 0 ? size_t(n - 1) : 0);
    return out;
}

inline std::string Narrow(const std::wstring& wide) {
    std::string out(wide.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], int(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? size_t(n - 1) : 0);
    return out;
}

inline std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
}

struct ShellRecorder {
    ShellRecorder() {
        Opened().clear();
        XClientCommon::SetShellOpenHandler(&Record);
    }
    ~ShellRecorder() { XClientCommon::SetShellOpenHandler(nullptr); }
    static void Record(const char* address) { Opened().push_back(address); }
};

inline std::vector<std::wstring>& DebugLines() {
    static std::vector<std::wstring> lines;
    return lines;
}

struct DebugRecorder {
    DebugRecorder() {
        DebugLines().clear();
        XClientCommon::SetDebugOutputHandler(&Record);
    }
    ~DebugRecorder() { XClientCommon::SetDebugOutputHandler(nullptr); }
    static void Record(const wchar_t* text) { DebugLines().push_back(text); }
};

inline void SetPages(const char* home, const char* brand, const char* popup) {
    static CCenterHead::Message msg;
    std::memset(&msg, 0, sizeof msg);
    std::strncpy(msg.szHomePage, home, sizeof msg.szHomePage - 1);
    std::strncpy(msg.szKWTBHomePage, brand, sizeof msg.szKWTBHomePage - 1);
    std::strncpy(msg.szTanChuAddr, popup, sizeof msg.szTanChuAddr - 1);
    XConfigData::Inst()->SetCenterSrvMsg(&msg);
}

inline void SetUser(unsigned id, const char* token) {
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    user->dwUserID = id;
    std::memset(user->szWebLoginToken, 0, sizeof user->szWebLoginToken);
    std::strncpy(user->szWebLoginToken, token, sizeof user->szWebLoginToken - 1);
}

// Today's log file of DebugPrintf, which is written while the Log folder exists.
inline std::string TodaysLog() {
    CreateDirectoryA((Folder() + "\\Log").c_str(), nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    wsprintfA(name, "\\Log\\%04u-%02u-%02u.txt", now.wYear, now.wMonth, now.wDay);
    return ReadWhole(Folder() + name);
}

}  // namespace webtest
