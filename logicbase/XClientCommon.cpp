/*
 * Writes dated log lines, sends text to the debugger, converts between the ANSI code page and
 * UTF-16, joins paths and creates or deletes folder trees. The log functions format their
 * arguments, take one time stamp and append to a file named from the program folder, a prefix and
 * that stamp's date. The debugger functions meet in one sink, which picks a process-wide handler
 * that can be swapped at run time. The conversions and path helpers keep no state between calls.
 */
#include "logicbase/XClientCommon.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <vector>

#include "logicbase/AnsiText.h"

namespace XClientCommon {

namespace {

// The program folder never changes while the process runs, so it is computed once: worker
// threads that log read it while others may ask for it.
const std::string& ProgramFolder() {
    // The language runs this initializer once even when several threads arrive together. An empty
    // result after a failure is kept for the process too.
    static const std::string folder = [] {
        std::vector<char> buf(MAX_PATH);
        for (;;) {
            const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0)
                return std::string();
            // A result equal to the buffer size means the path was cut, so the buffer doubles from
            // 260 to 520, 1040 and so on. At 33280, the first size past the limit, the text is
            // taken as it came.
            if (n < buf.size() || buf.size() >= 32768) {
                std::string path(buf.data(), n);
                const std::size_t cut = path.find_last_of('\\');
                return cut == std::string::npos ? std::string() : path.substr(0, cut);
            }
            buf.resize(buf.size() * 2);
        }
    }();
    return folder;
}

// The date comes from the caller's stamp, not from a second clock reading, so a line stamped just
// before midnight lands in the file of its own day.
std::string DayFile(const char* prefix, const zq::LogStamp& stamp) {
    std::string file = ProgramFolder();
    file += "\\Log\\";
    if (prefix)
        file += prefix;
    file += stamp.date;
    file += ".txt";
    return file;
}

void WriteDayLine(const char* prefix, const char* format, va_list args) {
    const zq::LogStamp stamp = zq::CurrentLogStamp();
    // Formatting uses up args, so it cannot be read again afterwards; va_end stays with the
    // variadic caller.
    const std::string message = zq::FormatV(format, args);
    zq::AppendLogLine(DayFile(prefix, stamp).c_str(), stamp, message.c_str());
}

std::atomic<DebugOutputHandler> g_debugOutput{nullptr};

void ToDebugger(const wchar_t* text) {
    // One load into a local makes the null test and the call see the same handler even if another
    // thread swaps it in between. A handler just replaced may therefore still get a late call.
    const DebugOutputHandler handler = g_debugOutput.load();
    if (handler)
        handler(text);
    else
        OutputDebugStringW(text);
}

// Longest debugger text; longer output is cut (the debugger is a diagnostic aid only).
constexpr std::size_t kMaxDebugText = 64 * 1024;

std::string TrimEnd(std::string s, char sep) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == sep)
        --n;
    s.resize(n);
    return s;
}

std::string TrimStart(const std::string& s, char sep) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == sep)
        ++i;
    return s.substr(i);
}

// Exactly one separator ends up at the seam: "a//" and "/b" with '/' give "a/b". It is added for
// empty parts too, so an empty a gives "/b".
std::string Join(std::string a, std::string b, char sep) {
    std::string out = TrimEnd(std::move(a), sep);
    out += sep;
    out += TrimStart(b, sep);
    return out;
}

bool IsDotEntry(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

}  // namespace

const char* GetAppPath() { return ProgramFolder().c_str(); }

DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler) {
    // The swap and the read of the old handler are one atomic step, so the caller can put back
    // exactly what it replaced.
    return g_debugOutput.exchange(handler);
}

void DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteDayLine(nullptr, format, args);
    va_end(args);
}

void Print_Log(const char* prefix, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteDayLine(prefix, format, args);
    va_end(args);
}

void Print_LogLines(const char* prefix, const std::vector<std::string>& messages) {
    if (messages.empty())
        return;
    // One stamp serves the whole batch, so lines logged across midnight still go into a single
    // file.
    const zq::LogStamp stamp = zq::CurrentLogStamp();
    zq::AppendLogLines(DayFile(prefix, stamp).c_str(), stamp, messages);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = zq::FormatV(format, args, kMaxDebugText);
    va_end(args);
    // The wide text is a temporary that dies at the end of this statement; a handler that wants to
    // keep it must copy it.
    ToDebugger(zq::AnsiToWide(text.c_str()).c_str());
}

void log(const wchar_t* format, ...) {
    if (!format)
        return;
    std::vector<wchar_t> buf(512);
    for (;;) {
        // Each pass starts the argument list anew, because the formatter has consumed it in the
        // pass before.
        va_list args;
        va_start(args, format);
        // The Windows wide formatter, so %s takes a wide text as Windows callers write it.
        const int n = _vsnwprintf(buf.data(), buf.size() - 1, format, args);
        va_end(args);
        // The formatter may use 511 of the first 512 elements. Exactly 511 characters would come
        // back without a terminator, so only up to 510 are accepted and anything longer goes round
        // again.
        if (n >= 0 && static_cast<std::size_t>(n) < buf.size() - 1) {
            buf[n] = L'\0';
            break;
        }
        // Doubling from 512 reaches 65536 elements, where growth stops and the text is cut to
        // 65535 characters.
        if (buf.size() >= kMaxDebugText) {
            buf.back() = L'\0';
            break;
        }
        buf.resize(buf.size() * 2);
    }
    ToDebugger(buf.data());
}

wchar_t* charToTchar(const char* text) {
    const std::wstring wide = zq::AnsiToWide(text);
    // One element more than the converted length with its terminator, zeroed, as callers expect.
    wchar_t* out = new wchar_t[wide.size() + 2];
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    out[wide.size() + 1] = L'\0';
    return out;
}

void char2Tchar(const char* text, wchar_t* out) {
    if (!text || !out)
        return;
    // The length -1 makes the count include the terminator, so out needs n elements. When the
    // count fails, out is left untouched.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
}

void Tchar2char(wchar_t* text, char* out) {
    if (!text || !out)
        return;
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return;
    WideCharToMultiByte(CP_ACP, 0, text, -1, out, n, nullptr, nullptr);
    // n counts the terminator: "abc" gives n = 4 and a zero at out[3].
    out[n - 1] = '\0';
}

void Tchar2char(const std::wstring& text, char* out) {
    // The cast selects the pointer overload, which only reads the text. Without it the const
    // pointer would convert to a std::wstring and this function would call itself without end.
    Tchar2char(const_cast<wchar_t*>(text.c_str()), out);
}

bool char2Tchar(const char* text, wchar_t* out, std::size_t outChars) {
    return zq::CopyWide(zq::AnsiToWide(text), out, outChars);
}

bool Tchar2char(const wchar_t* text, char* out, std::size_t outBytes) {
    return zq::CopyAnsi(zq::WideToAnsi(text), out, outBytes);
}

std::string JoinUrl(std::string a, std::string b) { return Join(std::move(a), std::move(b), '/'); }

std::string JoinPath(std::string a, std::string b) {
    return Join(std::move(a), std::move(b), '\\');
}

void CreateDir(const wchar_t* path) {
    if (!path)
        return;
    const std::wstring p(path);
    // Parents come first because CreateDirectoryW makes one level only: "C:\a\b\f.txt" tries "C:",
    // "C:\a" and "C:\a\b". Starting at 1 keeps a leading backslash from giving an empty prefix.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i] != L'\\')
            continue;
        const std::wstring prefix = p.substr(0, i);
        // An existing file or folder is left alone.
        if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES)
            CreateDirectoryW(prefix.c_str(), nullptr);
    }
}

void DelDirectory(const wchar_t* folder) {
    // An empty text would name the root of the current drive.
    if (!folder || !*folder)
        return;
    std::wstring base(folder);
    if (base.back() != L'\\' && base.back() != L'/')
        base += L'\\';   // "Family" + "sub" must not become the sibling "Familysub"

    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Every listing may hold the folder itself and its parent; following them would
            // recurse without end or delete outside the tree.
            if (IsDotEntry(fd.cFileName))
                continue;
            const std::wstring entry = base + fd.cFileName;
            const bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isLink = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (isDir && isLink)
                RemoveDirectoryW(entry.c_str());   // the link goes, its target stays
            else if (isDir)
                DelDirectory((entry + L"\\").c_str());
            else
                DeleteFileW(entry.c_str());
        } while (FindNextFileW(find, &fd));
        // The search handle has to be closed before the removal below, since an open one keeps the
        // folder in use.
        FindClose(find);
    }
    // Only an empty folder can be removed, so one file that could not be deleted keeps its folder
    // and the folders above it.
    RemoveDirectoryW(base.c_str());
}

}  // namespace XClientCommon
