/*
 * Formats printf-style messages and appends each to one log file, whose path is built on first
 * use.
 */
#include "ipc/IpcLog.h"

#include <windows.h>

#include <cstdarg>
#include <string>

namespace ipc {

const char* ErrorLogPath() {
    // Taken once: the send thread and the owner's thread may both log.
    static const std::string path = [] {
        char exe[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
        // A return of MAX_PATH means the path was cut off, so it counts as failure: the folder
        // stays empty and the path becomes "\Log\IPCError.txt".
        std::string folder(exe, n < MAX_PATH ? n : 0);
        std::string::size_type cut = folder.rfind('\\');
        folder.resize(cut == std::string::npos ? 0 : cut);
        return zq::Format("%s\\Log\\%sError.txt", folder.c_str(), "IPC");
    }();
    return path.c_str();
}

void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = zq::FormatV(format, args);
    va_end(args);
    zq::AppendLogLine(ErrorLogPath(), message.c_str());
}

}  // namespace ipc
