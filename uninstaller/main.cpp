// Uninstall.exe: removes the installed game whose setup folder holds this program.
#include <windows.h>
#include <cstdio>

#include "common/WinHandles.h"
#include "uninstaller/Dialog.h"
#include "uninstaller/Resource.h"

// Allows one running instance at a time by means of a named mutex, builds the dialog around the
// path of the running executable and pumps messages until the loop ends. The exit code is the one
// carried by WM_QUIT.
int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
    zq::UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "MutexOnlineDownLoad"));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // The handle is closed before the box opens; otherwise a copy left sitting on its message
        // would keep the mutex name alive after the first instance has ended.
        mutex.reset();
        MessageBoxA(nullptr, "应用程序已经在运行！", "提示", MB_ICONERROR);
        return 0;
    }

    char title[128];
    std::snprintf(title, sizeof(title), "%s游戏卸载", uninst::kBrandName);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);

    auto* dialog = new zqWin32Dialog(inst, self, uninst::DialogHooks::Real());
    RECT rc{0, 0, 455, 325};  // re-centred to the background picture's size
    if (!dialog->Create(title, title, WS_POPUP, rc, nullptr, 0)) {
        delete dialog;
        return 0;
    }
    HACCEL accel = LoadAcceleratorsA(inst, MAKEINTRESOURCEA(IDC_UNINSTALL));
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorA(dialog->Window(), accel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DialogRegistry::Free();
    delete dialog;
    mutex.reset();
    return static_cast<int>(msg.wParam);
}
