// Common functions of the logic base: the program folder, the log files, debugger output,
// conversions between the ANSI code page and UTF-16, and a few path helpers.
#pragma once
#include <cstddef>
#include <string>

#include "common/LogLine.h"
#include "logicbase/LogicBaseApi.h"

namespace XClientCommon {

// The folder of the process's executable (not of this library), without a trailing backslash.
// Computed once; the pointer stays valid and its text never changes.
ZQ_LOGICBASE_API const char* GetAppPath();

// One line into "<program folder>\Log\yyyy-MM-dd.txt". Text from outside goes in through "%s".
// The Log folder is never created: without it the line is dropped.
ZQ_LOGICBASE_API void DebugPrintf(const char* format, ...) ZQ_PRINTF_FORMAT(1, 2);
// The same into "<program folder>\Log\<prefix>yyyy-MM-dd.txt"; a null or empty prefix writes
// into DebugPrintf's file.
ZQ_LOGICBASE_API void Print_Log(const char* prefix, const char* format, ...) ZQ_PRINTF_FORMAT(2, 3);

// Formatted text to the debugger only; no file is written.
ZQ_LOGICBASE_API void log(const char* format, ...) ZQ_PRINTF_FORMAT(1, 2);
// Wide format with the Windows conventions (%s takes a wide text).
ZQ_LOGICBASE_API void log(const wchar_t* format, ...);

// A new UTF-16 copy of an ANSI text (null gives an empty text); free it with delete[].
ZQ_LOGICBASE_API wchar_t* charToTchar(const char* text);

// Unsized conversions kept for modules outside this system: the caller's buffer must hold the
// whole converted text. Our own code uses the sized forms below.
ZQ_LOGICBASE_API void char2Tchar(const char* text, wchar_t* out);
ZQ_LOGICBASE_API void Tchar2char(wchar_t* text, char* out);
ZQ_LOGICBASE_API void Tchar2char(const std::wstring& text, char* out);

// Sized conversions: at most outSize - 1 characters and always a terminator (nothing at all for
// a size of 0). False when the text did not fit whole; the cut never splits a character.
ZQ_LOGICBASE_API bool char2Tchar(const char* text, wchar_t* out, std::size_t outChars);
ZQ_LOGICBASE_API bool Tchar2char(const wchar_t* text, char* out, std::size_t outBytes);

// a without trailing separators + one separator + b without leading separators.
ZQ_LOGICBASE_API std::string JoinUrl(std::string a, std::string b);
ZQ_LOGICBASE_API std::string JoinPath(std::string a, std::string b);

// Creates every missing folder along path that ends before a backslash; the text after the
// last backslash (a file name) is never created. Failures are ignored.
ZQ_LOGICBASE_API void CreateDir(const wchar_t* path);
// Deletes a folder with all its files and sub-folders, with or without a trailing backslash.
// Junctions and symbolic links inside are removed themselves, never followed.
ZQ_LOGICBASE_API void DelDirectory(const wchar_t* folder);

// ---------------------------------------------------------------- product texts, switches, pages
// "ProductTitle" and "ProductName" of section "hallsetting" in
// "<program folder>\config\HallSetting.ini", read again on every call into one buffer per key
// (512 characters), which the next call of the same function overwrites. A missing file or key
// gives an empty text.
ZQ_LOGICBASE_API const wchar_t* GetProudectTitle();
ZQ_LOGICBASE_API const wchar_t* GetProudectName();

// "<program folder>\wbConfig.ini": [Area] Mixed (default 0), read on every call; [Area] AreaID
// (default 0), read until a value of 0 or more was read once, then kept for the process.
ZQ_LOGICBASE_API int IsMixedSrv();
ZQ_LOGICBASE_API int GetAreaID();

// Opens the page of `pageKey` in section "url" of "<program folder>\config\url.ini": a value
// holding "http" is a whole address, any other is a path behind a base address of the centre
// record (brand home page when `brand`, else the home page when `external`, else the popup page;
// an empty one replaced by "defaulturl" as the key decides), with the web-login page in front
// when `login`. `external` hands it to the shell (only http and https addresses; others are
// logged and refused), otherwise `control` (a toolkit ActiveX control holding a browser)
// navigates to it. False when neither was used.
ZQ_LOGICBASE_API bool OpenWebUrl(void* control, std::string pageKey, bool login, bool external,
                                 bool brand);

// What opens an address with the shell's default handler. Tests put a recorder in its place;
// null restores the shell. Returns the one it replaced (null for the shell).
using ShellOpenHandler = void (*)(const char* address);
ZQ_LOGICBASE_API ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

}  // namespace XClientCommon
