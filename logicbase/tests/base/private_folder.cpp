#include "private_folder.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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

namespace {

// "Suite.Name" of every test that the child's XML report shows as run to the end.
std::set<std::string> CompletedTests(const std::string& xml) {
    std::set<std::string> done;
    const std::regex testcase(R"re(<testcase name="([^"]*)"[^>]*? status="run" result="completed"[^>]*? classname="([^"]*)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), testcase), end; it != end; ++it)
        done.insert((*it)[2].str() + "." + (*it)[1].str());
    return done;
}

}  // namespace

::testing::AssertionResult RunChildTests(const std::wstring& programFolder, const std::vector<std::string>& tests,
                                         const std::vector<std::wstring>& extraFiles, const std::wstring& workDir) {
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const std::wstring selfPath(self);
    const std::wstring copy = programFolder + L"\\" + selfPath.substr(selfPath.find_last_of(L'\\') + 1);
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return ::testing::AssertionFailure() << "cannot copy the test program";
    for (const auto& f : extraFiles) {
        const std::wstring target = programFolder + L"\\" + f.substr(f.find_last_of(L'\\') + 1);
        if (!CopyFileW(f.c_str(), target.c_str(), FALSE))
            return ::testing::AssertionFailure() << "cannot copy an extra file";
    }
    std::wstring filter;
    for (const auto& t : tests)
        filter += (filter.empty() ? L"" : L":") + std::wstring(t.begin(), t.end());
    // The report goes beside the program folder, so the child's own folder holds only its files.
    const std::wstring report = programFolder + L".xml";
    DeleteFileW(report.c_str());
    std::wstring cmd = L"\"" + copy + L"\" --gtest_filter=" + filter + L" \"--gtest_output=xml:" + report + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableW(kChildVar, L"1");
    const BOOL started = CreateProcessW(copy.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        workDir.empty() ? programFolder.c_str() : workDir.c_str(),
                                        &si, &pi);
    SetEnvironmentVariableW(kChildVar, nullptr);
    if (!started)
        return ::testing::AssertionFailure() << "cannot start the child";
    DWORD code = 0;
    const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 99);
    else
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!ended)
        return ::testing::AssertionFailure() << "the child did not end within 120 s";

    const std::set<std::string> done = CompletedTests(ReadFileBytes(report));
    DeleteFileW(report.c_str());
    std::string problems;
    if (code != 0)
        problems += "the child ended with " + std::to_string(static_cast<int>(code)) + "; ";
    for (const auto& t : tests) {
        if (!done.count(t))
            problems += t + " did not run to its end in the child; ";
    }
    if (problems.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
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
