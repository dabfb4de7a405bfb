/*
 * Finds the program's folder and does the start-up work that depends on files there or in the
 * system folder. The path from ProgramFolder is passed by the caller to the command-line writer
 * and the picture registration. The functions share no state, and a failure shows only in a return
 * value or, for the registration, not at all.
 */
#include "host/HostStartup.h"

#include <vector>

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (n == 0) return {};
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n is
        // complete. Otherwise the buffer doubles, 260 to 520, and the call is repeated.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool WriteCommandLineFile(const std::wstring& folder, const wchar_t* commandLine) {
    const std::wstring line = commandLine ? commandLine : L"";
    std::vector<char> bytes;
    // The conversion fails for a length of 0, so an empty line skips it and the file holds just
    // the zero byte.
    if (!line.empty()) {
        const int n = WideCharToMultiByte(CP_ACP, 0, line.c_str(), int(line.size()), nullptr, 0,
                                          nullptr, nullptr);
        if (n <= 0) return false;
        bytes.resize(size_t(n));
        WideCharToMultiByte(CP_ACP, 0, line.c_str(), int(line.size()), bytes.data(), n, nullptr, nullptr);
    }
    bytes.push_back('\0');

    const std::wstring path = folder + L"\\CmdLine.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

void RegisterPictureServer(const std::wstring& folder) {
    const std::wstring path = folder + L"\\ImageOleCtrl.dll";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // With the full path, this flag makes the DLL's own dependencies load from its folder.
    HMODULE server = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!server) return;
    using PFN_DllRegisterServer = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<PFN_DllRegisterServer>(
        reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer")));
    if (registerServer) registerServer();
    FreeLibrary(server);
}

HMODULE LoadRichEdit() {
    std::wstring path(MAX_PATH, L'\0');
    const UINT n = GetSystemDirectoryW(&path[0], UINT(path.size()));
    // When the buffer is too small, n is the size needed, so it must not be used as a length.
    if (n == 0 || n >= path.size()) return nullptr;
    path.resize(n);
    path += L"\\Riched20.dll";
    return LoadLibraryW(path.c_str());
}
