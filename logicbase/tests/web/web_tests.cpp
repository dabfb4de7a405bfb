// The product texts, the switches of "wbConfig.ini" and the signed-in user, and the helpers the
// main module and the chat window call, read from real files in the folder of this executable.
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
#include "WebTestSupport.h"

using namespace webtest;

// The getters return a pointer to a buffer that stays the same for a key, and each call fills it
// again from the file. A caller that keeps the pointer therefore sees its text change at the next
// call and must copy what it wants to keep.
TEST(ProductTexts, ReadAgainOnEveryCallIntoOneBufferPerKey) {
    WriteFile("config\\HallSetting.ini", "[hallsetting]\r\nProductTitle=家族大厅\r\nProductName=游戏家族\r\n");
    const wchar_t* title = XClientCommon::GetProudectTitle();
    const wchar_t* name = XClientCommon::GetProudectName();
    EXPECT_STREQ(title, L"家族大厅");
    EXPECT_STREQ(name, L"游戏家族");
    EXPECT_NE(title, name);

    WriteFile("config\\HallSetting.ini", "[hallsetting]\r\nProductTitle=" + std::string(300, 'T') + "\r\n");
    EXPECT_EQ(XClientCommon::GetProudectTitle(), title) << "the same buffer, overwritten";
    // The old pointer is read here, not a new result. Of the 300 letters 259 fit, with the last of
    // the 260 bytes left for the terminator.
    EXPECT_EQ(std::wstring(title), std::wstring(259, L'T')) << "read into 260 bytes";
    EXPECT_STREQ(XClientCommon::GetProudectName(), L"") << "a missing key";

    // A double-byte character across the 259th byte is left out whole, never halved.
    WriteFile("config\\HallSetting.ini",
              "[hallsetting]\r\nProductName=" + std::string(258, 'N') + "家族\r\n");
    // After 258 letters one byte is free, and the next character needs two, so the text ends at
    // 258.
    EXPECT_EQ(std::wstring(XClientCommon::GetProudectName()), std::wstring(258, L'N'));
    WriteFile("config\\HallSetting.ini",
              "[hallsetting]\r\nProductName=" + std::string(257, 'N') + "家族\r\n");
    // With 257 letters the first character takes bytes 258 and 259 and fits exactly; the second
    // has no room.
    EXPECT_EQ(std::wstring(XClientCommon::GetProudectName()), std::wstring(257, L'N') + L"家");

    RemoveFile("config\\HallSetting.ini");
    EXPECT_STREQ(XClientCommon::GetProudectTitle(), L"") << "a missing file";
}

// GetAreaID goes back to the file until it reads an area that is not negative, then answers from
// memory. That memory outlasts the test, so the test needs to be the first in its process to read
// such an area.
TEST(AreaSwitches, MixedIsReadEachTimeAndTheAreaKeptOnceKnown) {
    WriteFile("wbConfig.ini", "[Area]\r\nMixed=1\r\nAreaID=-3\r\n");
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 1);
    EXPECT_EQ(XClientCommon::GetAreaID(), -3) << "a negative area is not kept";
    WriteFile("wbConfig.ini", "[Area]\r\nAreaID=31\r\n");
    // The new file has no Mixed key, which reads as 0, and this also shows that the earlier 1 was
    // not kept.
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 0);
    EXPECT_EQ(XClientCommon::GetAreaID(), 31);
    WriteFile("wbConfig.ini", "[Area]\r\nMixed=2\r\nAreaID=5\r\n");
    EXPECT_EQ(XClientCommon::IsMixedSrv(), 2);
    EXPECT_EQ(XClientCommon::GetAreaID(), 31) << "kept for the life of the process";
    RemoveFile("wbConfig.ini");
}

TEST(Switches, RegisteredUserSwitchAndWeakPasswordTips) {
    RemoveFile("wbConfig.ini");
    EXPECT_EQ(XClientCommon::IsWBRegUser(), 1) << "the default without the file";
    WriteFile("wbConfig.ini", "[WBID]\r\nID=0\r\n");
    EXPECT_EQ(XClientCommon::IsWBRegUser(), 0);
    WriteFile("wbConfig.ini", "[WBID]\r\nID=7\r\n");
    EXPECT_EQ(XClientCommon::IsWBRegUser(), 7) << "read on every call";
    RemoveFile("wbConfig.ini");

    struct Case { std::string tip; bool weak; };
    // The rows show two ways to be weak: a very short tip, such as none or five letters, and
    // digits alone up to eight. Nine digits pass, and so does a letter or a space among seven or
    // eight characters.
    const Case cases[] = {
        {"", true}, {"abcde", true}, {"123456", true}, {"12345678", true},
        {"123456789", false}, {"abcdefg", false}, {"1234567a", false}, {"12 4567", false},
        {std::string(60, '1'), false},
    };
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    for (const Case& c : cases) {
        // The field is cleared first because memcpy adds no terminator and a short tip would
        // otherwise keep the tail of a longer one before it.
        std::memset(user->szPassWordTip, 0, sizeof user->szPassWordTip);
        std::memcpy(user->szPassWordTip, c.tip.data(), c.tip.size());
        EXPECT_EQ(XClientCommon::IsShowPassWordTips(), c.weak) << c.tip;
    }
    // A tip that fills its field without a terminator is read within the field.
    std::memset(user->szPassWordTip, '7', sizeof user->szPassWordTip);
    // With no zero in the field, a reader that looked for a terminator would run into the members
    // behind it. Read to the field's end, the tip is a long run of digits and so not weak.
    EXPECT_FALSE(XClientCommon::IsShowPassWordTips());
    // The user record is shared by the whole process, so the tip is emptied for the tests that
    // follow.
    std::memset(user->szPassWordTip, 0, sizeof user->szPassWordTip);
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
    // Records which module and message were asked for, then answers through out, which must point
    // at a window handle.
    int SendLogicMsg(int id, LogicMsgHead* head, void*, int, void* out) override {
        ++asked;
        askedModule = id;
        askedId = head->nLogicMsgID;
        // The early return leaves out untouched, so the caller gets back whatever it had put there
        // before asking.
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
    // The handle is only compared, never used as a window, so its value need not belong to a real
    // one.
    manager.answer = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(&manager), manager.answer);
    EXPECT_EQ(manager.askedModule, 2);
    EXPECT_EQ(manager.askedId, 50);
    manager.hasLogin = false;
    // The manager still holds 0x1234 as its answer, so the null can only come from the caller's
    // own starting value.
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(&manager), nullptr) << "unanswered: preset 0";
    EXPECT_EQ(XCommonLogicFunc::GetLoginModeHwnd(nullptr), nullptr);
}

TEST(LogicHelpers, MessagePartEndsAtTheVipMarker) {
    struct Case { const wchar_t* text; const wchar_t* part; };
    // The first marker ends the part, even when a second one follows. Text without a complete
    // marker gives an empty result and not the whole text, so a caller can't take the result as
    // the message in that case.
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
