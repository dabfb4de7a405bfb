#include "common/LogLine.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zq {

std::string FormatV(const char* fmt, va_list args, std::size_t maxBytes) {
    if (!fmt)
        return std::string();
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    std::size_t need = static_cast<std::size_t>(n);
    if (need < sizeof small)
        return std::string(small, need < maxBytes ? need : maxBytes);
    std::size_t keep = need < maxBytes ? need : maxBytes;
    std::string out(keep + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(&out[0], keep + 1, fmt, copy);
    va_end(copy);
    out.resize(keep);
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

LogStamp CurrentLogStamp() {
    LogStamp s{};
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The user's default locale with the formats forced, as the rest of the platform writes them.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, "yyyy-MM-dd", s.date, sizeof s.date) == 0)
        std::snprintf(s.date, sizeof s.date, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, &st, "HH:mm:ss", s.time,
                       sizeof s.time) == 0)
        std::snprintf(s.time, sizeof s.time, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
#else
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(s.date, sizeof s.date, "%Y-%m-%d", &tm);
    std::strftime(s.time, sizeof s.time, "%H:%M:%S", &tm);
#endif
    return s;
}

std::string MakeLogLine(const LogStamp& stamp, const char* message) {
    std::string line;
    const std::size_t msgLen = message ? std::strlen(message) : 0;
    line.reserve(msgLen + 64);
    line += '[';
    line.append(stamp.date, strnlen(stamp.date, sizeof stamp.date));
    line += ' ';
    line.append(stamp.time, strnlen(stamp.time, sizeof stamp.time));
    line += "]--";
    line.append(message ? message : "", msgLen);
    line += '\n';
    return line;
}

namespace {
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}

// The bytes of one line in the file.
void PutLine(std::string& out, const LogStamp& stamp, const char* message) {
    const std::string plain = MakeLogLine(stamp, message);
#ifdef _WIN32
    // The files hold text-mode line ends. The C library's text mode would write a long line
    // in pieces, so the line ends are made here and the file opened in binary.
    out.reserve(out.size() + plain.size() + 16);
    for (char c : plain) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
#else
    out += plain;
#endif
}

bool AppendBytes(const char* filePath, const std::string& line) {
#ifdef _WIN32
    const char* mode = "ab";
#else
    const char* mode = "a";
#endif
    std::lock_guard<std::mutex> hold(LogMutex());
    // Appending never creates the folder.
    std::FILE* f = std::fopen(filePath, mode);
    if (!f)
        return false;
    // A buffer larger than the line turns it into a single write when the file closes.
    std::setvbuf(f, nullptr, _IOFBF, line.size() + 64);
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace

bool AppendLogLine(const char* filePath, const LogStamp& stamp, const char* message) {
    if (!filePath || !*filePath)
        return false;
    std::string line;
    PutLine(line, stamp, message);
    return AppendBytes(filePath, line);
}

bool AppendLogLines(const char* filePath, const LogStamp& stamp, const std::vector<std::string>& messages) {
    if (!filePath || !*filePath)
        return false;
    if (messages.empty())
        return true;
    std::string lines;
    for (const std::string& m : messages)
        PutLine(lines, stamp, m.c_str());
    return AppendBytes(filePath, lines);
}

bool AppendLogLine(const char* filePath, const char* message) {
    return AppendLogLine(filePath, CurrentLogStamp(), message);
}

}  // namespace zq
