#include "private_folder.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace basetest {

namespace {
constexpr wchar_t kChildVar[] = L"ZQ_BASE_TEST_CHILD";
}

bool InChild() { return GetEnvironmentVariableW(kChildVar, nullptr, 0) > 0; }

std::wstring ExeFolder() {
    wchar_t buf[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    std::wstring p(buf);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

PrivateFolder::PrivateFolder(const std::wstring& tag) {
    static std::atomic<int> n{0};
    m_path = ExeFolder() + L"base_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(n++);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    std::filesystem::create_directories(m_path);
}

PrivateFolder::~PrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

int RunChildTests(const std::wstring& programFolder, const std::wstring& filter,
                  const std::vector<std::wstring>& extraFiles, const std::wstring& workDir) {
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const std::wstring selfPath(self);
    const std::wstring copy = programFolder + L"\\" + selfPath.substr(selfPath.find_last_of(L'\\') + 1);
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return -100;
    for (const auto& f : extraFiles) {
        const std::wstring target = programFolder + L"\\" + f.substr(f.find_last_of(L'\\') + 1);
        if (!CopyFileW(f.c_str(), target.c_str(), FALSE))
            return -101;
    }
    std::wstring cmd = L"\"" + copy + L"\" --gtest_filter=" + filter;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableW(kChildVar, L"1");
    const BOOL started = CreateProcessW(copy.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        workDir.empty() ? programFolder.c_str() : workDir.c_str(),
                                        &si, &pi);
    SetEnvironmentVariableW(kChildVar, nullptr);
    if (!started)
        return -102;
    DWORD code = 0;
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        code = static_cast<DWORD>(-103);
    } else {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace basetest
