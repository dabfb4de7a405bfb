// The product texts, the area switches and page opening, read from real files in the folder of
// this executable (the program folder here); the shell is replaced by a recorder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "UIlib.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "FakeWebBrowser.h"

namespace {

std::string Folder() { return XClientCommon::GetAppPath(); }

// Narrow literals of this file are code page 936, as the files on a player's machine are.
void WriteFile(const std::string& relative, const std::string& text) {
    CreateDirectoryA((Folder() + "\\config").c_str(), nullptr);
    std::ofstream out(Folder() + "\\" + relative, std::ios::binary | std::ios::trunc);
    out << text;
}

void RemoveFile(const std::string& relative) { DeleteFileA((Folder() + "\\" + relative).c_str()); }

std::vector<std::string> g_opened;
void RecordShell(const char* address) { g_opened.push_back(address); }

struct ShellRecorder {
    ShellRecorder() {
        g_opened.clear();
        XClientCommon::SetShellOpenHandler(RecordShell);
    }
    ~ShellRecorder() { XClientCommon::SetShellOpenHandler(nullptr); }
};

void SetPages(const char* home, const char* brand, const char* popup) {
    static CCenterHead::Message msg;
    std::memset(&msg, 0, sizeof msg);
    std::strncpy(msg.szHomePage, home, sizeof msg.szHomePage - 1);
    std::strncpy(msg.szKWTBHomePage, brand, sizeof msg.szKWTBHomePage - 1);
    std::strncpy(msg.szTanChuAddr, popup, sizeof msg.szTanChuAddr - 1);
    XConfigData::Inst()->SetCenterSrvMsg(&msg);
}

}  // namespace

TEST(ProductTexts, ReadAgainOnEveryCallIntoOneBufferPerKey) {
    WriteFile("config\\HallSetting.ini", "[hallsetting]\r\nProductTitle=家族大厅\r\nProductName=游戏家族\r\n");
    const wchar_t* title = XClientCommon::GetProudectTitle();
    const wchar_t* name = XClientCommon::GetProudectName();
    EXPECT_STREQ(title, L"家族大厅");
    EXPECT_STREQ(name, L"游戏家族");
    EXPECT_NE(title, name);

    WriteFile("config\\HallSetting.ini", "[hallsetting]\r\nProductTitle=" + std::string(300, 'T') + "\r\n");
    EXPECT_EQ(XClientCommon::GetProudectTitle(), title) << "the same buffer, overwritten";
    EXPECT_EQ(std::wstring(title), std::wstring(259, L'T')) << "read into 260 bytes";
    EXPECT_STREQ(XClientCommon::GetProudectName(), L"") << "a missing key";

    RemoveFile("config\\HallSetting.ini");
    EXPECT_STREQ(XClientCommon::GetProudectTitle(), L"") << "a missing file";
}

TEST(AreaSwitches, MixedIsReadEachTimeAndTheAreaKeptOnceKnown) {
    WriteFile("wbConfig.ini", "[Area]\r\nMixed=1\r\nAreaID=-3\r\n");
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 1);
    EXPECT_EQ(XClientCommon::GetAreaID(), -3) << "a negative area is not kept";
    WriteFile("wbConfig.ini", "[Area]\r\nAreaID=31\r\n");
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 0);
    EXPECT_EQ(XClientCommon::GetAreaID(), 31);
    WriteFile("wbConfig.ini", "[Area]\r\nMixed=2\r\nAreaID=5\r\n");
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 2);
    EXPECT_EQ(XClientCommon::GetAreaID(), 31) << "kept for the life of the process";
    RemoveFile("wbConfig.ini");
}

TEST(OpenWebUrl, AddressesAsBuiltAndOnlyWebPagesToTheShell) {
    WriteFile("config\\url.ini",
              "[url]\r\ndefaulturl=http://default.test\r\nmaintainmsg=notice/maintain.html\r\n"
              "whole=https://whole.test/x\r\nscript=javascript:alert('http')\r\n"
              "local=file:///c:/http.exe\r\n");
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    user->dwUserID = 42;
    std::strcpy(user->szWebLoginToken, "tok");
    ShellRecorder shell;

    struct Case {
        const char* home; const char* brand; const char* key; bool login; bool brandFlag;
        const char* opened;  // null: refused, nothing opened
    };
    const Case cases[] = {
        {"http://home.test", "", "maintainmsg", false, false, "http://home.test/notice/maintain.html"},
        {"", "", "maintainmsg", false, false, "http://default.test/notice/maintain.html"},
        {"", "", "whole", false, false, "https://whole.test/x"},
        {"http://home.test", "", "maintainmsg", true, false,
         "http://home.test/Client/WebLogin.ashx?userid=42&token=tok&url=http://home.test/notice/maintain.html"},
        {"http://home.test", "", "whole", true, false,
         "http://home.test/Client/WebLogin.ashx?userid=42&token=tok&url=https://whole.test/x"},
        {"http://home.test", "", "maintainmsg", true, true,
         "http://default.test/Client/WebLogin.ashx?userid=42&token=tok&url=http://default.test/notice/maintain.html"},
        {"http://home.test", "https://brand.test", "maintainmsg", false, true,
         "https://brand.test/notice/maintain.html"},
        // An empty brand page without the login flag has no fallback: "/notice/..." is no web page.
        {"http://home.test", "", "maintainmsg", false, true, nullptr},
        {"http://home.test", "", "script", false, false, nullptr},
        {"http://home.test", "", "local", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SetPages(c.home, c.brand, "");
        g_opened.clear();
        const bool used = XClientCommon::OpenWebUrl(nullptr, c.key, c.login, true, c.brandFlag);
        EXPECT_EQ(used, c.opened != nullptr) << c.key << " home=" << c.home;
        if (c.opened) {
            EXPECT_EQ(g_opened, std::vector<std::string>{c.opened}) << c.key;
        } else {
            EXPECT_TRUE(g_opened.empty()) << c.key;
        }
    }

    // Not external: only a browser control could show it; without one nothing is used.
    SetPages("http://home.test", "", "http://popup.test");
    g_opened.clear();
    EXPECT_FALSE(XClientCommon::OpenWebUrl(nullptr, "maintainmsg", false, false, false));
    EXPECT_TRUE(g_opened.empty());
    RemoveFile("config\\url.ini");
}

namespace {
const CLSID kFakeBrowserClass = {0x3c2b1a09, 0x5e4d, 0x4f6a, {0x8b, 0x7c, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
FakeWebBrowser g_browser;
HRESULT MakeFakeBrowser(REFCLSID clsid, IUnknown** out) {
    if (clsid != kFakeBrowserClass) return REGDB_E_CLASSNOTREG;
    g_browser.AddRef();
    *out = static_cast<IWebBrowser2*>(&g_browser);
    return S_OK;
}
}  // namespace

TEST(OpenWebUrl, WithoutTheShellTheControlsBrowserNavigatesSilently) {
    WriteFile("config\\url.ini", "[url]\r\nmaintainmsg=notice/maintain.html\r\n");
    ShellRecorder shell;
    SetPages("http://home.test", "", "http://popup.test");
    DuiLib::CActiveXUI::SetObjectFactory(MakeFakeBrowser);
    {
        DuiLib::CActiveXUI control;
        control.SetDelayCreate(false);
        ASSERT_TRUE(control.CreateControl(kFakeBrowserClass));
        const LONG held = g_browser.refs;
        EXPECT_TRUE(XClientCommon::OpenWebUrl(&control, "maintainmsg", false, false, false));
        EXPECT_EQ(g_browser.silent, VARIANT_TRUE);
        EXPECT_EQ(g_browser.navigated, L"http://popup.test/notice/maintain.html") << "the popup page is the base";
        EXPECT_EQ(g_browser.refs, held) << "the browser's interface is released";
        EXPECT_TRUE(g_opened.empty());
    }
    DuiLib::CActiveXUI::SetObjectFactory(nullptr);

    // A control holding no browser is not used.
    DuiLib::CActiveXUI empty;
    EXPECT_FALSE(XClientCommon::OpenWebUrl(&empty, "maintainmsg", false, false, false));
    RemoveFile("config\\url.ini");
}

TEST(OpenWebUrl, AnAddressLongerThanItsBufferIsNotOpenedCut) {
    // Base twice, a token of 127 characters and the page: more than the page buffer's 255 bytes.
    WriteFile("config\\url.ini", "[url]\r\nlong=" + std::string(100, 'p') + "\r\n");
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    std::memset(user->szWebLoginToken, 'k', 127);
    user->szWebLoginToken[127] = 0;
    ShellRecorder shell;
    SetPages(("https://" + std::string(41, 'h')).c_str(), "", "");
    EXPECT_FALSE(XClientCommon::OpenWebUrl(nullptr, "long", true, true, false));
    EXPECT_TRUE(g_opened.empty());
    std::strcpy(user->szWebLoginToken, "tok");
    RemoveFile("config\\url.ini");
}

namespace {

// A manager with only a login module that answers logic message 50 with a window.
struct LoginManager : ILogicModeMgr {
    HWND answer = nullptr;
    bool hasLogin = true;
    int asked = 0, askedModule = 0, askedId = 0;
    ILogicMode* GetLogic(int) override { return nullptr; }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int id, LogicMsgHead* head, void*, int, void* out) override {
        ++asked;
        askedModule = id;
        askedId = head->nLogicMsgID;
        if (!hasLogin) return 1;
        *static_cast<HWND*>(out) = answer;
        return 0;
    }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int, int, ILogicMode*) override { return 0; }
    IMainLogicMode* GetMainLogicMode() override { return nullptr; }
    void InitialAllMode() override {}
    void InitialMode(int) override {}
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }
};

}  // namespace

TEST(LogicHelpers, LoginWindowComesFromTheLoginModule) {
    LoginManager manager;
    manager.answer = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(&manager), manager.answer);
    EXPECT_EQ(manager.askedModule, 2);
    EXPECT_EQ(manager.askedId, 50);
    manager.hasLogin = false;
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(&manager), nullptr) << "unanswered: preset 0";
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(nullptr), nullptr);
}

TEST(LogicHelpers, MessagePartEndsAtTheVipMarker) {
    struct Case { const wchar_t* text; const wchar_t* part; };
    const Case cases[] = {
        {L"大家好#@$%#$@#L_03", L"大家好"},
        {L"a#@$%#$@b#@$%#$@c", L"a"},
        {L"#@$%#$@#L_05", L""},
        {L"no marker here", L""},
        {L"#@$%#$", L""},   // a marker cut short is none
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XCommonLogicFunc::GetMessageDataFromString(c.text), c.part);
    EXPECT_EQ(XCommonLogicFunc::GetMessageDataFromString(nullptr), L"");
}
