/*
 * Routes the chat windows' system calls through a table of replaceable function pointers. Each
 * wrapper reads its entry afresh on every call and falls back to the real system or program
 * function when it is null, so a replacement takes effect at the next call. The table is one
 * object for the whole process, so an entry stays replaced until it is set back.
 */
#include "family/chat/ChatSeams.h"

#include <shellapi.h>

#include "family/ui/ChatHelpers.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XClientCommon.h"

ChatWindowSeams& GetChatWindowSeams() {
    static ChatWindowSeams seams;
    return seams;
}

namespace chatseam {

bool CtrlDown() {
    if (auto f = GetChatWindowSeams().ctrlDown) return f();
    // The top bit of the result means the key is down now, which makes the signed value negative.
    return GetAsyncKeyState(VK_CONTROL) < 0;
}

DWORD Ticks() {
    if (auto f = GetChatWindowSeams().tickCount) return f();
    return GetTickCount();
}

void SetTimerFor(HWND window, UINT id, UINT milliseconds) {
    // With no timer procedure given, the real timer arrives as WM_TIMER at the window.
    if (auto f = GetChatWindowSeams().setTimer) f(window, id, milliseconds);
    else ::SetTimer(window, id, milliseconds, nullptr);
}

void KillTimerFor(HWND window, UINT id) {
    if (auto f = GetChatWindowSeams().killTimer) f(window, id);
    else ::KillTimer(window, id);
}

void ShellOpen(const wchar_t* path, int show) {
    if (auto f = GetChatWindowSeams().shellOpen) f(path, show);
    else ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, show);
}

BOOL SaveDialog(OPENFILENAMEW* ofn) {
    if (auto f = GetChatWindowSeams().saveDialog) return f(ofn);
    return GetSaveFileNameW(ofn);
}

void Flash(HWND window, bool systemTip) {
    // A replacement gets the window alone and cannot tell a system tip from a message.
    if (auto f = GetChatWindowSeams().flash) {
        f(window);
        return;
    }
    if (!systemTip) {
        FamilyUi::FlashChatWindow(window);
        return;
    }
    FLASHWINFO info = {};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    info.uCount = 3;
    FlashWindowEx(&info);
}

void ShowTip(const wchar_t* text, HWND parent, int milliseconds, bool centred) {
    if (auto f = GetChatWindowSeams().showTip) {
        f(text, parent, milliseconds, centred);
        return;
    }
    if (centred) XCommonLogicFunc::ShowParentCenterNormalTip(text, parent, milliseconds, 0, 0);
    else XCommonLogicFunc::ShowNormalTip(text, parent, milliseconds, 0, 0);
}

int StartCatchScreen(IGrabletCallBack* callback, const char* folder) {
    if (auto f = GetChatWindowSeams().startCatchScreen) return f(callback, folder);
    // The capture library sits in the program folder; it is loaded on first use only.
    static HMODULE library = [] {
        std::wstring path = FamilyUi::GetAppDir() + L"Grablet.dll";
        // LoadLibrary needs backslashes in a path.
        for (auto& c : path) if (c == L'/') c = L'\\';
        return LoadLibraryW(path.c_str());
    }();
    // The load runs once per process and its result is kept, so after a failure each later call
    // logs again and returns 0 without another try.
    if (!library) {
        XClientCommon::Print_Log("Family_", "zqChatBase: Grablet.dll is missing, no screenshot");
        return 0;
    }
    // The name is looked up in its stdcall decoration, where @8 stands for 8 bytes of arguments:
    // two 4-byte pointers.
    auto start = reinterpret_cast<StartCatchScreenFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "_StartCatchScreen@8")));
    return start ? start(callback, folder) : 0;
}

}  // namespace chatseam
