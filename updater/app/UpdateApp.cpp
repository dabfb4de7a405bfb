#include <winsock2.h>

#include "updater/app/UpdateApp.h"

#include <commctrl.h>

#include "updater/UpdateShared.h"
#include "updater/app/UpdateDlg.h"
#include "updater/app/resource.h"

const wchar_t* const CUpDateApp::kMutexName = L"MutexKwtbUpdate2012ACCB0FE48CE7";

int CUpDateApp::InitInstance(const char* commandLine) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) {
        char text[128] = "";
        LoadStringA(m_instance, IDS_SOCKETS_INIT_FAILED, text, sizeof text);
        UpdaterMessageBox(nullptr, text, "Update", MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }

    // The handle stays open for the life of the process: it is what keeps a second copy out.
    // A mutex that this copy may not open belongs to a copy running with other rights.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD created = GetLastError();
    if ((mutex && created == ERROR_ALREADY_EXISTS) || (!mutex && created == ERROR_ACCESS_DENIED)) {
        if (mutex) CloseHandle(mutex);
        UpdaterMessageBox(nullptr, "程序正在更新，请耐心等候！", "提示", MB_OK | MB_ICONERROR);
        WSACleanup();
        return 0;
    }

    int code;
    {
        CUpDateDlg dlg(m_instance, commandLine);
        code = dlg.DoModal();
    }
    WSACleanup();
    return code;
}
