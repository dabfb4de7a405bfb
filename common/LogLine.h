// The system's log line: "[yyyy-MM-dd HH:mm:ss]--" + message + line feed, appended to a text
// file that is opened and closed for every line. Shared by the logic base and the
// inter-process library; free of Windows headers so it builds in every tree.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#if defined(__MINGW32__)
#define ZQ_PRINTF_FORMAT(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#elif defined(__GNUC__)
#define ZQ_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZQ_PRINTF_FORMAT(fmt, args)
#endif

namespace zq {

// Longest text FormatV produces; longer results are cut there.
constexpr std::size_t kMaxFormattedText = 1u << 20;

// printf-style formatting into a string of the needed size, at most maxBytes long.
// A null format gives an empty text.
std::string FormatV(const char* fmt, va_list args, std::size_t maxBytes = kMaxFormattedText);
std::string Format(const char* fmt, ...) ZQ_PRINTF_FORMAT(1, 2);

// Local date "yyyy-MM-dd" and time "HH:mm:ss" read once, so a file name and its line agree.
struct LogStamp {
    char date[32];
    char time[32];
};
LogStamp CurrentLogStamp();

// Formats the whole line and writes it with one write under a process-wide lock, so lines of
// several threads never interleave. The folder is never created: when the file cannot be
// opened the line is dropped and false returned. A null message counts as empty.
bool AppendLogLine(const char* filePath, const LogStamp& stamp, const char* message);
bool AppendLogLine(const char* filePath, const char* message);
// Several lines of one stamp, in order, with one open and one write: the file holds what as many
// AppendLogLine calls in the same second would leave (a list of thousands of records logs one
// line per record, and opening the file costs more than the line).
bool AppendLogLines(const char* filePath, const LogStamp& stamp, const std::vector<std::string>& messages);

// The line as AppendLogLine writes it, before Windows line ends are made.
std::string MakeLogLine(const LogStamp& stamp, const char* message);

}  // namespace zq
