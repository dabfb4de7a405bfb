#include "updater/UpdateEngine.h"

DWORD WINAPI StartUpdate(LPVOID) { return static_cast<DWORD>(-1); }
bool DeletePath(const char*) { return false; }
bool MovePath(const char*, const char*) { return false; }
bool CopyPath(const char*, const char*) { return false; }
bool RunProgram(const char*) { return false; }
bool MoveDirectoryTree(const char*, const char*) { return false; }
bool DeleteDirectoryTree(const char*) { return false; }

namespace {
void RealSleep(unsigned ms) { Sleep(ms); }
UpdateSleepFn g_sleep = &RealSleep;
}
UpdateSleepFn SetUpdateSleep(UpdateSleepFn fn) {
    UpdateSleepFn old = g_sleep;
    g_sleep = fn ? fn : &RealSleep;
    return old;
}
