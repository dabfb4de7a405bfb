/*
 * Turns an unhandled exception into a dump file and a certain process exit. Install registers one
 * static instance behind two entry points, Filter and OnTerminate, and both hand their exception
 * pointers to WriteDump. That looks for DbgHelp beside the executable, then in the system
 * directory, and calls it through a function pointer. Whatever fails on the way, the process still
 * ends with kCrashExitCode.
 */
#include "updater/app/MiniDumper.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <exception>

MiniDumper* MiniDumper::s_instance = nullptr;

namespace {
typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// An exception code of our own for a C++ exception that nobody caught.
constexpr DWORD kUncaughtCppException = 0xE0000CC1;

// The folder must end in a backslash, because the file name is appended directly. A path that
// would be truncated is refused, so no other file gets loaded.
HMODULE LoadDbgHelpFrom(const char* folder) {
    char path[MAX_PATH];
    int n = std::snprintf(path, sizeof path, "%sDBGHELP.DLL", folder);
    if (n <= 0 || n >= static_cast<int>(sizeof path)) return nullptr;
    return LoadLibraryA(path);
}
}  // namespace

void MiniDumper::Install() {
    if (s_instance) return;
    static MiniDumper instance;
    // Set before the handlers are registered, since both of them look the instance up here.
    s_instance = &instance;
    SetUnhandledExceptionFilter(&MiniDumper::Filter);
    std::set_terminate(&MiniDumper::OnTerminate);
}

LONG WINAPI MiniDumper::Filter(EXCEPTION_POINTERS* exception) {
    // WriteDump does not return, so this is the filter's only return value.
    if (!s_instance) return EXCEPTION_CONTINUE_SEARCH;
    s_instance->WriteDump(exception);
}

void MiniDumper::OnTerminate() {
    // An uncaught C++ exception ends here instead of in the filter: give the dump the
    // context of this thread as the exception.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = kUncaughtCppException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_M_IX86) || defined(__i386__)
    // Only the 32-bit x86 CONTEXT has Eip; elsewhere the address stays null.
    record.ExceptionAddress = reinterpret_cast<void*>(context.Eip);
#endif
    EXCEPTION_POINTERS pointers{&record, &context};
    if (s_instance) s_instance->WriteDump(&pointers);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    for (;;) Sleep(INFINITE);
}

// Needs the folder, name and time that WriteDump has stored: Update.exe at time 1000 gives
// "Update.exe.1000.dmp" in its own folder.
void MiniDumper::BuildDumpFileName() {
    std::snprintf(m_dumpPath, sizeof m_dumpPath, "%s%s.%ld.dmp", m_moduleFolder, m_appName,
                  static_cast<long>(static_cast<std::int32_t>(m_time)));
}

void MiniDumper::WriteDump(EXCEPTION_POINTERS* exception) {
    m_time = _time64(nullptr);
    m_exception = exception;

    HMODULE dbghelp = nullptr;
    char module[MAX_PATH] = "";
    // A result equal to MAX_PATH means the path was cut, so it is not used.
    DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        if (char* slash = std::strrchr(module, '\\')) {
            // The name is copied before the next line cuts it off: "C:\Game\Update.exe" splits
            // into "Update.exe" and "C:\Game\".
            std::snprintf(m_appName, sizeof m_appName, "%s", slash + 1);
            slash[1] = '\0';
            std::snprintf(m_moduleFolder, sizeof m_moduleFolder, "%s", module);
            dbghelp = LoadDbgHelpFrom(m_moduleFolder);
        }
    }
    if (!dbghelp) {
        // The system's own copy, never one that the current folder happens to hold.
        char system[MAX_PATH];
        // The reduced size leaves room for the backslash and the terminator.
        UINT n = GetSystemDirectoryA(system, MAX_PATH - 1);
        if (n > 0 && n < MAX_PATH - 1) {
            std::strcat(system, "\\");
            dbghelp = LoadDbgHelpFrom(system);
        }
    }
    if (dbghelp && m_moduleFolder[0]) {
        auto write = reinterpret_cast<MiniDumpWriteDumpFn>(
            reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
        if (write) {
            BuildDumpFileName();
            (void)GetErrorText();
            // CREATE_ALWAYS replaces a dump of the same name, as from a crash within the same
            // second.
            HANDLE file = CreateFileA(m_dumpPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                MINIDUMP_EXCEPTION_INFORMATION info{};
                info.ThreadId = GetCurrentThreadId();
                info.ExceptionPointers = m_exception;
                info.ClientPointers = FALSE;
                write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, m_exception ? &info : nullptr,
                      GetUserStreams(), nullptr);
                CloseHandle(file);
            }
        }
    }
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    for (;;) Sleep(INFINITE);
}
