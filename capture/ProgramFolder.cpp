#include "capture/ProgramFolder.h"

#include <windows.h>

namespace grablet {

bool AnsiProgramFolder(const std::wstring& moduleFileName, std::string& folder) {
    std::wstring wide = moduleFileName.substr(0, moduleFileName.find_last_of(L"\\/") + 1);
    if (wide.empty()) return false;
    for (wchar_t& c : wide) {
        if (c == L'\\') c = L'/';
    }
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &out[0], n,
                        nullptr, &lossy);
    if (lossy) return false;
    folder = std::move(out);
    return true;
}

std::wstring ExecutableFileName() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (n == 0) return std::wstring();
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(name.size() * 2);  // cut off: try again with room
    }
}

const std::string& ProgramFolder() {
    static const std::string folder = [] {
        std::string f;
        return AnsiProgramFolder(ExecutableFileName(), f) ? f : std::string();
    }();
    return folder;
}

}  // namespace grablet
