// The library's one export. It needs nothing set up when it is loaded: GDI+ is started
// inside the call, never from DllMain, where starting it can deadlock the loader.
#include <windows.h>

#include "capture/CatchScreenDlg.h"
#include "capture/Grablet.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" int __stdcall _StartCatchScreen(IGrabletCallBack* callback, const char* folder) {
    // The dialog template and the cursors are this library's own resources.
    return grablet::RunCatchScreen(reinterpret_cast<HINSTANCE>(&__ImageBase), callback, folder);
}
