// One HTTP download over WinINet that always continues the local file from its length.
#pragma once
#include <string>

// Fetches url into target (a path below the game folder; one leading backslash is dropped)
// or, with a null target, into a new temporary file. localPath receives the local file's
// path before the transfer starts. resume only decides whether the bar restarts at 0.
// 0: the local file is complete; 1: failure or cancel (the file keeps what it holds).
int InternetGetFile(const char* url, const char* target, std::string& localPath, bool resume);
