#include "updater/FsOps.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

std::FILE* OpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }

bool PathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; }

bool RemoveFile(const char* path) { return DeleteFileA(path) != FALSE; }

bool RemoveEmptyDirectory(const char* path) { return RemoveDirectoryA(path) != FALSE; }

void ClearReadOnly(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, a & ~FILE_ATTRIBUTE_READONLY);
}

std::string CurrentDirectory() {
    char buf[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    return (n == 0 || n >= sizeof buf) ? std::string() : std::string(buf, n);
}

bool SetCurrentDir(const char* path) { return SetCurrentDirectoryA(path) != FALSE; }

bool ForEachEntry(const std::string& folder,
                  const std::function<bool(const std::string&, bool)>& visit) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (!visit(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            ok = false;
            break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

long long FileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

#else

namespace {
std::string Native(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}
}  // namespace

std::FILE* OpenFile(const char* path, const char* mode) { return std::fopen(Native(path).c_str(), mode); }

bool PathExists(const char* path) {
    struct stat st;
    return stat(Native(path).c_str(), &st) == 0;
}

bool IsDirectory(const char* path) {
    struct stat st;
    return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const char* path) { return mkdir(Native(path).c_str(), 0755) == 0; }

bool RemoveFile(const char* path) { return unlink(Native(path).c_str()) == 0; }

bool RemoveEmptyDirectory(const char* path) { return rmdir(Native(path).c_str()) == 0; }

void ClearReadOnly(const char* path) {
    struct stat st;
    const std::string p = Native(path);
    if (stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) chmod(p.c_str(), st.st_mode | S_IWUSR);
}

std::string CurrentDirectory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool SetCurrentDir(const char* path) { return chdir(Native(path).c_str()) == 0; }

bool ForEachEntry(const std::string& folder,
                  const std::function<bool(const std::string&, bool)>& visit) {
    const std::string base = Native(folder.c_str());
    DIR* d = opendir(base.c_str());
    if (!d) return false;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const bool isDir = stat((base + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!visit(name, isDir)) {
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

long long FileSize(const char* path) {
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

#endif

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (IsDirectory(path.c_str())) return true;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '\\' && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (prefix.empty() || prefix.back() == ':' || prefix.back() == '\\' || prefix.back() == '/') continue;
        if (!IsDirectory(prefix.c_str())) MakeDirectory(prefix.c_str());
    }
    if (!IsDirectory(path.c_str())) MakeDirectory(path.c_str());
    return IsDirectory(path.c_str());
}

std::string NativePath(const char* path) {
    std::string p = path ? path : "";
#ifndef _WIN32
    for (char& c : p)
        if (c == '\\') c = '/';
#endif
    return p;
}

bool IsAbsolutePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '\\' || path[0] == '/') return true;
    return path.size() >= 2 && path[1] == ':';
}
