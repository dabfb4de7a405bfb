#include "capture/ProgramFolder.h"

#include <windows.h>

namespace grablet {

bool AnsiProgramFolder(const std::wstring& moduleFileName, std::string& folder, unsigned codePage) {
    std::wstring wide = moduleFileName.substr(0, moduleFileName.find_last_of(L"\\/") + 1);
    if (wide.empty()) return false;
    for (wchar_t& c : wide) {
        if (c == L'\\') c = L'/';
    }
    // UTF-8 holds every character, takes neither of the flags for a lossy conversion and
    // refuses the call when given them; only a broken surrogate pair fails there.
    const UINT cp = codePage == CP_ACP ? GetACP() : codePage;
    const bool utf8 = cp == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* const lossyOut = utf8 ? nullptr : &lossy;
    const int len = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(cp, flags, wide.data(), len, nullptr, 0, nullptr, lossyOut);
    if (n <= 0 || lossy) return false;
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(cp, flags, wide.data(), len, &out[0], n, nullptr, lossyOut) != n || lossy) return false;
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
