// Small routines the chat windows share: the program folder and path pieces, text
// conversions into fixed buffers, window flashing, the save-file dialog record and the
// lookup of a GDI+ encoder's format by file extension.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <string>

namespace FamilyUi {

// The folder of the process's executable with forward slashes and a trailing "/".
// Computed once; long paths are kept whole.
const std::wstring& GetAppDir();
// The current folder with a trailing backslash.
std::wstring GetCurDir();

// After turning backslashes into "/": the text up to and including the last "/"; the file
// name without its extension; the extension without its dot. Empty for an empty path.
std::wstring GetPathDir(const std::wstring& path);
std::wstring GetPathBaseName(const std::wstring& path);
std::wstring GetPathExt(const std::wstring& path);
// Every backslash becomes two.
std::wstring DoubleBackslashes(const std::wstring& text);

// ANSI code page text into buffer (zeroed first), at most size - 1 bytes, never ending in
// half a double-byte character. Returns the bytes written.
int ToAnsi(const wchar_t* wide, char* buffer, int size);
// UTF-8 into a buffer of kUtf8BufferSize bytes (zeroed first), at most 126 bytes of text,
// never ending inside a character. Returns the bytes written.
constexpr int kUtf8BufferSize = 128;
int ToUtf8(const wchar_t* wide, char* buffer);

// Flashes the task-bar button three times unless the window comes to the foreground.
void FlashChatWindow(HWND window);

// The save dialog: the record owns its buffers, so it must not move after InitSaveFileDialog.
struct SaveFileDialog {
    OPENFILENAMEW ofn;
    wchar_t file[260];
    wchar_t filter[260];
    wchar_t defExt[64];
};
constexpr DWORD kSaveDialogFlags = 0x8040E;  // explorer, overwrite prompt, no read-only box
SaveFileDialog& InitSaveFileDialog(SaveFileDialog& record);
// filter is a list of description / pattern pairs ending in two zeros; at most 259 characters
// are kept and the list always ends in two zeros.
void SetSaveFilter(const wchar_t* filter, SaveFileDialog& record);
std::wstring GetChosenFile(const SaveFileDialog& record);

// The image format of the first GDI+ encoder that lists the extension (with its dot,
// compared without case); GUID_NULL when none does. GDI+ must be started.
GUID FindEncoderFormat(const std::wstring& extension);

}  // namespace FamilyUi
