#include "uninstaller/UninstallPaths.h"

#include <windows.h>
#include <shlobj.h>
#include <cstdio>
#include <vector>

#include "common/WinHandles.h"

namespace uninst {

std::wstring Widen(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n,
                            nullptr, nullptr);
    return s;
}

namespace {

bool SameWide(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring WithBackslash(std::wstring p) {
    if (p.empty() || p.back() != L'\\') p += L'\\';
    return p;
}

// The canonical full form of a folder: absolute, "." and ".." resolved, long names.
std::wstring FullFolder(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::vector<wchar_t> full(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return std::wstring();
    std::wstring result(full.data(), n);
    DWORD l = GetLongPathNameW(result.c_str(), nullptr, 0);
    if (l > 0) {
        std::vector<wchar_t> longer(l + 1);
        l = GetLongPathNameW(result.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
        if (l > 0 && l < longer.size()) result.assign(longer.data(), l);
    }
    return WithBackslash(result);
}

bool IsAbsolute(const std::wstring& p) {
    const bool drive = p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
                       p[1] == L':' && (p[2] == L'\\' || p[2] == L'/');
    const bool unc = p.size() >= 3 && p[0] == L'\\' && p[1] == L'\\';
    return drive || unc;
}

// "\\?\..." and "\\.\...": the device forms, which reach any folder (also through volume and
// device names) under names that the checks below do not compare with.
bool IsDevicePath(const std::wstring& p) {
    auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    return p.size() >= 4 && sep(p[0]) && sep(p[1]) && (p[2] == L'?' || p[2] == L'.') && sep(p[3]);
}

// "X:\" or "\\server\share\" (and the device forms "\\?\X:\", "\\.\X:\").
bool IsRoot(const std::wstring& full) {
    if (full.size() == 3 && full[1] == L':') return true;
    if (full.compare(0, 2, L"\\\\") != 0) return false;
    int seps = 0;
    for (size_t i = 2; i < full.size(); ++i)
        if (full[i] == L'\\') ++seps;
    return seps <= 2;
}

bool IsSystemFolder(const std::wstring& full) {
    wchar_t buf[MAX_PATH];
    std::vector<std::wstring> exact;
    if (GetWindowsDirectoryW(buf, MAX_PATH)) {
        const std::wstring windows = FullFolder(buf);
        // Nothing inside the Windows folder belongs to a game.
        if (!windows.empty() && full.size() >= windows.size() &&
            SameWide(full.substr(0, windows.size()), windows))
            return true;
    }
    if (GetSystemDirectoryW(buf, MAX_PATH)) exact.push_back(FullFolder(buf));
    const int ids[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILESX86,
                       CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA,
                       CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_PROGRAMS,
                       CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_WINDOWS,
                       CSIDL_SYSTEM};
    for (int id : ids)
        if (SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buf)))
            exact.push_back(FullFolder(buf));
    if (GetEnvironmentVariableW(L"USERPROFILE", buf, MAX_PATH)) {
        std::wstring profile = FullFolder(buf);
        size_t cut = profile.find_last_of(L'\\', profile.size() - 2);
        if (cut != std::wstring::npos) exact.push_back(profile.substr(0, cut + 1));  // the users folder
    }
    for (const auto& s : exact)
        if (!s.empty() && SameWide(s, full)) return true;
    return false;
}

// Where a folder really is, with the links and junctions on its path followed (long names,
// trailing backslash); empty when the system cannot tell.
std::wstring FinalFolder(const std::wstring& full) {
    const zq::UniqueHandle h(CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return std::wstring();
    const std::wstring p = FinalPathOf(h.get());
    return p.empty() ? p : FullFolder(p);
}

// The final long form of a full path whose end may not exist (any more): the deepest part
// that exists is taken where it really is and the rest is appended as written. Trailing
// backslash; empty when the path cannot be made full.
std::wstring FinalLongPath(const std::wstring& path) {
    const std::wstring full = FullFolder(path);
    for (size_t head = full.size(); head >= 2;) {
        const std::wstring real = FinalFolder(full.substr(0, head));
        if (!real.empty()) return real + full.substr(head);
        const size_t cut = full.find_last_of(L'\\', head - 2);
        if (cut == std::wstring::npos) break;
        head = cut + 1;
    }
    return full;
}

}  // namespace

// The final path of an open file or folder, links followed, without the "\\?\" prefix;
// empty when the system cannot tell.
std::wstring FinalPathOf(void* h) {
    std::vector<wchar_t> buf(MAX_PATH);
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= buf.size()) return std::wstring();
    std::wstring p(buf.data(), n);
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + p.substr(8);
    if (p.compare(0, 4, L"\\\\?\\") == 0) return p.substr(4);
    return p;
}

bool SamePath(const std::string& a, const std::string& b) {
    return SameWide(Widen(a), Widen(b));
}

bool LiesInside(const std::wstring& path, const std::wstring& folder) {
    if (!IsAbsolute(path) || !IsAbsolute(folder)) return false;
    const std::wstring p = FinalLongPath(path), f = FinalLongPath(folder);
    return !p.empty() && !f.empty() && p.size() >= f.size() && SameWide(p.substr(0, f.size()), f);
}

std::string FolderOf(const std::string& path) {
    std::wstring w = Widen(path);
    size_t cut = w.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::string() : Narrow(w.substr(0, cut));
}

bool IsPlainComponent(const std::string& name) {
    std::wstring w = Widen(name);
    // A name of nothing but dots and spaces ("...", ". ") is trimmed by the system to nothing
    // and names the folder it is appended to, like "." and "..".
    if (w.find_first_not_of(L". ") == std::wstring::npos) return false;
    return w.find_first_of(L"\\/:") == std::wstring::npos;
}

bool ResolveSetupDir(const std::string& raw, const std::string& ownFolder, std::string* out) {
    std::wstring w = Widen(raw);
    if (w.empty() || !IsAbsolute(w) || IsDevicePath(w)) return false;
    for (wchar_t c : w)
        if (c < 0x20 || c == 0x7F || c == L'"' || c == L'%' || c == L'^' || c == L'!') return false;
    const std::wstring full = FullFolder(w);
    const std::wstring own = FullFolder(Widen(ownFolder));
    if (full.empty() || own.empty() || !SameWide(full, own)) return false;
    if (IsRoot(full) || IsSystemFolder(full)) return false;
    // A folder that is (or lies under) a link is checked where it really is as well.
    const std::wstring real = FinalFolder(full);
    if (!real.empty() && (IsRoot(real) || IsSystemFolder(real))) return false;
    std::string narrow = Narrow(full);
    if (narrow.size() >= MAX_PATH || Widen(narrow) != full) return false;
    *out = narrow;
    return true;
}

bool BuildRemovalCommand(const std::string& setupDir, std::string* params) {
    std::wstring w = Widen(setupDir);
    if (w.empty() || w.find(L'"') != std::wstring::npos) return false;
    // "rd" is given the folder without its trailing backslash, quoted as one argument. The
    // interpreter first leaves the folder (its working folder may lie inside it), then waits
    // about two seconds (three echoes of ping, one second apart) so that the uninstaller,
    // whose file and working folder lie in the folder, has ended before the removal starts.
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    *params = "/c cd \\ & ping -n 3 127.0.0.1 >nul & rd /s /q \"" + Narrow(w) + "\"";
    return true;
}

std::string NoticeAddress(const std::string& webRoot, int onlineType) {
    std::string root = webRoot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    if (root.empty()) return std::string();
    char tail[96];
    std::snprintf(tail, sizeof(tail), "/Game/GameUninstall.aspx?params=%d&action=%d", onlineType, 2);
    return root + tail;
}

}  // namespace uninst
