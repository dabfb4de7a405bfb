// The few file-system calls of the pack code, on narrow paths with '\' separators. On Windows
// they are the ANSI Win32 and C run-time calls; elsewhere the same paths are used with '/'
// so that the pack code runs (and is tested) natively too.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

std::FILE* OpenFile(const char* path, const char* mode);
bool PathExists(const char* path);
bool IsDirectory(const char* path);
// One level; false when it could not be made (also when something exists there).
bool MakeDirectory(const char* path);
// Every missing folder of the path, outermost first.
bool MakeDirectories(const std::string& path);
bool RemoveFile(const char* path);
bool RemoveEmptyDirectory(const char* path);
// Clears the read-only attribute of an existing file, keeping its other attributes.
void ClearReadOnly(const char* path);
std::string CurrentDirectory();
bool SetCurrentDir(const char* path);
// Calls visit(name, isFolder) for every entry of the folder except "." and "..", in the
// platform's order; false when the folder cannot be searched or visit returns false.
bool ForEachEntry(const std::string& folder,
                  const std::function<bool(const std::string& name, bool isFolder)>& visit);
// Size of a file, -1 when it cannot be had.
long long FileSize(const char* path);
// The path as the platform's own calls take it ('\' becomes '/' off Windows).
std::string NativePath(const char* path);
// True when the path names a location on its own (a drive, a root or a share), so it is not
// resolved against the current folder.
bool IsAbsolutePath(const std::string& path);
