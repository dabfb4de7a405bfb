#include "testing/support/HostLinks.h"

#include <windows.h>

namespace zqtest {

namespace {

// The host path of a path of the Wine prefix; empty outside Wine.
std::string HostPath(const std::wstring& path) {
    using ToHost = char*(CDECL*)(const wchar_t*);
    auto toHost = reinterpret_cast<ToHost>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toHost) return std::string();
    char* host = toHost(path.c_str());
    if (!host) return std::string();
    std::string result = host;
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}

std::wstring FromUtf8(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// Wine runs a host program started by its Unix path, but hands back no real process handle
// for it (closing them would close other handles of this process): its effect is waited for
// instead, at most 3 s.
bool RunHostUntil(const wchar_t* program, std::wstring commandLine, const std::wstring& link, bool linked) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    for (int i = 0; i < 300 && IsLink(link) != linked; ++i) Sleep(10);
    return IsLink(link) == linked;
}

// The host path `link` has or would have: that of its folder plus its name (the path of the
// link itself would name what it points to).
std::wstring HostLinkPath(const std::wstring& link) {
    const size_t cut = link.find_last_of(L'\\');
    if (cut == std::wstring::npos) return std::wstring();
    const std::string hostFolder = HostPath(link.substr(0, cut));
    if (hostFolder.empty()) return std::wstring();
    return FromUtf8(hostFolder) + L"/" + link.substr(cut + 1);
}

}  // namespace

bool IsLink(const std::wstring& path) {
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsLink(link))
        return true;
    const std::string hostTarget = HostPath(target);
    const std::wstring hostLink = HostLinkPath(link);
    if (hostTarget.empty() || hostLink.empty()) return false;
    return RunHostUntil(L"Z:/bin/ln", L"/bin/ln -s \"" + FromUtf8(hostTarget) + L"\" \"" + hostLink + L"\"", link, true);
}

void RemoveLink(const std::wstring& link) {
    if (!IsLink(link)) return;
    // Wine's RemoveDirectoryW would take an empty folder the link points to instead.
    if (!UnderWine()) {
        RemoveDirectoryW(link.c_str());
        return;
    }
    const std::wstring hostLink = HostLinkPath(link);
    if (!hostLink.empty()) RunHostUntil(L"Z:/bin/rm", L"/bin/rm -f \"" + hostLink + L"\"", link, false);
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace zqtest
