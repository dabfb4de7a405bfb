// The few file-system calls of the updater. The wide forms take the UTF-16 paths that the
// path checks judged (on Windows the wide Win32 and C run-time calls; elsewhere the same paths
// in UTF-8 with '/' so the code runs and is tested natively too). The narrow forms take text in
// the path code page (PathText.h) and convert it once to the wide form.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

std::FILE* OpenFile(const std::wstring& path, const char* mode);
bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// One level; false when it could not be made (also when something exists there).
bool MakeDirectory(const std::wstring& path);
// Every missing folder of the path, outermost first.
bool MakeDirectories(const std::wstring& path);
bool RemoveFile(const std::wstring& path);
bool RemoveEmptyDirectory(const std::wstring& path);
// Clears the read-only attribute of an existing file, keeping its other attributes.
void ClearReadOnly(const std::wstring& path);
// Size of a file, -1 when it cannot be had.
long long FileSize(const std::wstring& path);
// Bytes the caller may still write on the volume of the folder; UINT64_MAX when unknown.
uint64_t FreeSpace(const std::wstring& folder);
std::wstring CurrentDirectoryWide();
// Calls visit(name, isFolder, isLink) for every entry of the folder except "." and "..", in
// the platform's order; false when the folder cannot be searched or visit returns false.
// isLink marks junctions and symbolic links: a walk removes or moves them, never enters them.
bool ForEachEntry(const std::wstring& folder,
                  const std::function<bool(const std::wstring& name, bool isFolder, bool isLink)>& visit);
// The path as the file system compares names: two paths with the same key name one file.
// Windows folds the case of every letter (not only ASCII); elsewhere the path itself.
std::wstring FileSystemKey(const std::wstring& path);
// True when a component of the path may be a short (8.3) name, which names the same file as
// its long name.
bool MayHoldShortName(const std::wstring& path);
// True when the path names a location on its own (a drive, a root or a share), so it is not
// resolved against the current folder.
bool IsAbsolutePath(const std::wstring& path);

// Narrow forms (paths in the path code page). A path that does not convert fails.
std::wstring WidePath(const char* path);
std::FILE* OpenFile(const char* path, const char* mode);
bool PathExists(const char* path);
bool IsDirectory(const char* path);
bool MakeDirectory(const char* path);
bool MakeDirectories(const std::string& path);
bool RemoveFile(const char* path);
bool RemoveEmptyDirectory(const char* path);
void ClearReadOnly(const char* path);
long long FileSize(const char* path);
bool ForEachEntry(const std::string& folder,
                  const std::function<bool(const std::string& name, bool isFolder)>& visit);
// The path as the platform's own narrow calls take it ('\' becomes '/' off Windows).
std::string NativePath(const char* path);
