// The library's two exports. The module is a process-wide singleton made on the owner's thread.
#include "ipc/XIpcModule.h"

namespace {
XIpcModule* g_instance = nullptr;
}

extern "C" bool CreateIpcModule(XIpcBase** base, IIpcModule** ports, HWND owner) {
    if (!g_instance) g_instance = new XIpcModule(owner);
    if (base) *base = g_instance;
    if (ports) *ports = g_instance;
    return base && ports;
}

extern "C" void DestroyIpcModule(XIpcBase** base) {
    if (!base || !*base) return;
    // Only the module this library made is destroyed; a stale pointer is only cleared.
    if (*base == static_cast<XIpcBase*>(g_instance)) {
        delete g_instance;
        g_instance = nullptr;
    }
    *base = nullptr;
}
