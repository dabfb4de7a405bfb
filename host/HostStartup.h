// The steps of the host's start-up that stand on their own.
#pragma once

#include <windows.h>

#include <string>

// Folder of the running executable, without a trailing backslash; empty when unknown.
std::wstring ProgramFolder();

// Writes the command line into "<folder>\CmdLine.txt": its bytes in the ANSI code page followed
// by one zero byte, exactly, in binary mode, replacing an older file. The file stays shared for
// reading and writing while it is open. False when the file cannot be written.
bool WriteCommandLineFile(const std::wstring& folder, const wchar_t* commandLine);

// Registers the picture OLE server "ImageOleCtrl.dll" of the program folder when it is there.
void RegisterPictureServer(const std::wstring& folder);

// Rich Edit 2.0 from the system folder (never by bare name, which would search the program and
// current folders first). Null when it cannot be loaded.
HMODULE LoadRichEdit();
