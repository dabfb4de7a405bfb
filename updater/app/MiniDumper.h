// Writes a minidump beside the executable when the updater meets an exception nothing
// handles, then ends the process with -1, so that a crash never looks like a finished update.
#pragma once
#include <windows.h>
#include <dbghelp.h>

#include <ctime>

class MiniDumper {
public:
    // Installs the process-wide instance as the unhandled-exception filter and as the
    // handler of uncaught C++ exceptions (which under this compiler never reach the filter).
    // Only the first call does anything.
    static void Install();
    static MiniDumper* Installed() { return s_instance; }

    // The exit code of a process that crashed.
    static constexpr UINT kCrashExitCode = static_cast<UINT>(-1);

    // Writes the dump (when DbgHelp can) and ends the process; does not return.
    [[noreturn]] void WriteDump(EXCEPTION_POINTERS* exception);

    virtual ~MiniDumper() = default;

protected:
    MiniDumper() = default;
    virtual void BuildDumpFileName();
    virtual MINIDUMP_USER_STREAM_INFORMATION* GetUserStreams() { return nullptr; }
    virtual const char* GetErrorText() { return ""; }

    EXCEPTION_POINTERS* m_exception = nullptr;
    __time64_t m_time = 0;
    char m_dumpPath[MAX_PATH] = "";
    char m_moduleFolder[MAX_PATH] = "";
    char m_appName[MAX_PATH] = "";

private:
    static LONG WINAPI Filter(EXCEPTION_POINTERS* exception);
    static void OnTerminate();
    static MiniDumper* s_instance;
};
