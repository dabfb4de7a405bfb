// Grablet.dll: the screen capture. The caller's window implements IGrabletCallBack and calls
// the export with it and a sub-folder of the program folder, such as "ZqImGrablet\Family".
// The call shows a full-screen selection over a frozen picture of the screen and returns
// when the user is done: 1 after a double-click inside the selection or Enter, else 0.
// A double-click puts the selection on the clipboard, saves it as a JPEG under
// "<program folder with />/<folder>\ZqIM_Grablet<seconds>.jpg" and, when the save worked,
// calls back with that path before the call returns. The folder must exist.
#pragma once

struct IGrabletCallBack {
    // The saved file's path in the ANSI code page, valid only during the call.
    virtual void OnGrabletSaved(const char* path) = 0;
};

#ifdef ZQ_GRABLET_EXPORTS
#define ZQ_GRABLET_API
#else
#define ZQ_GRABLET_API __declspec(dllimport)
#endif

// Exported as "_StartCatchScreen@8".
extern "C" ZQ_GRABLET_API int __stdcall _StartCatchScreen(IGrabletCallBack* callback, const char* folder);
using StartCatchScreenFn = int(__stdcall*)(IGrabletCallBack* callback, const char* folder);
