// The program folder as the capture names its files: the folder of the process's executable
// with "/" for "\" and a final "/", in the ANSI code page.
#pragma once
#include <string>

namespace grablet {

// From a wide module file name: the separators are turned in UTF-16, before the conversion,
// since in code page 936 a byte 0x5C may be the second byte of a character. False when the
// folder has a character the ANSI code page cannot hold (a path with a "?" would name another
// file, or none).
// `codePage` is the ANSI code page unless a test names another.
bool AnsiProgramFolder(const std::wstring& moduleFileName, std::string& folder, unsigned codePage = 0);

// The executable's wide file name, however long.
std::wstring ExecutableFileName();

// The program folder of this process, taken once and kept; empty when it cannot be written
// in the ANSI code page.
const std::string& ProgramFolder();

}  // namespace grablet
