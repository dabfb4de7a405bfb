/*
 * Builds one time-stamped line per call and appends it to a file in the log folder beside the
 * executable. WriteLogLine formats the message and the line on its own stack, then takes the lock
 * to create the folder and write. The file is opened and closed on each call, so no handle is
 * shared; the writer object supplies only the file name.
 */
#include "updater/UpdateLog.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <share.h>

#include "updater/PathText.h"

namespace {

// Both the dialog's thread and the worker write; lines must not interleave within a line.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

CFileOperator::CFileOperator() : m_fileName(nullptr) {}

CFileOperator::~CFileOperator() { delete[] m_fileName; }

CFileOperator* GetLogInstance() {
    static CFileOperator instance;
    return &instance;
}

// True does not promise a folder: when the path is unknown or cut, the buffer is empty, so the
// caller must test its first character.
bool GetExeDirectoryWithSlash(char* buffer, std::size_t size) {
    if (!buffer) return false;
    if (size == 0) return true;
    buffer[0] = '\0';
    const DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (n == 0 || n >= size) {   // cut: no usable folder
        buffer[0] = '\0';
        return true;
    }
    char* slash = std::strrchr(buffer, '\\');
    if (slash) slash[1] = '\0';
    return true;
}

void FormatLogTimeStamp(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[32] = "", time[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, LOCALE_USE_CP_ACP, &now, "[yyyy-MM-dd", date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, &now, "HH:mm:ss]", time, sizeof time);
    std::snprintf(buffer, size, "%s %s   ", date, time);
}

bool WriteLogLine(CFileOperator* writer, const char* format, ...) {
    if (!format || !*format) return false;
    char message[512];
    va_list args;
    va_start(args, format);
    // Cut to 511 characters. With the 24 of a full stamp and the newline that makes 536, so the
    // newline still fits in line.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char line[1024];
    FormatLogTimeStamp(line, sizeof line);
    const std::size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "%s\n", message);

    char path[MAX_PATH + 32];
    GetExeDirectoryWithSlash(path, MAX_PATH);
    if (!path[0]) return true;
    std::strcat(path, "log");
    std::lock_guard<std::mutex> guard(LogLock());
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(path, nullptr);
    const char* name = (writer && writer->FileName() && *writer->FileName()) ? writer->FileName() : "temp.txt";
    // The 1 is the backslash, and >= leaves a byte for the closing NUL; a longer name would
    // overrun path in the two appends.
    if (std::strlen(path) + 1 + std::strlen(name) >= sizeof path) return true;
    std::strcat(path, "\\");
    std::strcat(path, name);
    if (std::FILE* f = _fsopen(path, "a", _SH_DENYNO)) {
        std::fputs(line, f);
        std::fclose(f);
    }
    return true;
}
