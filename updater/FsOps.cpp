/*
 * Maps path operations onto Win32 or POSIX calls, in one of two blocks chosen by _WIN32; the logic
 * below them is shared. The narrow overloads go through WidePath into the wide ones, so both text
 * forms behave alike. Failures come back in the return value, as false, null, -1, UINT64_MAX or an
 * empty string, and no error detail is passed on. Nothing is remembered between calls, so an
 * answer holds only for the moment it was taken.
 */
#include "updater/FsOps.h"

#include "updater/PathText.h"

#ifdef _WIN32
#include <windows.h>
#include "common/WinHandles.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#ifdef _WIN32

std::FILE* OpenFile(const std::wstring& path, const char* mode) {
    if (path.empty() || !mode) return nullptr;
    // Widening char by char is enough because fopen modes such as "rb" are plain ASCII.
    const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wmode.c_str());
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != FALSE; }

bool RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool RemoveEmptyDirectory(const std::wstring& path) { return RemoveDirectoryW(path.c_str()) != FALSE; }

void ClearReadOnly(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
}

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint64_t FreeSpace(const std::wstring& folder) {
    ULARGE_INTEGER avail;
    // The first output honours per-user quotas, unlike the volume totals that are passed as null
    // here.
    if (!GetDiskFreeSpaceExW(folder.c_str(), &avail, nullptr, nullptr)) return UINT64_MAX;
    return avail.QuadPart;
}

std::wstring CurrentDirectoryWide() {
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it. For "C:\Game" n is 8 and got is 7.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return std::wstring();
    std::wstring buf(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, &buf[0]);
    // A result of n or more means the current directory grew longer between the two calls, so the
    // buffer holds no usable path.
    if (got == 0 || got >= n) return std::wstring();
    buf.resize(got);
    return buf;
}

bool ForEachEntry(const std::wstring& folder,
                  const std::function<bool(const std::wstring&, bool, bool)>& visit) {
    WIN32_FIND_DATAW fd;
    zq::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return false;
    do {
        const std::wstring name = fd.cFileName;
        // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to
        // the next entry.
        if (name == L"." || name == L"..") continue;
        if (!visit(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                   (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0))
            return false;
    } while (FindNextFileW(find.get(), &fd));
    return true;
}

#else

namespace {

// The host's path: UTF-8, '/' for '\'.
std::string Host(const std::wstring& path) {
    // Each wchar_t is taken as a whole code point, as it is 32 bits wide on the usual POSIX hosts.
    // U+4E0B lies below 0x10000 and becomes the three bytes E4 B8 8B.
    std::string out;
    for (wchar_t wc : path) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c == '\\') out += '/';
        else if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromHost(const std::string& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow, and each of them adds six bits.
        // E4 B8 8B gives extra 2 and v going 4, 0x138, 0x4E0B. A sequence cut off by the end of
        // the string stops there with the bits it has.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t v = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        ++i;
        for (; extra > 0 && i < s.size(); --extra, ++i) v = (v << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += static_cast<wchar_t>(v);
    }
    return out;
}

}  // namespace

std::FILE* OpenFile(const std::wstring& path, const char* mode) {
    return path.empty() || !mode ? nullptr : std::fopen(Host(path).c_str(), mode);
}

bool PathExists(const std::wstring& path) {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(Host(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::wstring& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder here.
    return stat(Host(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::wstring& path) { return mkdir(Host(path).c_str(), 0755) == 0; }

bool RemoveFile(const std::wstring& path) { return unlink(Host(path).c_str()) == 0; }

bool RemoveEmptyDirectory(const std::wstring& path) { return rmdir(Host(path).c_str()) == 0; }

void ClearReadOnly(const std::wstring& path) {
    struct stat st;
    const std::string p = Host(path);
    // Adds write permission for the owner only; the bits of group and others stay as they are.
    if (stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) chmod(p.c_str(), st.st_mode | S_IWUSR);
}

long long FileSize(const std::wstring& path) {
    struct stat st;
    if (stat(Host(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

uint64_t FreeSpace(const std::wstring& folder) {
    struct statvfs st;
    if (statvfs(Host(folder).c_str(), &st) != 0) return UINT64_MAX;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast makes
    // the product 64-bit even where those fields are narrower.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::wstring CurrentDirectoryWide() {
    char buf[4096];
    // getcwd fails when the path and its terminator do not fit the buffer, and the result is then
    // empty.
    return getcwd(buf, sizeof buf) ? FromHost(buf) : std::wstring();
}

bool ForEachEntry(const std::wstring& folder,
                  const std::function<bool(const std::wstring&, bool, bool)>& visit) {
    const std::string base = Host(folder);
    DIR* d = opendir(base.c_str());
    if (!d) return false;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st, lst;
        const std::string full = base + "/" + name;
        // The two calls differ on links: stat judges the target and lstat the entry itself. A link
        // to a folder therefore reports both flags true, and a dangling link reports isDir false
        // but is still visited.
        const bool isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const bool isLink = lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (!visit(FromHost(name), isDir, isLink)) {
            // Leaves the loop instead of returning, so that closedir below runs on this path too.
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

#endif

bool MakeDirectories(const std::wstring& path) {
    if (path.empty()) return false;
    if (IsDirectory(path)) return true;
    // Starting at 1 keeps the prefix non-empty, which back() needs. For "C:\a\b" the separator at
    // 2 gives "C:", which is skipped, the one at 4 gives "C:\a", which is made, and the full path
    // follows after the loop. Doubled separators are skipped by the same test.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != L'\\' && path[i] != L'/') continue;
        const std::wstring prefix = path.substr(0, i);
        if (prefix.back() == L':' || prefix.back() == L'\\' || prefix.back() == L'/') continue;
        // The result is ignored on purpose of the last line: only the final IsDirectory decides,
        // so a folder that another process makes in the meantime does no harm.
        if (!IsDirectory(prefix)) MakeDirectory(prefix);
    }
    if (!IsDirectory(path)) MakeDirectory(path);
    return IsDirectory(path);
}

std::wstring FileSystemKey(const std::wstring& path) {
    std::wstring key = path;
#ifdef _WIN32
    // Converts in place and keeps the length; the guard avoids taking the address of a character
    // in an empty string.
    if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
#endif
    return key;
}

bool MayHoldShortName(const std::wstring& path) {
#ifdef _WIN32
    // Generated short names look like PROGRA~1. A long name may hold a tilde too, so true means
    // only that the path needs a closer look.
    return path.find(L'~') != std::wstring::npos;
#else
    (void)path;
    return false;
#endif
}

bool IsAbsolutePath(const std::wstring& path) {
    if (path.empty()) return false;
    if (path[0] == L'\\' || path[0] == L'/') return true;
    // A colon in second place is enough, so "C:" alone already counts.
    return path.size() >= 2 && path[1] == L':';
}

std::wstring WidePath(const char* path) {
    std::wstring wide;
    // Null and text that does not convert both become an empty path, which OpenFile and
    // MakeDirectories refuse before any system call.
    if (!path || !AnsiToWide(path, wide)) wide.clear();
    return wide;
}

std::FILE* OpenFile(const char* path, const char* mode) { return OpenFile(WidePath(path), mode); }
bool PathExists(const char* path) { return PathExists(WidePath(path)); }
bool IsDirectory(const char* path) { return IsDirectory(WidePath(path)); }
bool MakeDirectory(const char* path) { return MakeDirectory(WidePath(path)); }
bool MakeDirectories(const std::string& path) { return MakeDirectories(WidePath(path.c_str())); }
bool RemoveFile(const char* path) { return RemoveFile(WidePath(path)); }
bool RemoveEmptyDirectory(const char* path) { return RemoveEmptyDirectory(WidePath(path)); }
void ClearReadOnly(const char* path) { ClearReadOnly(WidePath(path)); }
long long FileSize(const char* path) { return FileSize(WidePath(path)); }

bool ForEachEntry(const std::string& folder,
                  const std::function<bool(const std::string&, bool)>& visit) {
    // The link flag is dropped here, so narrow visitors cannot tell a link from a real folder; a
    // walk that must not enter links needs the wide form. Capturing by reference is fine because
    // the lambda is used only during this call.
    return ForEachEntry(WidePath(folder.c_str()), [&](const std::wstring& name, bool isFolder, bool) {
        return visit(WideToAnsi(name), isFolder);
    });
}

std::string NativePath(const char* path) {
    // Null is treated as an empty path, since building a std::string from null is undefined.
    std::string p = path ? path : "";
#ifndef _WIN32
    for (char& c : p)
        if (c == '\\') c = '/';
#endif
    return p;
}
