// Path, name and command checks of the uninstaller. Narrow texts are in the ANSI code page
// (double-byte: a trail byte may equal '\\'), so every check works on the UTF-16 form.
#pragma once
#include <string>

namespace uninst {

std::wstring Widen(const std::string& ansi);
std::string Narrow(const std::wstring& wide);

// The final path of an open file or folder (a HANDLE), links followed, without the "\\?\"
// prefix; empty when the system cannot tell.
std::wstring FinalPathOf(void* handle);

// Full paths compared case-insensitively (ordinal, as the file system compares names).
bool SamePath(const std::string& a, const std::string& b);

// Whether a path lies in a folder or is the folder itself. Both are compared as final long
// paths: absolute, "." and ".." resolved, long names, links followed as far as the path
// exists (a shortcut's target is gone once the game's files are), case-insensitively in
// UTF-16. Only absolute paths lie anywhere; "C:\game2\x.exe" does not lie in "C:\game".
bool LiesInside(const std::wstring& path, const std::wstring& folder);

// The folder of a file path: the path cut at its last backslash (no trailing backslash).
std::string FolderOf(const std::string& path);

// One plain path component: no '\\', '/' or ':', and not only dots and spaces (empty, ".",
// "..", "...", ". " all name the folder itself or its parent).
bool IsPlainComponent(const std::string& name);

// Accepts "setupdir" only when it is the uninstaller's own folder, given as an absolute path
// that is neither a drive or share root, a device form ("\\?\", "\\.\") nor a system
// folder, with none of the characters the command interpreter treats specially ('"', '%',
// '^', '!') and no control characters.
// On success *out is the full path with a trailing backslash (file names are appended to it).
bool ResolveSetupDir(const std::string& raw, const std::string& ownFolder, std::string* out);

// The arguments handed to "cmd.exe" that remove the setup folder after the program ended.
// False for a folder holding a double quote, which cannot be passed as one quoted argument.
bool BuildRemovalCommand(const std::string& setupDir, std::string* params);

// "<root>/Game/GameUninstall.aspx?params=<n>&action=2"; empty when the root is empty.
std::string NoticeAddress(const std::string& webRoot, int onlineType);

}  // namespace uninst
