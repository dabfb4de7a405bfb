// The update worker: brings the game folder up to date from the remote update list.
#pragma once
#include <windows.h>

#include "updater/UpdateShared.h"

// Thread procedure: returns 0 when the list ran to its end, (DWORD)-1 after a failure or a
// cancel. The argument is not used.
DWORD WINAPI StartUpdate(LPVOID);

// The pause between two download attempts goes through this function, so that tests need
// not wait; null restores the real Sleep.
typedef void (*UpdateSleepFn)(unsigned milliseconds);
UpdateSleepFn SetUpdateSleep(UpdateSleepFn fn);

// The file commands of the update list (narrow paths, relative ones against the current
// folder). Each shows its own error box on failure.
bool DeletePath(const char* path);
bool MovePath(const char* source, const char* target);
bool CopyPath(const char* source, const char* target);
bool RunProgram(const char* commandLine);
bool MoveDirectoryTree(const char* source, const char* target);
bool DeleteDirectoryTree(const char* folder);
