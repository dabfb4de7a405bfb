// Entry point of zqHuxLogicBase.dll.
#include <windows.h>

#include "logicbase/XIniFileFunc.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        // At process exit (reserved non-null) other libraries may be gone already and the
        // loader lock is held: leave everything to the system. Only a real unload of the
        // logic base gives the enciphered-INI library back.
        if (reserved == nullptr)
            zq::ReleaseIniEncryptLibrary();
        break;
    default:
        break;
    }
    return TRUE;
}
