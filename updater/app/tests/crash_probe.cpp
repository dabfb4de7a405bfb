// Crashes on purpose once the dump writer is installed: crash_probe.exe seh|throw
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "updater/app/MiniDumper.h"

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    MiniDumper::Install();
    const char* mode = argc > 1 ? argv[1] : "seh";
    if (std::strcmp(mode, "throw") == 0) {
        std::thread worker([] { throw std::runtime_error("nobody catches this"); });
        worker.join();
    } else {
        // As the update worker would: a fault on a thread of its own.
        std::thread worker([] {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        });
        worker.join();
    }
    return 0;
}
