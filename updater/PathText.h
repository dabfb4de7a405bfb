// Small path and text helpers of the updater (narrow texts in the ANSI code page). Nothing
// here touches the file system, so it builds and is tested on every platform.
#pragma once
#include <cstddef>
#include <string>

// A new array copy of the text (free it with delete[]); a null text gives an empty one.
char* DuplicateString(const char* text);

// Copies source with its terminator into target, cut to targetSize - 1 characters.
// Returns false when the text had to be cut (or target is unusable).
bool CopyStringTo(const char* source, char* target, std::size_t targetSize);

// a without its trailing backslashes, one backslash, b without its leading backslashes;
// a unchanged when b is empty.
std::string CombinePath(const std::string& a, const std::string& b);

// The part of path from its first backslash on; empty when it has none.
std::string PathFromFirstBackslash(const std::string& path);

// A path taken from a downloaded list stays inside the folder it is joined to: it must not
// be a UNC path or name a drive (no ':' at all, which also keeps out stream names), and no
// ".." may climb above its start. One leading backslash is allowed and dropped ("\data\x"
// names the same file as "data\x"), and the path must name something below the folder, not
// the folder itself. Both '\' and '/' count as separators, found as Windows reads the text in
// the ANSI code page 936 (a double-byte character whose trail byte is 0x5C is no separator);
// a path with a broken double-byte character is refused.
bool IsPathInsideFolder(const std::string& relative);

// The one checked join for every path of a downloaded list: on success out is
// CombinePath(folder, relative) and the result is true; a path that could leave the folder
// gives false and leaves out empty.
bool JoinInsideFolder(const std::string& folder, const std::string& relative, std::string& out);

// A stored pack entry name is stricter still: no ".." component at all, no leading
// separator, no ':'.
bool IsSafePackEntryName(const std::string& name);

// A plain file name: not empty, no separator, no ':', not "." or "..".
bool IsPlainFileName(const std::string& name);

// The code page in which list paths and pack names are read (stub).
unsigned SetPathCodePage(unsigned codePage);
