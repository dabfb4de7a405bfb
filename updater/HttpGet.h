// One HTTP download over WinINet that always continues the local file from its length.
#pragma once
#include <cstdint>
#include <string>

// Fetches url into target (a path below the game folder, checked and converted once to the
// UTF-16 path that is opened; one leading backslash is dropped) or, with a null target, into
// a new temporary file. localPath receives the local file's path before the transfer starts.
// resume only decides whether the bar restarts at 0. With a limit, a body longer than limit
// bytes is cut after limit + 1 bytes, so the reader sees a file over its cap without the
// updater writing all of it.
// 0: the local file is complete (or cut at the limit); 1: failure or cancel (the file keeps
// what it holds).
int InternetGetFile(const char* url, const char* target, std::wstring& localPath, bool resume, uint64_t limit = 0);
