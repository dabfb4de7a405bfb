// Common functions of the logic base: the program folder, the log files, debugger output,
// conversions between the ANSI code page and UTF-16, and a few path helpers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "common/LogLine.h"
#include "logicbase/LogicBaseApi.h"

// Windows types named below without pulling the Windows headers in.
struct HWND__;
struct _IP_ADAPTER_INFO;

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
// Lines already formatted, in order, into Print_Log's file with one open of it: the file holds
// what one Print_Log call per line leaves (a family list logs a line for each of thousands of
// families, and opening the file costs more than the line).
ZQ_LOGICBASE_API void Print_LogLines(const char* prefix, const std::vector<std::string>& messages);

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
// when `login` ('&', '#', '%', '+' and blanks of the token and the url= value percent-encoded).
// `external` hands it to the shell (only http and https addresses; others are logged and
// refused), otherwise `control` (a toolkit ActiveX control holding a browser) navigates to it.
// False when neither was used, or when the address is over 2,048 bytes (logged). The token never
// reaches a log or a debug line.
ZQ_LOGICBASE_API bool OpenWebUrl(void* control, std::string pageKey, bool login, bool external,
                                 bool brand);
// The same; a control that holds no browser still counts as used (true), a null one does not.
ZQ_LOGICBASE_API bool OpenWkeWebUrl(void* control, std::string pageKey, bool login, bool external,
                                    bool brand);
// `path` itself is the page value; the page always goes to the control (`external` only picks
// the base), and an empty home page has no "defaulturl" fallback without `login`.
ZQ_LOGICBASE_API bool OpenWebNewUrl(void* control, std::string path, bool login, bool external,
                                    bool brand);
// Opens a finished address in the shell (`external`, http and https only) or the control's
// browser. False for an empty address or when neither was used.
ZQ_LOGICBASE_API bool OpenWeb(void* control, std::string address, bool external);
// The control's browser goes forward, back or reloads; nothing without one.
ZQ_LOGICBASE_API void WebForward(void* control);
ZQ_LOGICBASE_API void WebBack(void* control);
ZQ_LOGICBASE_API void WebRefreash(void* control);

// Plays `movie` in the Flash object of `control` (window mode "Transparent" and script access
// "always" when not given), then calls `request` when given. False without a movie or an object.
ZQ_LOGICBASE_API bool PlayFlash(void* control, const wchar_t* movie, const wchar_t* request,
                                const wchar_t* windowMode, const wchar_t* scriptAccess);

// What opens an address with the shell's default handler. Tests put a recorder in its place;
// null restores the shell. Returns the one it replaced (null for the shell).
using ShellOpenHandler = void (*)(const char* address);
ZQ_LOGICBASE_API ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

// Where the debugger lines of log() go (tests capture them); null restores the debugger.
using DebugOutputHandler = void (*)(const wchar_t* text);
ZQ_LOGICBASE_API DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler);

// ---------------------------------------------------------------- switches and the signed-in user
// "<program folder>\wbConfig.ini" [WBID] ID (default 1), read on every call.
ZQ_LOGICBASE_API int IsWBRegUser();
// True when the signed-in user's password tip is shorter than 6 characters, or shorter than 9
// and digits only.
ZQ_LOGICBASE_API bool IsShowPassWordTips();

// ---------------------------------------------------------------- downloads
// One HTTP(S) download into `savePath`: 1 only for status 200 with exactly the Content-Length
// bytes when one came. The body goes to "<savePath>.part", which replaces the file only on
// success; on failure the old file stays and no part file is left. Failures are logged.
ZQ_LOGICBASE_API int DownLoadAndSave(const wchar_t* address, const wchar_t* savePath);
// Up to 20 attempts of DownLoadAndSave, with a pause of 500 ms between two of them.
ZQ_LOGICBASE_API int DownLoadAndSaveEX(const wchar_t* address, const wchar_t* savePath);
// What waits between two attempts (tests count instead); null restores Sleep.
using PauseHandler = void (*)(unsigned long milliseconds);
ZQ_LOGICBASE_API PauseHandler SetPauseHandler(PauseHandler handler);

// ---------------------------------------------------------------- password text
// The MD5 digest of the text's bytes (no salt: the servers compare this very text) as 32
// lower-case hex digits and a terminator into `out`, which holds 33 bytes. The wide form hashes
// the ANSI text, at most 259 bytes cut at a character boundary.
ZQ_LOGICBASE_API void Md5Pass(const char* text, char* out);
ZQ_LOGICBASE_API void Md5Pass(const wchar_t* text, char* out);

// ---------------------------------------------------------------- machine queries and windows
// The hardware address of the first Ethernet adapter as upper-case hex without separators (at
// most 8 bytes); "" without one.
ZQ_LOGICBASE_API std::string innerGetMac();
// What innerGetMac asks for the adapter list, with GetAdaptersInfo's contract; null restores it.
using AdapterListSource = unsigned long (*)(::_IP_ADAPTER_INFO* list, unsigned long* size);
ZQ_LOGICBASE_API AdapterListSource SetAdapterListSource(AdapterListSource source);

// "major.minor" of the file's version resource; false (version untouched) without one.
ZQ_LOGICBASE_API bool GetFileVersion(char* filePath, std::string& version);

ZQ_LOGICBASE_API void BringGame2Top(const wchar_t* windowTitle);
ZQ_LOGICBASE_API void BringWnd2Top(HWND__* window);

enum _sit_type { SIT_TYPE_0 = 0, SIT_TYPE_1 = 1 };
// 0 for a room type with bit 0x10 or any of 0x41000, else 1.
ZQ_LOGICBASE_API _sit_type GetRoomSitType(unsigned int roomType);

// The toolkit's rich-text picture tags "{i <image> 10 <digit>}" for each decimal digit of
// `number`, most significant first (a negative number gives one tag of its negative remainder),
// in one process-wide buffer of 260 characters that the next call overwrites. Whole tags are
// appended while they fit; an image name that makes a tag longer than 99 characters gives "".
ZQ_LOGICBASE_API wchar_t* GetHtmlNumerForImage(const wchar_t* image, int number);

// Asks the IP-location service ([iplookup] "url" and "agent" of "<program folder>\config\url.ini")
// about `ip` (empty: the caller's own address) and copies its reply, cut at outLength - 1 bytes,
// into `out`. 1 when read whole, else 0; nothing is asked for an ip that is not dotted IPv4, or
// without the settings; outLength 1 writes only the terminator, 0 or less nothing.
ZQ_LOGICBASE_API int GetIpRealAddrName(const char* ip, char* out, int outLength);

}  // namespace XClientCommon
