// The main of every test executable. Under Wine it first checks the environment the tests
// rely on, so a wrong locale fails loudly instead of as odd text mismatches later.
#include <gtest/gtest.h>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // A crashing test must end its process, not wait for someone to close a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (GetACP() != 936) {
        std::fprintf(stderr,
                     "FATAL: the ANSI code page is %u, not 936. Run under Wine with LANG=zh_CN.UTF-8 "
                     "(testing/wine-run.sh does).\n", GetACP());
        return 3;
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
