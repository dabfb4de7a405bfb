// What the chat windows ask of the system that a test replaces: the Ctrl state (posted keys do
// not change GetAsyncKeyState), ticks, timers, the shell, the save dialog, flashing, tips, the
// screen capture, file access, and a look at every family message as it is dispatched. Null
// entries are the system's own behaviour.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include "capture/Grablet.h"
#include "family/markup/MarkupContext.h"
#include "logicbase/interfaces/NetMessageHead.h"

struct ChatWindowSeams {
    bool (*ctrlDown)() = nullptr;
    DWORD (*tickCount)() = nullptr;
    void (*setTimer)(HWND window, UINT id, UINT milliseconds) = nullptr;
    void (*killTimer)(HWND window, UINT id) = nullptr;
    // ShellExecute "open" of a file or folder.
    void (*shellOpen)(const wchar_t* path, int show) = nullptr;
    // GetSaveFileName.
    BOOL (*saveDialog)(OPENFILENAMEW* ofn) = nullptr;
    // The task-bar flash of a message (FlashChatWindow) and of a system tip (FlashWindowEx).
    void (*flash)(HWND window) = nullptr;
    // A tip on parent for milliseconds; centred: on the middle of parent.
    void (*showTip)(const wchar_t* text, HWND parent, int milliseconds, bool centred) = nullptr;
    // The capture library's _StartCatchScreen@8.
    int (*startCatchScreen)(IGrabletCallBack* callback, const char* folder) = nullptr;
    // Every path the chat window checks before rendering or sending a picture.
    markup::IFileProbe* files = nullptr;
    // Each family message the chat window has handled, in order.
    void (*dispatched)(const NetMessageHead& head, const void* body) = nullptr;
};
ChatWindowSeams& GetChatWindowSeams();

namespace chatseam {
bool CtrlDown();
DWORD Ticks();
void SetTimerFor(HWND window, UINT id, UINT milliseconds);
void KillTimerFor(HWND window, UINT id);
void ShellOpen(const wchar_t* path, int show);
BOOL SaveDialog(OPENFILENAMEW* ofn);
void Flash(HWND window, bool systemTip);
void ShowTip(const wchar_t* text, HWND parent, int milliseconds, bool centred);
int StartCatchScreen(IGrabletCallBack* callback, const char* folder);
}  // namespace chatseam
