// Some behaviour is fixed per process and tied to the program folder (the folder of the
// executable): the Log folder, the enciphered-INI library choice. Such tests run again in a
// child process started from a copy of this executable in a private program folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace basetest {

// True inside such a child; the tests meant for the child skip themselves elsewhere.
bool InChild();

#define BASE_CHILD_ONLY()                                           \
    do {                                                            \
        if (!::basetest::InChild())                                 \
            GTEST_SKIP() << "runs in its own program folder";       \
    } while (0)

// Folder of this test executable, with a trailing backslash.
std::wstring ExeFolder();

class PrivateFolder {
public:
    explicit PrivateFolder(const std::wstring& tag);   // fresh, under the test folder
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::wstring& path() const { return m_path; }   // no trailing backslash

private:
    std::wstring m_path;
};

// Copies this executable (and extra files) into programFolder and runs the named tests
// ("Suite.Name") there, with workDir as the current folder. Succeeds when the child ends with
// 0 and ran every one of them to the end: a child that ran none, or skipped one, also fails.
::testing::AssertionResult RunChildTests(const std::wstring& programFolder,
                                         const std::vector<std::string>& tests,
                                         const std::vector<std::wstring>& extraFiles = {},
                                         const std::wstring& workDir = L"");

std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);

}  // namespace basetest
