// Update.exe: brings the game folder it sits in up to date.
#include <windows.h>

#include "updater/UpdateShared.h"
#include "updater/app/UpdateApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The trace file belongs to the current folder at start-up, before anything changes it.
    OpenTraceOutput("output.txt");
    CUpDateApp app(instance);
    return app.InitInstance();
}
