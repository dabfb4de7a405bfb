// The real start: the module manager of the logic base loads zqHuxMainLogic.dll and a recording
// family module from this folder, as the client frame has it do, and the main module's Initial
// runs with the real socket service. The family module records the order it sees.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "UIlib.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XLogicModuleMgr.h"
#include "platform/cliframe/SocketService.h"
#include "testing/peers/tcp/TcpTestServer.h"

namespace {

std::string FamilyLog() {
    HMODULE family = GetModuleHandleW(L"zqHuxFamilyLogic.dll");
    if (!family) return "<not loaded>";
    auto log = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(family, "FamilyFixtureLog")));
    return log ? log() : "<no log>";
}

}  // namespace

TEST(MainStart, ModulesInOrderThenTheLinkThenSelfChatOff) {
    const std::string folder = XClientCommon::GetAppPath();
    CTcpTestServer hall;
    {
        std::ofstream cmd(folder + "\\CmdLine.txt", std::ios::binary | std::ios::trunc);
        cmd << "\"" << hall.Port() << "|family";
    }
    DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    void* sink = nullptr;
    INetMsgCallBack* manager = CreateModuleMgr(&sink);
    ASSERT_NE(manager, nullptr);
    CSocketService service;
    ASSERT_TRUE(service.Create(GetModuleHandleW(nullptr), manager));
    ASSERT_EQ(manager->Init(&service, nullptr), 0);

    // At the family module's Initial the hall is docked, the game panel made, the window hidden
    // and the link not yet started; logic message 53 came first (once at start-up, and again as
    // the new window was hidden and lost the activation), 71 after the link.
    std::string log = FamilyLog();
    const std::string hide = "logic 53 len=0\n";
    for (size_t at = log.find(hide + hide); at != std::string::npos; at = log.find(hide + hide)) {
        log.erase(at, hide.size());
    }
    EXPECT_EQ(log,
              "create\n"
              "logic 53 len=0\n"
              "initial cmdline=1 hall=1 panel=1 hidden=1\n"
              "logic 71 len=1 first=0\n");
    EXPECT_EQ(GetFileAttributesA((folder + "\\CmdLine.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    auto link = hall.Accept(3000);
    EXPECT_TRUE(link) << "the link opens to the port of the command line";
    HWND main = manager->GetMainHwnd();
    ASSERT_TRUE(IsWindow(main));
    wchar_t cls[64] = {};
    GetClassNameW(main, cls, 64);
    EXPECT_STREQ(cls, L"kwtb_main_fram");
    wchar_t title[64] = {};
    GetWindowTextW(main, title, 64);
    EXPECT_STREQ(title, L"家族大厅");
    EXPECT_TRUE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST(MainStart, TheLibraryDestroysWhatItsFactoriesMade) {
    HMODULE dll = GetModuleHandleW(L"zqHuxMainLogic.dll");
    if (!dll) dll = LoadLibraryW(L"zqHuxMainLogic.dll");
    ASSERT_NE(dll, nullptr);
    auto createMain = reinterpret_cast<PFN_CreateMainMode>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateMainMode")));
    auto createHall = reinterpret_cast<PFN_CreateLogicMode>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateGameHallMode")));
    auto destroy = reinterpret_cast<PFN_DestroyLogicMode>(reinterpret_cast<void*>(GetProcAddress(dll, "DestroyLogicMode")));
    ASSERT_TRUE(createMain && createHall && destroy);
    IMainLogicMode* main = createMain(nullptr);
    ASSERT_NE(main, nullptr);
    ILogicMode* hall = createHall(nullptr, main);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(static_cast<ILogicMode*>(main)->Reserved(), 0);
    EXPECT_EQ(main->GetSocket(3), -1);
    destroy(hall);
    destroy(static_cast<ILogicMode*>(main));
    destroy(nullptr);
}
