// The update worker: brings the game folder up to date from the remote update list.
#pragma once
#include <windows.h>

#include "updater/FileCommands.h"
#include "updater/UpdateShared.h"

// Thread procedure: returns 0 when the list ran to its end, (DWORD)-1 after a failure or a
// cancel. The argument is not used.
DWORD WINAPI StartUpdate(LPVOID);

// The pause between two download attempts goes through this function, so that tests need
// not wait; null restores the real Sleep.
typedef void (*UpdateSleepFn)(unsigned milliseconds);
UpdateSleepFn SetUpdateSleep(UpdateSleepFn fn);

// The file commands of the update list on narrow paths (relative ones against the current
// folder): each converts its paths once from the path code page and runs the wide form of
// FileCommands.h. Each shows its own error box on failure.
bool DeletePath(const char* path);
bool MovePath(const char* source, const char* target);
bool CopyPath(const char* source, const char* target);
bool RunProgram(const char* commandLine);
bool MoveDirectoryTree(const char* source, const char* target);
bool DeleteDirectoryTree(const char* folder);
