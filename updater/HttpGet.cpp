#include "updater/HttpGet.h"

#include "updater/UpdateShared.h"

int InternetGetFile(const char*, const char*, std::string& localPath, bool) {
    localPath.clear();
    return 1;
}
