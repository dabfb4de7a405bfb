// One crash, one dump beside the executable, and the exit code of a failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "updater/app/tests/AppTestSupport.h"

namespace {

// Runs crash_probe.exe in two crash modes and checks what the crash leaves behind: a dump file and
// an exit code. Old dumps are deleted before a run, so the single name Dumps finds afterwards must
// be new. RunProbe waits for the probe to end, so the folder is listed after the process is gone.
std::vector<std::string> Dumps(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "crash_probe.exe.*.dmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

DWORD RunProbe(const std::string& dir, const char* mode) {
    std::string line = "\"" + dir + "crash_probe.exe\" " + mode;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
        return 12345;
    // 12345 also remains after a timeout, so a hung probe fails the exit code check instead of
    // passing.
    DWORD code = 12345;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(CrashDump, FaultAndUncaughtExceptionEachWriteOneDumpAndExitMinusOne) {
    const std::string dir = ExeFolder();
    for (const char* mode : {"seh", "throw"}) {
        SCOPED_TRACE(mode);
        for (const std::string& old : Dumps(dir)) DeleteFileA((dir + old).c_str());
        const __time64_t before = _time64(nullptr);
        EXPECT_EQ(RunProbe(dir, mode), 0xFFFFFFFFu);
        const __time64_t after = _time64(nullptr);
        std::vector<std::string> dumps = Dumps(dir);
        ASSERT_EQ(dumps.size(), 1u);
        // "<exe>.<time>.dmp" with the time of the crash.
        const std::string& name = dumps[0];
        // strtol stops at the dot before "dmp": "crash_probe.exe.1700000000.dmp" gives 1700000000.
        const long stamp = std::strtol(name.c_str() + std::strlen("crash_probe.exe."), nullptr, 10);
        EXPECT_GE(stamp, static_cast<long>(before));
        EXPECT_LE(stamp, static_cast<long>(after));
        std::ifstream dump(dir + name, std::ios::binary);
        char magic[4] = {};
        dump.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "MDMP");
        // Windows refuses to delete the file while this stream holds it open, so the close must
        // come first.
        dump.close();
        DeleteFileA((dir + name).c_str());
    }
}
