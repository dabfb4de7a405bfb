// Small path and text helpers of the updater. Paths from outside (the update list, pack entry
// names) are narrow texts in the ANSI code page; each is converted once to UTF-16, judged in
// that form, and the same UTF-16 string is what the system receives. Nothing here touches the
// file system, so it builds and is tested on every platform.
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
std::wstring CombinePath(const std::wstring& a, const std::wstring& b);

// The part of path from its first backslash on; empty when it has none.
std::string PathFromFirstBackslash(const std::string& path);

// The code page in which narrow paths are read: 0 (the default on Windows) is the system's
// ANSI code page; elsewhere the default is 936. Tests set another one to see a path as a
// machine with that code page reads it. Returns the previous value.
unsigned SetPathCodePage(unsigned codePage);
unsigned PathCodePage();
// True when the byte begins a double-byte character in the path code page.
bool IsLeadByte(unsigned char c);
// Text in the path code page to UTF-16 (UTF-32 off Windows), refusing text that does not
// convert exactly (a broken double-byte character, a byte the code page lacks).
bool AnsiToWide(const std::string& text, std::wstring& out);
// The other way, for texts that are shown or logged; characters the code page lacks become '?'.
std::string WideToAnsi(const std::wstring& text);

// True when a byte below 0x20 (a NUL above all) is in the text: the system would read such a
// value differently from the check, so no list value may hold one.
bool HasControlBytes(const std::string& text);

// A device name of the system (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with the superscript
// digits 1-3, CONIN$, CONOUT$), also with an
// extension and with trailing dots or blanks: the system opens the device for such a name
// in any folder.
bool IsDeviceName(const std::wstring& component);

// A path taken from a downloaded list stays inside the folder it is joined to: it must not be
// a UNC path or name a drive (no ':' at all, which also keeps out stream names), hold no
// control character or device name, and no ".." may climb above its start. Components made
// only of dots and blanks are trimmed away by the system: with ".." in them they climb one
// folder, else they name the folder they stand in. One leading backslash is allowed and
// dropped ("\data\x" names the same file as "data\x"), and the path must name something below
// the folder, not the folder itself. '\' and '/' are separators.
bool IsPathInsideFolder(const std::wstring& relative);
// The narrow form: converted from the path code page first; text that does not convert is
// refused.
bool IsPathInsideFolder(const std::string& relative);

// The one checked join for every path of a downloaded list: on success out is the folder and
// the relative path joined (as CombinePath does) and the result is true; a path that could
// leave the folder gives false and leaves out empty.
bool JoinInsideFolder(const std::wstring& folder, const std::string& relative, std::wstring& out);
bool JoinInsideFolder(const std::string& folder, const std::string& relative, std::string& out);

// One name, as UpdatePackName and the pack's base name must be: not empty, no separator, no
// ':' or control character, not a device name, and no trailing dot or blank (which also
// keeps out ".", "..", "..." and ".. ").
bool IsPlainName(const std::wstring& name);
bool IsPlainFileName(const std::string& name);

// A stored pack entry name: the packed folder's name, then the path below it. The name is
// cut into its characters' components (in the path code page, so a trail byte 0x5C is no
// separator); every component below the packed folder must be a plain name, and there is no
// leading separator, ':' or control character. On success rel is the path below the packed
// folder, rebuilt from those components with '\' and its ASCII capitals made small; it is
// empty when the name holds the packed folder's name only.
bool PackEntryPath(const std::string& name, std::wstring& rel);
bool IsSafePackEntryName(const std::string& name);
