// Synchronous HTTP downloads into a file, and the IP-location lookup.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/WinHandles.h"
#include "logicbase/AnsiText.h"
#include "logicbase/WebAddress.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XIniFileFunc.h"

namespace XClientCommon {

namespace {

constexpr DWORD kChunkBytes = 10240;
constexpr DWORD kLookupChunkBytes = 2048;
constexpr int kAttempts = 20;
constexpr unsigned long kPauseMs = 500;

std::atomic<PauseHandler> g_pause{nullptr};

void Pause(unsigned long ms) {
    // The local copy keeps the null test and the call on the same handler while another thread may
    // swap it.
    const PauseHandler handler = g_pause.load();
    if (handler)
        handler(ms);
    else
        Sleep(ms);
}

// The status code of an HTTP answer, 0 when there is none.
DWORD StatusOf(HINTERNET request) {
    // The number flag makes WinINet write a DWORD instead of text, hence the size. The 0 for a
    // failed query can never pass the callers' test for 200.
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

// The Content-Length the server sent; false when it sent none (a body that ends at the close).
bool ContentLength(HINTERNET request, unsigned long long& length) {
    // The header is read as text because the numeric query yields only 32 bits, too few for a body
    // of 4 GB or more.
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return false;
    wchar_t* end = nullptr;
    length = std::wcstoull(text, &end, 10);
    // The whole text must be a number: "1234" passes, while an empty text or "12x" does not.
    // length is written in either case, so callers must go by the result.
    return end != text && *end == L'\0';
}

void LogReadError(const std::string& path) {
    // The error is saved first, because the calls below may overwrite the thread's last error.
    const DWORD readError = GetLastError();
    DWORD code = 0;
    wchar_t response[1000] = {};
    // 999 of the 1000 zeroed elements are offered, so the last one stays a terminator.
    DWORD chars = 999;
    if (InternetGetLastResponseInfoW(&code, response, &chars) && chars > 0) {
        DebugPrintf("InternetReadFile %s 错误.\n 错误信息:%s.", path.c_str(), zq::WideToAnsi(response).c_str());
    } else {
        DebugPrintf("InternetReadFile %s 错误.\n 错误号:%d.", path.c_str(), int(code ? code : readError));
    }
}

// Copies the whole answer into file; false on a failed read, a write that fell short or a
// body whose size is not the announced one.
bool CopyBody(HINTERNET request, HANDLE file, const std::string& pathText, bool haveLength,
              unsigned long long length) {
    std::vector<char> chunk(kChunkBytes);
    unsigned long long total = 0;
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, chunk.data(), kChunkBytes, &read)) {
            LogReadError(pathText);
            ok = false;
            break;
        }
        // A successful read of zero bytes is how WinINet reports the end of the body.
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, chunk.data(), read, &written, nullptr) || written != read) {
            DebugPrintf("write file %s failed, error %lu", pathText.c_str(), GetLastError());
            ok = false;
            break;
        }
        total += read;
    }
    DebugPrintf("write file %s total size %llu ", pathText.c_str(), total);
    // A connection that closes early can look like a normal end: with 1000 bytes announced and 600
    // received, no read failed, yet the copy is refused. Without an announced length the end of
    // the body is accepted as it is.
    if (ok && haveLength && total != length) {
        DebugPrintf("download %s: %llu bytes of %llu came", pathText.c_str(), total, length);
        ok = false;
    }
    return ok;
}

// Accepts four groups of one to three digits, each at most 255, with single dots between them;
// "1.2.3" and a group of 256 fail. Leading zeros pass, so "001" counts as a group. As only digits
// and dots get through, the lookup can put the text into its query without escaping.
bool IsDottedIPv4(const std::string& ip) {
    int parts = 0;
    size_t i = 0;
    while (i < ip.size()) {
        size_t digits = 0;
        unsigned value = 0;
        // A fourth digit is still consumed so that the test below sees a group that is too long,
        // while value stays at 9999 or less and cannot overflow.
        while (i < ip.size() && ip[i] >= '0' && ip[i] <= '9' && digits < 4) {
            value = value * 10 + unsigned(ip[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == ip.size()) break;
        if (ip[i] != '.' || parts == 4) return false;
        ++i;
        if (i == ip.size()) return false;
    }
    return parts == 4;
}

std::string ReadLookupKey(const char* key) {
    char value[260] = {};
    XIniFileFunc::GetMyPrivateProfileStringA("iplookup", key, "", value, sizeof value,
                                             (std::string(GetAppPath()) + "\\config\\url.ini").c_str());
    return value;
}

void LookupLine(const char* step) {
    log("FilterFun  XClientCommon::GetIpRealAddrName %s", step);
}

}  // namespace

PauseHandler SetPauseHandler(PauseHandler handler) { return g_pause.exchange(handler); }

int DownLoadAndSave(const wchar_t* address, const wchar_t* savePath) {
    if (!address || !savePath || !*savePath) return 0;
    // The ANSI copies serve the log and the scheme check only. WinINet and the file calls get the
    // original wide texts, so characters outside the code page are not lost there.
    const std::string addressText = zq::WideToAnsi(address);
    const std::string pathText = zq::WideToAnsi(savePath);
    DebugPrintf("begin dowload file %s   %s", addressText.c_str(), pathText.c_str());
    // WinINet would also fetch ftp: and file: addresses; only web downloads are meant.
    if (!IsHttpWebAddress(addressText)) {
        DebugPrintf("download %s: not an http or https address", addressText.c_str());
        return 0;
    }
    // root is declared before request, so the request's wrapper is destroyed first and the session
    // outlives it.
    zq::InternetHandle root(InternetOpenW(L"KWTB", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) return 0;
    // The flags fetch the file from the server rather than from the WinINet cache, and keep the
    // answer out of that cache.
    zq::InternetHandle request(InternetOpenUrlW(root.get(), address, nullptr, 0,
                                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) {
        DebugPrintf("download %s: cannot open, error %lu", addressText.c_str(), GetLastError());
        return 0;
    }
    const DWORD status = StatusOf(request.get());
    // Opening also succeeds when the server answers with an error page; without this test that
    // page would be saved as the file.
    if (status != 200) {
        DebugPrintf("download %s: status %lu", addressText.c_str(), status);
        return 0;
    }
    unsigned long long length = 0;
    const bool haveLength = ContentLength(request.get(), length);

    // The body goes beside the file first: the old file stays whole until a complete one came.
    const std::wstring part = std::wstring(savePath) + L".part";
    bool ok;
    {
        // The inner block ends the file wrapper's life before the rename. The share mode of 0
        // would otherwise make both the move and the delete fail on the open file. CREATE_ALWAYS
        // empties a part file left from an earlier run.
        zq::UniqueHandle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            DebugPrintf("download %s: cannot write %s.part, error %lu", addressText.c_str(),
                        pathText.c_str(), GetLastError());
            // This return skips the clean-up below: the call has opened no part file, and one
            // already there may be held by another download to the same path.
            return 0;
        }
        ok = CopyBody(request.get(), file.get(), pathText, haveLength, length);
    }
    // Part and target lie in the same folder, so this is a rename, not a second copy of the data.
    if (ok && !MoveFileExW(part.c_str(), savePath, MOVEFILE_REPLACE_EXISTING)) {
        DebugPrintf("download %s: cannot replace %s, error %lu", addressText.c_str(), pathText.c_str(),
                    GetLastError());
        ok = false;
    }
    // Reached after a failed copy as well as a failed rename, so neither leaves a part file to be
    // taken for a finished one.
    if (!ok) DeleteFileW(part.c_str());
    return ok ? 1 : 0;
}

int DownLoadAndSaveEX(const wchar_t* address, const wchar_t* savePath) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (DownLoadAndSave(address, savePath)) return 1;
        // No pause follows the last attempt: 20 failures mean 19 pauses, or 9.5 seconds on top of
        // the attempts themselves. The reason for a failure is not known here, so each kind is
        // retried alike.
        if (attempt < kAttempts) Pause(kPauseMs);
    }
    return 0;
}

int GetIpRealAddrName(const char* ip, char* out, int outLength) {
    if (!out || outLength <= 0) return 0;
    // Terminating the buffer first means that each early return below leaves an empty text.
    out[0] = '\0';
    if (outLength == 1) return 0;
    const std::string ipText = ip ? ip : "";
    if (!ipText.empty() && !IsDottedIPv4(ipText)) {
        LookupLine("not an IPv4 address");
        return 0;
    }
    std::string address = ReadLookupKey("url");
    const std::string agent = ReadLookupKey("agent");
    if (address.empty() || agent.empty() || !IsHttpWebAddress(address)) {
        LookupLine("no lookup service set");
        return 0;
    }
    // The parameter starts with '?', so the configured address must not carry a query of its own.
    if (!ipText.empty()) address += "?ip=" + ipText;
    LookupLine("open");
    zq::InternetHandle root(InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) return 0;
    zq::InternetHandle request(InternetOpenUrlA(root.get(), address.c_str(), nullptr, 0,
                                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) {
        LookupLine("open url failed");
        return 0;
    }
    // An error page would come back as if it were the location's name.
    if (StatusOf(request.get()) != 200) {
        LookupLine("no answer of status 200");
        return 0;
    }
    DWORD length = 0, size = sizeof length;
    // Unlike the file download, the lookup insists on an announced length above zero, which it
    // needs to recognise a reply that was cut.
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                        nullptr) ||
        length == 0) {
        LookupLine("no content length");
        return 0;
    }
    LookupLine("read");
    // One byte is kept for the terminator. With outLength 10, room is 9: a reply of 25 bytes is
    // cut to 9, the zero goes to out[9], and the result is still 1.
    const size_t room = size_t(outLength) - 1;
    size_t total = 0;
    bool ok = true;
    char chunk[kLookupChunkBytes];
    while (total < room) {
        DWORD read = 0;
        if (!InternetReadFile(request.get(), chunk, sizeof chunk, &read)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        const size_t take = read < room - total ? read : room - total;
        std::memcpy(out + total, chunk, take);
        total += take;
    }
    // The answer ended before its announced length and before the buffer was full: the
    // connection was cut, and half a location is none.
    if (ok && total < room && total < length) {
        LookupLine("reply cut short");
        ok = false;
        total = 0;
    }
    out[total] = '\0';
    LookupLine("done");
    return ok ? 1 : 0;
}

}  // namespace XClientCommon
