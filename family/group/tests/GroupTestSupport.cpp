#include "GroupTestSupport.h"

namespace {

// COM, GDI+ and the toolkit's folders as the host starts them, for every test.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        DuiLib::CPaintManagerUI::SetResourcePath((grouptest::ProgramDir() + L"ClientRes\\").c_str());
        SetCurrentDirectoryW(grouptest::ProgramDir().c_str());
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
