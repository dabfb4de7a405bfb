// The family module tests' process set-up: COM, GDI+ and the toolkit's resource folder, all from
// the test executable's own folder, which plays the program folder. Included by one source file
// of each test executable.
#pragma once

#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>

#include "UIlib.h"

namespace {

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        DuiLib::CPaintManagerUI::SetResourcePath((ProgramDir() + L"ClientRes\\").c_str());
        SetCurrentDirectoryW(ProgramDir().c_str());
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
