// Runs one whole update in this process, as the updater's worker would: used by the end-to-end
// benchmark. update_e2e_driver <game folder> <configuration URL> <version>
// Prints "rc=<exit code> ms=<time of the worker>"; message boxes go to stderr.
#include <windows.h>

#include <cstdio>
#include <string>

#include "updater/UpdateEngine.h"

namespace {
int WINAPI PrintBox(HWND, const char* text, const char*, UINT) {
    std::fprintf(stderr, "box: %s\n", text);
    return IDOK;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: update_e2e_driver <game folder> <configuration URL> <version>\n");
        return 2;
    }
    std::string game = argv[1];
    if (game.empty() || game.back() != '\\') game += '\\';
    SetSetting(g_szGameDir, game.c_str());
    SetSetting(g_szConfigUrl, argv[2]);
    SetSetting(g_szVersion, argv[3]);
    SetUpdaterMessageBox(&PrintBox);
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    const DWORD rc = StartUpdate(nullptr);
    QueryPerformanceCounter(&t1);
    std::printf("rc=%d ms=%.0f\n", static_cast<int>(rc), (t1.QuadPart - t0.QuadPart) * 1000.0 / f.QuadPart);
    return rc == 0 ? 0 : 1;
}
