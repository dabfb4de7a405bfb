// What the main module asks of the system that a test must be able to replace: the main
// window's timers (a test fires them itself instead of waiting seconds), the end of the message
// loop (a test thread must not receive WM_QUIT), and the work area (the test display has one
// size only). Each entry is null for the system's own behaviour.
#pragma once

#include <windows.h>

#include "common/FastDelegate.h"

struct MainModeSeams {
    void (*setTimer)(HWND window, UINT id, UINT milliseconds) = nullptr;
    void (*killTimer)(HWND window, UINT id) = nullptr;
    void (*quit)() = nullptr;
    RECT (*workArea)() = nullptr;
    // The room connection's clock (the line test measures each proxy from its own request) and
    // its message boxes (a test reads the text and answers for the user).
    DWORD (*tickCount)() = nullptr;
    HWND (*showMessage)(const wchar_t* text, HWND parent, int kind,
                        fastdelegate::FastDelegate1<int> onResult) = nullptr;
};

// The process's one set of seams; tests fill it before they make the main module.
MainModeSeams& GetMainModeSeams();
