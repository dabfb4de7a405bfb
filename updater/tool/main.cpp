// zqMakeUpdate: makes an update from plain folders.
//   zqMakeUpdate --out DIR --url BASE [--version V] [--other] [--compress] [--no-md5]
//                [--name STEM] [--password P] [--mask N] FOLDER...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/PackCipher.h"
#include "updater/tool/MakeUpdate.h"

// Options and folders may be mixed in any order; the folders' own order decides their pack
// numbers. Exit code 2 means a bad command line caught here, 1 that MakeUpdate failed.
int main(int argc, char** argv) {
    MakeUpdateOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. The next
        // argument is taken as it stands, even if it starts with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zqMakeUpdate: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out") o.outDir = value();
        else if (a == "--url") o.baseUrl = value();
        else if (a == "--version") o.version = value();
        else if (a == "--other") o.other = true;
        else if (a == "--compress") o.compress = true;
        else if (a == "--no-md5") o.md5 = false;
        else if (a == "--name") o.packName = value();
        else if (a == "--password") o.password = value();
        else if (a == "--mask") SetPackKeyMask(static_cast<uint8_t>(std::strtoul(value().c_str(), nullptr, 0)));
        else if (a.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "zqMakeUpdate: unknown option %s\n", a.c_str());
            return 2;
        } else o.folders.push_back(a);
    }
    while (!o.baseUrl.empty() && o.baseUrl.back() == '/') o.baseUrl.pop_back();
    std::string error;
    if (!MakeUpdate(o, error)) {
        std::fprintf(stderr, "zqMakeUpdate: %s\n", error.c_str());
        std::fprintf(stderr, "usage: zqMakeUpdate --out DIR --url BASE [--version V] [--other] [--compress] "
                             "[--no-md5] [--name STEM] [--password P] [--mask N] FOLDER...\n");
        return 1;
    }
    return 0;
}
