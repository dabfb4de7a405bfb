// The detail, settings and timed-send dialogs as real windows with the real store: what they
// send, what they show, and their tips.
#include <algorithm>
#include <cstring>

#include "GroupTestSupport.h"
#include "family/group/DlgGroupDetail.h"
#include "family/group/DlgGroupSetUp.h"
#include "family/group/DlgTimeSend.h"
#include "testing/support/ScreenShot.h"

using namespace DuiLib;
using namespace grouptest;

namespace {

// Each test seeds a FamilyDataStore, opens one dialog over it, finds controls by name through the
// dialog's paint manager, and clicks or fills them. Results are read back from three recorders:
// main.sent for packets, host.calls for what the chat window was told, and Rec() for tips. The
// store must be filled before a dialog is shown, because showing it is what loads the stored
// values into the controls. Dialogs are reused within a test, so hiding and showing again is
// covered as well as the first opening.
constexpr uint32_t kMe = 7001;
constexpr uint32_t kGroup = 31;

void Pump(DWORD ms = 0) { UITest::PumpMessages(ms); }

// Reads a text field of fixed width n. strnlen stops at the first zero or at n, so a field without
// a terminator stays in bounds, provided the body holds at + n bytes.
std::string FieldOf(const std::vector<uint8_t>& body, size_t at, size_t n) {
    const char* p = reinterpret_cast<const char*>(body.data() + at);
    return std::string(p, strnlen(p, n));
}
// Copies the bytes instead of casting the pointer, so the offset needs no alignment. Windows is
// little-endian: 59 1B 00 00 reads as 0x1B59, which is 7001.
uint32_t U32(const std::vector<uint8_t>& body, size_t at) {
    uint32_t v;
    std::memcpy(&v, body.data() + at, 4);
    return v;
}

// The picture is taken from the screen, not from the window, so the window is first raised above
// all others and repainted at once. The flags keep its place, size and the current activation.
void Screenshot(HWND hwnd, const wchar_t* name) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(200);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // Eight extra pixels on each side show the window's edge against what lies behind it.
    InflateRect(&rc, 8, 8);
    EXPECT_TRUE(zqtest::SaveScreenRect(rc, ScreenFile(name).c_str()));
}

// Dialogs are locals of the test bodies, so they are destroyed before the fixture's store, host
// and main module, whose pointers they were given.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSeams();
        SetMe(kMe);
        store = std::make_unique<FamilyDataStore>(ProgramDir() + L"GroupDialogs.ini", "", nullptr);
    }
    // The signed-in user masters family kGroup (or is a plain member of it).
    void Family(bool master, const std::string& notice = std::string(u8"今晚八点集合") + "\xF0\x9F\x98\x80", const std::string& sign = u8"一起玩") {
        // The flag swaps the roles of 7001 and 7002, so both variants store one family with two
        // members, both online and neither an applicant. The master has VIP 3, the other VIP 1.
        store->AddOrReplaceGroup(Group(kGroup, master ? kMe : 7002, u8"龙腾四海", notice, sign));
        store->AddOrReplaceMember(Member(kGroup, {master ? kMe : 7002, 1, 3, 0, ""}));
        store->AddOrReplaceMember(Member(kGroup, {master ? 7002 : kMe, 1, 1, 0, ""}));
    }
    FakeMain main;
    FakeHost host;
    std::unique_ptr<FamilyDataStore> store;
};

}  // namespace

// ------------------------------------------------------------------ settings

TEST_F(DialogTest, SettingsSendTheOriginalsOfUnchangedTextsAndCutChangedOnesAtACharacter) {
    Family(true);
    zqDlgGroupSetUp dlg(&main, store.get());
    dlg.SetHost(&host);
    dlg.ShowSetUp();
    Pump(100);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    // The edit holds the received text itself, a character outside code page 936 included.
    EXPECT_EQ(std::wstring(pm.FindControl(L"EditUI_GongGao")->GetText().GetData()), L"今晚八点集合\U0001F600");
    EXPECT_EQ(std::wstring(pm.FindControl(L"EditUI_QianMing")->GetText().GetData()), L"一起玩");

    ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
    // An assertion, since the next line indexes the vector.
    ASSERT_EQ(main.sent.size(), 1u);
    const Sent& unchanged = main.sent[0];
    EXPECT_EQ(unchanged.main, FAMILY_MAIN_ID);
    EXPECT_EQ(unchanged.sub, uint32_t(FAMILY_SUB_SET_NOTICE));
    // The size is 4 + 4 + 128 + 128: user, family, signature at 8, notice at 136. It is asserted
    // first because the field reads below reach up to byte 263.
    ASSERT_EQ(unchanged.body.size(), 264u);
    EXPECT_EQ(U32(unchanged.body, 0), kMe);
    EXPECT_EQ(U32(unchanged.body, 4), kGroup);
    EXPECT_EQ(FieldOf(unchanged.body, 8, 128), u8"一起玩");
    EXPECT_EQ(FieldOf(unchanged.body, 136, 128), std::string(u8"今晚八点集合") + "\xF0\x9F\x98\x80");
    EXPECT_FALSE(IsWindowVisible(dlg.GetHWND()));

    // A changed notice of 50 three-byte characters goes out cut to 42 of them (126 bytes).
    dlg.ShowSetUp();
    // 50 characters are 150 bytes. The 128-byte field leaves 127 for text beside the terminator;
    // 43 characters would need 129, so 42 fit.
    std::wstring typed(50, L'家');
    pm.FindControl(L"EditUI_GongGao")->SetText(typed.c_str());
    ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
    ASSERT_EQ(main.sent.size(), 2u);
    const std::vector<uint8_t>& changed = main.sent[1].body;
    std::string expected;
    for (int i = 0; i < 42; ++i) expected += u8"家";
    EXPECT_EQ(FieldOf(changed, 136, 128), expected);
    EXPECT_EQ(FieldOf(changed, 8, 128), u8"一起玩");
    // The text ends at 136 + 126 = 262, leaving two bytes of the 264, and both have to be zero.
    EXPECT_TRUE(std::all_of(changed.begin() + 136 + 126, changed.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DialogTest, SettingsOfAUserWhoMastersNoFamilyAreEmptyAndSendNothing) {
    Family(false);
    zqDlgGroupSetUp dlg(&main, store.get());
    dlg.SetHost(&host);
    dlg.ShowSetUp();
    Pump(50);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    EXPECT_TRUE(pm.FindControl(L"EditUI_GongGao")->GetText().IsEmpty());
    EXPECT_TRUE(pm.FindControl(L"EditUI_QianMing")->GetText().IsEmpty());
    // Both ways of sending are tried, the option and the OK button, and the one check at the end
    // covers the two.
    ASSERT_TRUE(UITest::Click(&pm, L"OptionUI_CheckAutoJoin"));
    ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
    EXPECT_TRUE(main.sent.empty());
}

TEST_F(DialogTest, TheAutoAcceptOptionTogglesOnceAndSendsTheNewState) {
    Family(true, u8"今晚八点集合，不见不散");
    zqDlgGroupSetUp dlg(&main, store.get());
    dlg.SetHost(&host);
    dlg.ShowSetUp();
    Pump(50);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    // GetInterface returns an untyped pointer, null when the control is not of the named class, so
    // the cast is valid only with the matching name.
    auto* option = static_cast<COptionUI*>(pm.FindControl(L"OptionUI_CheckAutoJoin")->GetInterface(L"Option"));
    ASSERT_TRUE(option);
    EXPECT_FALSE(option->IsSelected());   // no flag stored: off

    ASSERT_TRUE(UITest::Click(&pm, L"OptionUI_CheckAutoJoin"));
    // The option flips itself on a click; a handler that flipped it again would leave it off here.
    EXPECT_TRUE(option->IsSelected());
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_EQ(main.sent[0].sub, uint32_t(FAMILY_SUB_SET_AUTO_AGREE));
    // Nine bytes: family 31, user 0x1B59 = 7001, then the new state. The family comes first here,
    // whereas the settings packet starts with the user.
    EXPECT_EQ(main.sent[0].body, (std::vector<uint8_t>{31, 0, 0, 0, 0x59, 0x1B, 0, 0, 1}));

    ASSERT_TRUE(UITest::Click(&pm, L"OptionUI_CheckAutoJoin"));
    EXPECT_FALSE(option->IsSelected());
    ASSERT_EQ(main.sent.size(), 2u);
    EXPECT_EQ(main.sent[1].body.back(), 0);

    // The server's flag is what the option shows when the dialog opens again.
    store->SetAutoAgree(kGroup, 1);
    // The second click left the option off, so finding it on after reopening proves that the state
    // was read from the store.
    dlg.ShowSetUp();
    EXPECT_TRUE(option->IsSelected());
    Screenshot(dlg.GetHWND(), L"family_group_setup.png");
}

// ------------------------------------------------------------------ timed send

TEST_F(DialogTest, TimedSendChecksLengthThenTextThenSelection) {
    Family(true);
    zqDlgTimeSend dlg(store.get());
    dlg.SetHost(&host);
    dlg.ShowTimeSend();
    Pump(50);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    auto* text = static_cast<CRichEditUI*>(pm.FindControl(L"EditUI_TimeMsg")->GetInterface(L"RichEdit"));
    auto* combo = static_cast<CComboUI*>(pm.FindControl(L"ComboUI_Times")->GetInterface(L"Combo"));
    ASSERT_TRUE(text && combo);
    // One attempt to save: the text's length, the combo index with -1 for no selection, and the
    // expected tip.
    struct Case {
        size_t chars;
        int selection;
        const wchar_t* tip;   // null: accepted
    };
    // Inputs with two faults fix the order of the checks: 201 characters without a selection gives
    // the length tip, and an empty text without a selection gives the text tip. 200 is the longest
    // text accepted.
    const Case cases[] = {
        {201, 3, L"内容长度不能超过200"},
        {201, -1, L"内容长度不能超过200"},
        {0, -1, L"请输入定时发送的内容"},
        {0, 3, L"请输入定时发送的内容"},
        {5, -1, L"设置失败，请选择发送时间"},
        {200, 3, nullptr},
    };
    for (const Case& c : cases) {
        // The recorders are emptied for each case, so the counts below belong to this attempt
        // alone.
        Rec().tips.clear();
        host.calls.clear();
        dlg.ShowTimeSend();
        // The edit refuses typing past its limit; a longer text can still be put in.
        text->SetLimitText(1000);
        text->SetText(std::wstring(c.chars, L'定').c_str());
        // With the limit back at 200 the longer text stays in the edit, so the dialog's own length
        // check is what has to catch it.
        text->SetLimitText(200);
        // This comes after ShowTimeSend, which sets a selection of its own from the stored
        // interval.
        combo->SelectItem(c.selection);
        ASSERT_TRUE(UITest::Click(&pm, L"ButtonUI_SetOk"));
        if (c.tip) {
            ASSERT_EQ(Rec().tips.size(), 1u) << c.chars << "," << c.selection;
            EXPECT_EQ(Rec().tips[0], c.tip);
            EXPECT_EQ(Rec().tipParents[0], dlg.GetHWND());
            EXPECT_TRUE(IsWindowVisible(dlg.GetHWND()));
            EXPECT_TRUE(host.calls.empty());
        } else {
            EXPECT_TRUE(Rec().tips.empty());
            // An accepted text reaches both the host and the store. Index 3 of the combo is the 60
            // stored as the interval.
            EXPECT_EQ(host.calls, std::vector<std::string>{"timed:1"});
            EXPECT_TRUE(store->IsTimedSendOn());
            EXPECT_EQ(store->GetTimedSendInterval(), 60);
            EXPECT_EQ(store->GetTimedSendText(), std::wstring(200, L'定'));
            EXPECT_FALSE(IsWindowVisible(dlg.GetHWND()));
        }
    }
}

TEST_F(DialogTest, TimedSendPreselectsTheStoredIntervalOrTheFirst) {
    zqDlgTimeSend dlg(store.get());
    dlg.SetHost(&host);
    // Pairs of stored interval and expected index. 600 is entry 6 and 7200 the last, entry 10; 601
    // matches no entry and falls back to 0.
    const std::pair<int, int> cases[] = {{0, 0}, {600, 6}, {7200, 10}, {601, 0}, {10, 0}};
    for (auto [stored, index] : cases) {
        store->SetTimedSendInterval(stored);
        dlg.ShowTimeSend();
        auto* combo = static_cast<CComboUI*>(dlg.GetPaintManager().FindControl(L"ComboUI_Times")->GetInterface(L"Combo"));
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->GetCount(), 11);
        EXPECT_EQ(combo->GetCurSel(), index) << stored;
        // The combo's texts are the table's numbers, so the entries and kTimedSendIntervals have
        // to keep the same order.
        EXPECT_EQ(std::wstring(combo->GetText().GetData()), std::to_wstring(kTimedSendIntervals[index]));
    }
    auto* text = dlg.GetPaintManager().FindControl(L"EditUI_TimeMsg");
    text->SetText(L"八点整开始活动，记得来！");
    store->SetTimedSendInterval(600);
    dlg.ShowTimeSend();
    Pump(100);
    Screenshot(dlg.GetHWND(), L"family_group_timesend.png");
}

// ------------------------------------------------------------------ detail

TEST_F(DialogTest, DetailShowsTheOwnFamilysLiveCountAndAnotherFamilysListCount) {
    Family(true, u8"今晚八点集合，不见不散");
    store->AddOrReplaceMember(Member(kGroup, {7003, 1, 0, 1, ""}));   // an applicant: no member yet
    FamilyGroupRecord other = Group(32, 8001, u8"<c #ff0000>红{i x.png}</c>", u8"别家公告");
    // No member of family 32 is stored, so the 25 expected later can come from this record alone.
    other.uMemberCount = 25;
    store->AddOrReplaceGroup(other);

    zqDlgGroupDetail dlg(&main, store.get());
    dlg.ShowDetail(999, 500, 300);   // unknown: no window
    EXPECT_EQ(dlg.GetHWND(), nullptr);
    dlg.ShowDetail(kGroup, 700, 300);
    ASSERT_TRUE(dlg.GetHWND());
    Pump(100);
    CPaintManagerUI& pm = dlg.GetPaintManager();
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_Name")->GetText().GetData()), L"龙腾四海");
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_MasterName")->GetText().GetData()), L"族长");
    // Three people are stored for the family, but the applicant 7003 is left out.
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_UserCount")->GetText().GetData()), L"2");
    RECT rc;
    GetWindowRect(dlg.GetHWND(), &rc);
    // The point passed in is not the window's corner: for (700, 300) the window starts at (425,
    // 285).
    EXPECT_EQ(rc.left, 700 - 260 - 15);
    EXPECT_EQ(rc.top, 300 - 15);
    EXPECT_TRUE(GetWindowLongW(dlg.GetHWND(), GWL_STYLE) & WS_POPUP);
    Screenshot(dlg.GetHWND(), L"family_group_detail.png");

    // The store tells the dialog (0x80C) when the member list changes.
    store->AddOrReplaceMember(Member(kGroup, {7004, 1, 0, 0, ""}));
    // ShowDetail is not called again before the check, so the new count has to come from the
    // change message handled here.
    Pump(100);
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_UserCount")->GetText().GetData()), L"3");

    // Another family: the list's count, and a name with markup shown as it came.
    dlg.ShowDetail(32, 700, 300);
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_UserCount")->GetText().GetData()), L"25");
    EXPECT_EQ(std::wstring(pm.FindControl(L"LabelUI_Name")->GetText().GetData()), L"<c #ff0000>红{i x.png}</c>");
    dlg.HideDetail();
    EXPECT_FALSE(IsWindowVisible(dlg.GetHWND()));
}
