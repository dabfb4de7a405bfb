// Tips, message boxes and bubbles through the front ends modules use, under a real display.
#include "WindowTestSupport.h"

#include <functional>
#include <vector>

#include "logicbase/TipManager.h"
#include "logicbase/XCommonLogicFunc.h"

using namespace DuiLib;

namespace {

struct Results {
    std::vector<int> got;
    std::vector<bool> visibleDuringCall;
    HWND box = nullptr;
    void OnResult(int result) {
        got.push_back(result);
        visibleDuringCall.push_back(box && IsWindowVisible(box));
    }
};

class Tips : public ::testing::Test {
protected:
    void SetUp() override {
        XCommonLogicFunc::SetSkinObserver_Logic(&TestMain().m_observer);
        WindowImplBase::SetCenterRect(RECT{0, 0, 0, 0});
    }
    static TipManager* tips() { return TipManager::Inst(); }
    static CPaintManagerUI* Paint(WindowImplBase* w) { return w ? &w->GetPaintManager() : nullptr; }
    static std::wstring TextOf(WindowImplBase* w, const wchar_t* name) {
        CControlUI* c = w ? w->GetPaintManager().FindControl(name) : nullptr;
        return c ? std::wstring(c->GetText().GetData()) : std::wstring(L"<none>");
    }
    static bool Visible(WindowImplBase* w, const wchar_t* name) {
        CControlUI* c = w ? w->GetPaintManager().FindControl(name) : nullptr;
        return c && c->IsVisible();
    }
    // A click as the user makes it, on the laid-out window.
    static bool Click(WindowImplBase* w, const wchar_t* name) {
        if (!w) return false;
        w->GetPaintManager().UpdateLayout();
        return UITest::Click(&w->GetPaintManager(), name);
    }
    static void Save(WindowImplBase* w, const wchar_t* file) {
        EXPECT_TRUE(SaveWindowShot(w->GetHWND(), file)) << file;
    }
};

TEST_F(Tips, MessageBoxButtonsGiveTheirResultsAfterTheBoxIsHidden) {
    OwnerWindow parent(300, 200, 500, 400);
    struct Case { int kind; const wchar_t* button; int result; int row; };
    const Case cases[] = {
        {1, L"btn_1_ok", 0, 0},
        {2, L"btn_2_ok", 0, 1},
        {2, L"btn_2_cancle", 1, 1},
        {3, L"btn_3_ok", 0, 2},
        {3, L"btn_3_cancle", 1, 2},
        {3, L"btn_3_retry", 2, 2},
        {3, L"btn_close", 1, 2},
        {7, L"btn_close", 1, 2},  // an unknown kind keeps the row shown before
    };
    for (const Case& c : cases) {
        Results r;
        HWND box = XCommonLogicFunc::ShowMessageDialog(L"确定要退出当前家族吗？", parent, c.kind,
                                                       fastdelegate::MakeDelegate(&r, &Results::OnResult), 0, 0);
        ASSERT_NE(box, nullptr);
        r.box = box;
        zqDlgMsgNormal* dlg = tips()->FindMessageBox(parent);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->GetHWND(), box);
        EXPECT_TRUE(IsWindowVisible(box));
        auto* rows = static_cast<CTabLayoutUI*>(Paint(dlg)->FindControl(L"tab_btn_layout"));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->GetCurSel(), c.row) << c.kind;
        ASSERT_TRUE(Click(dlg, c.button)) << c.button;
        Pump();
        EXPECT_EQ(r.got, std::vector<int>{c.result}) << c.button;
        EXPECT_EQ(r.visibleDuringCall, std::vector<bool>{false}) << c.button;
        EXPECT_FALSE(IsWindowVisible(box));
    }
}

TEST_F(Tips, OneBoxPerParentAndTheLatestCallbackWins) {
    OwnerWindow parent(300, 200, 500, 400);
    Results first, second;
    HWND a = XCommonLogicFunc::ShowMessageDialog(L"第一条", parent, 2,
                                                 fastdelegate::MakeDelegate(&first, &Results::OnResult), 0, 0);
    HWND b = XCommonLogicFunc::ShowMessageBottomTipDialog(
        L"第二条", parent, 2, fastdelegate::MakeDelegate(&second, &Results::OnResult), 0, 0, L"底部说明");
    EXPECT_EQ(a, b);
    zqDlgMsgNormal* dlg = tips()->FindMessageBox(parent);
    EXPECT_EQ(TextOf(dlg, L"edit_tip_info"), L"第二条");
    EXPECT_EQ(TextOf(dlg, L"zq.dlg.bottomTipTxt"), L"底部说明");
    EXPECT_TRUE(Visible(dlg, L"zq.dlg.bottomTipTxt"));
    ASSERT_TRUE(Click(dlg, L"btn_2_cancle"));
    EXPECT_TRUE(first.got.empty());
    EXPECT_EQ(second.got, std::vector<int>{1});

    // Without a bottom text the note goes away; Escape hides the box without a callback.
    Results third;
    XCommonLogicFunc::ShowMessageDialog(L"第三条", parent, 1, fastdelegate::MakeDelegate(&third, &Results::OnResult),
                                        0, 0);
    EXPECT_FALSE(Visible(dlg, L"zq.dlg.bottomTipTxt"));
    SendMessageW(dlg->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindowVisible(dlg->GetHWND()));
    EXPECT_TRUE(third.got.empty());

    XCommonLogicFunc::ShowMessageDialog(L"第四条", parent, 1, fastdelegate::FastDelegate1<int>(), 0, 0);
    XCommonLogicFunc::HideMessageDialog();
    EXPECT_FALSE(IsWindowVisible(dlg->GetHWND()));
}

// A callback that shows the same box again while it runs replaces the stored delegate.
struct Reopener {
    HWND parent = nullptr;
    std::vector<int> got;
    void OnResult(int result) {
        got.push_back(result);
        if (got.size() == 1)
            XCommonLogicFunc::ShowMessageDialog(L"再次确认", parent, 2,
                                                fastdelegate::MakeDelegate(this, &Reopener::OnResult), 0, 0);
    }
};

TEST_F(Tips, ACallbackMayShowTheSameBoxAgain) {
    OwnerWindow parent(300, 200, 500, 400);
    Reopener r;
    r.parent = parent;
    XCommonLogicFunc::ShowMessageDialog(L"确认", parent, 1, fastdelegate::MakeDelegate(&r, &Reopener::OnResult), 0, 0);
    zqDlgMsgNormal* dlg = tips()->FindMessageBox(parent);
    ASSERT_TRUE(Click(dlg, L"btn_1_ok"));
    EXPECT_EQ(r.got, std::vector<int>{0});
    EXPECT_TRUE(IsWindowVisible(dlg->GetHWND()));
    EXPECT_EQ(TextOf(dlg, L"edit_tip_info"), L"再次确认");
    ASSERT_TRUE(Click(dlg, L"btn_2_cancle"));
    EXPECT_EQ(r.got, (std::vector<int>{0, 1}));
}

TEST_F(Tips, InvitationTextShowsTheJoinButtonWhichPostsToTheParent) {
    OwnerWindow parent(300, 200, 500, 400);
    Results r;
    XCommonLogicFunc::ShowMessageDialog(L"CY01【天下第一】家族邀请你加入", parent, 2,
                                        fastdelegate::MakeDelegate(&r, &Results::OnResult), 0, 0);
    zqDlgMsgNormal* dlg = tips()->FindMessageBox(parent);
    EXPECT_EQ(TextOf(dlg, L"edit_tip_info"), L"【天下第一】家族邀请你加入");
    EXPECT_TRUE(Visible(dlg, L"btn_join"));
    Save(dlg, L"core_message_box.png");

    MSG msg;
    while (PeekMessageW(&msg, parent, 0x80D, 0x80D, PM_REMOVE)) {}
    ASSERT_TRUE(Click(dlg, L"btn_join"));
    EXPECT_FALSE(IsWindowVisible(dlg->GetHWND()));
    EXPECT_TRUE(r.got.empty());
    ASSERT_TRUE(PeekMessageW(&msg, parent, 0x80D, 0x80D, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);

    // Short marker texts and ordinary texts.
    struct Case { const wchar_t* text; const wchar_t* shown; bool join; };
    const Case cases[] = {
        {L"CY", L"", true}, {L"CYa", L"", true}, {L"CYab", L"", true}, {L"cY12x", L"cY12x", false},
        {L"普通提示", L"普通提示", false},
    };
    for (const Case& c : cases) {
        XCommonLogicFunc::ShowMessageDialog(c.text, parent, 1, fastdelegate::FastDelegate1<int>(), 0, 0);
        EXPECT_EQ(TextOf(dlg, L"edit_tip_info"), c.shown);
        EXPECT_EQ(Visible(dlg, L"btn_join"), c.join);
    }
    std::wstring longText(400, L'长');
    XCommonLogicFunc::ShowMessageDialog(longText.c_str(), parent, 1, fastdelegate::FastDelegate1<int>(), 0, 0);
    EXPECT_EQ(TextOf(dlg, L"edit_tip_info").size(), 259u);
}

TEST_F(Tips, TipHidesOnItsTimer) {
    OwnerWindow parent(300, 200, 500, 400);
    HWND tip = XCommonLogicFunc::ShowNormalTip(L"发送成功", parent, 60000, 0, 20);
    ASSERT_NE(tip, nullptr);
    zqDlgMsgTip* dlg = tips()->FindTip(parent);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(TextOf(dlg, L"lab_tip_info"), L"发送成功");
    EXPECT_TRUE(IsWindowVisible(tip));
    Save(dlg, L"core_tip.png");
    SendMessageW(tip, WM_TIMER, TIP_TIMER_ID, 0);
    EXPECT_FALSE(IsWindowVisible(tip));

    // The real timer does the same after the display time.
    EXPECT_EQ(XCommonLogicFunc::ShowParentCenterNormalTip(L"已复制", parent, 50, 0, 0), tip);
    EXPECT_TRUE(IsWindowVisible(tip));
    for (int i = 0; i < 40 && IsWindowVisible(tip); ++i) Pump(25);
    EXPECT_FALSE(IsWindowVisible(tip));

    // Without a timer the tip stays until it is hidden.
    EXPECT_EQ(XCommonLogicFunc::ShowNormalTip(L"正在连接…", parent, true), tip);
    Pump(120);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(XCommonLogicFunc::ShowNormalTip(L"", parent, false), tip);
    EXPECT_FALSE(IsWindowVisible(tip));

    OwnerWindow other(300, 200, 500, 400);
    EXPECT_EQ(XCommonLogicFunc::ShowNormalTip(L"x", other, false), nullptr);
    EXPECT_EQ(tips()->FindTip(other), nullptr);
}

TEST_F(Tips, BubblesInFourDirections) {
    OwnerWindow parent(300, 200, 500, 400);
    XCommonLogicFunc::ShowBubbleTip(L"", parent, 0, 400, 300);
    EXPECT_EQ(tips()->FindBubble(parent, 0), nullptr);

    const wchar_t* names[] = {L"down", L"left", L"right", L"up"};
    for (int direction = 0; direction < 4; ++direction) {
        XCommonLogicFunc::ShowBubbleTip(L"家族名称最多七个字", parent, direction, 400 + direction * 10, 300);
        zqTipBubble* bubble = tips()->FindBubble(parent, direction);
        ASSERT_NE(bubble, nullptr) << direction;
        EXPECT_TRUE(IsWindowVisible(bubble->GetHWND())) << direction;
        EXPECT_EQ(TextOf(bubble, L"lab_tip_info"), L"家族名称最多七个字") << direction;
        const RECT rc = WindowRect(bubble->GetHWND());
        EXPECT_EQ(rc.left, 400 + direction * 10) << direction;
        EXPECT_EQ(rc.top, 300) << direction;
        Save(bubble, (std::wstring(L"core_bubble_") + names[direction] + L".png").c_str());
    }
    XCommonLogicFunc::HideBubbelTip(parent, 3);
    EXPECT_FALSE(IsWindowVisible(tips()->FindBubble(parent, 3)->GetHWND()));

    // A direction outside 0..3 has no skin: nothing breaks.
    XCommonLogicFunc::ShowBubbleTip(L"无方向", parent, 9, 400, 300);

    const HWND down = tips()->FindBubble(parent, 0)->GetHWND();
    XCommonLogicFunc::DelBubbleTip(parent);
    for (int direction : {0, 1, 2, 3, 9}) EXPECT_EQ(tips()->FindBubble(parent, direction), nullptr);
    EXPECT_FALSE(IsWindow(down));
}

TEST_F(Tips, NothingIsShownForAMinimisedParent) {
    OwnerWindow parent(300, 200, 500, 400);
    ShowWindow(parent, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(parent));
    EXPECT_EQ(XCommonLogicFunc::ShowMessageDialog(L"x", parent, 1, fastdelegate::FastDelegate1<int>(), 0, 0), nullptr);
    EXPECT_EQ(XCommonLogicFunc::ShowMessageBottomTipDialog(L"x", parent, 1, fastdelegate::FastDelegate1<int>(), 0,
                                                           0, L"y"),
              nullptr);
    EXPECT_EQ(XCommonLogicFunc::ShowNormalTip(L"x", parent, 100, 0, 0), nullptr);
    EXPECT_EQ(XCommonLogicFunc::ShowParentCenterNormalTip(L"x", parent, 100, 0, 0), nullptr);
    EXPECT_EQ(XCommonLogicFunc::ShowNormalTip(L"x", parent, true), nullptr);
    XCommonLogicFunc::ShowBubbleTip(L"x", parent, 0, 10, 10);
    EXPECT_EQ(tips()->FindMessageBox(parent), nullptr);
    EXPECT_EQ(tips()->FindTip(parent), nullptr);
    EXPECT_EQ(tips()->FindBubble(parent, 0), nullptr);
}

}  // namespace

namespace {

// A parent window that runs a hook on every message it gets, so a test can call back into the
// tip manager from inside an operation of the manager (activation coming back to the parent
// while its bubble goes, for one).
struct HookedParent {
    static std::function<void(HWND, UINT, WPARAM)>& Hook() {
        static std::function<void(HWND, UINT, WPARAM)> hook;
        return hook;
    }
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (Hook()) Hook()(hWnd, msg, wParam);
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    HookedParent() {
        static bool registered = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"core_test_hooked_parent";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        hWnd = CreateWindowExW(0, L"core_test_hooked_parent", L"parent", WS_POPUP | WS_VISIBLE, 300, 200, 500,
                               400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~HookedParent() {
        Hook() = nullptr;
        if (IsWindow(hWnd)) DestroyWindow(hWnd);
    }
    HWND hWnd = nullptr;
};

}  // namespace

// Destroying an active bubble gives the activation back to its parent, whose handlers may
// call the manager again: delete the bubbles once more, or show a new one.
TEST_F(Tips, DelBubbleTipSurvivesCallsFromTheParentWhileItsBubblesClose) {
    struct Case { const char* name; bool showAgain; };
    for (const Case c : {Case{"delete again", false}, Case{"show again", true}}) {
        HookedParent parent;
        XCommonLogicFunc::ShowBubbleTip(L"家族名称最多七个字", parent.hWnd, 0, 400, 300);
        XCommonLogicFunc::ShowBubbleTip(L"家族名称最多七个字", parent.hWnd, 3, 400, 360);
        const HWND down = tips()->FindBubble(parent.hWnd, 0)->GetHWND();
        const HWND up = tips()->FindBubble(parent.hWnd, 3)->GetHWND();
        // The first bubble of the parent is the active one, so the parent's handlers run while
        // the other bubble is still kept.
        SetActiveWindow(down);
        ASSERT_EQ(GetActiveWindow(), down) << c.name;

        int calls = 0;
        HookedParent::Hook() = [&](HWND hWnd, UINT msg, WPARAM wParam) {
            if (msg != WM_ACTIVATE || LOWORD(wParam) == WA_INACTIVE || calls > 0) return;
            ++calls;
            if (c.showAgain) XCommonLogicFunc::ShowBubbleTip(L"请输入家族名称", hWnd, 1, 420, 320);
            else XCommonLogicFunc::DelBubbleTip(hWnd);
        };
        XCommonLogicFunc::DelBubbleTip(parent.hWnd);
        HookedParent::Hook() = nullptr;
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_FALSE(IsWindow(down)) << c.name;
        EXPECT_FALSE(IsWindow(up)) << c.name;
        EXPECT_EQ(tips()->FindBubble(parent.hWnd, 0), nullptr) << c.name;
        EXPECT_EQ(tips()->FindBubble(parent.hWnd, 3), nullptr) << c.name;

        // A bubble shown meanwhile is a live one of its own, and the next delete takes it.
        zqTipBubble* left = tips()->FindBubble(parent.hWnd, 1);
        EXPECT_EQ(left != nullptr, c.showAgain) << c.name;
        if (left) {
            EXPECT_TRUE(IsWindowVisible(left->GetHWND())) << c.name;
            EXPECT_EQ(TextOf(left, L"lab_tip_info"), L"请输入家族名称") << c.name;
            Pump();
            const HWND leftWnd = left->GetHWND();
            XCommonLogicFunc::DelBubbleTip(parent.hWnd);
            EXPECT_FALSE(IsWindow(leftWnd)) << c.name;
        }
        Pump();
    }
}

// Hiding the active box gives the activation back to its parent, whose handler may ask a new
// question in the same box: the click answers the question it was made on, not the new one.
TEST_F(Tips, AClickAnswersItsOwnQuestionWhenTheParentAsksAnotherWhileTheBoxHides) {
    HookedParent parent;
    Results first, second;
    HWND box = XCommonLogicFunc::ShowMessageDialog(L"确定要解散家族吗？", parent.hWnd, 2,
                                                   fastdelegate::MakeDelegate(&first, &Results::OnResult), 0, 0);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(GetActiveWindow(), box);
    zqDlgMsgNormal* dlg = tips()->FindMessageBox(parent.hWnd);

    bool asked = false;
    HookedParent::Hook() = [&](HWND hWnd, UINT msg, WPARAM wParam) {
        if (msg != WM_ACTIVATE || LOWORD(wParam) == WA_INACTIVE || asked) return;
        asked = true;
        XCommonLogicFunc::ShowMessageDialog(L"是否转让族长？", hWnd, 2,
                                            fastdelegate::MakeDelegate(&second, &Results::OnResult), 0, 0);
    };
    ASSERT_TRUE(Click(dlg, L"btn_2_cancle"));
    HookedParent::Hook() = nullptr;
    ASSERT_TRUE(asked);
    EXPECT_EQ(first.got, std::vector<int>{1});
    EXPECT_TRUE(second.got.empty());

    // The new question is on screen and its own click answers it.
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(TextOf(dlg, L"edit_tip_info"), L"是否转让族长？");
    ASSERT_TRUE(Click(dlg, L"btn_2_ok"));
    EXPECT_EQ(first.got, std::vector<int>{1});
    EXPECT_EQ(second.got, std::vector<int>{0});
}

// Hiding every box hands the activation back to their parents; a question one of them asks
// in answer comes after the hiding and stays on screen.
TEST_F(Tips, HideMessageDialogHidesOnlyTheBoxesShownBeforeIt) {
    HookedParent a, b;
    // The manager keeps its boxes ordered by parent: the later one is asked in answer.
    const HWND first = a.hWnd < b.hWnd ? a.hWnd : b.hWnd;
    const HWND second = a.hWnd < b.hWnd ? b.hWnd : a.hWnd;
    Results r;
    HWND firstBox = XCommonLogicFunc::ShowMessageDialog(L"网络已断开", first, 1,
                                                        fastdelegate::FastDelegate1<int>(), 0, 0);
    ASSERT_EQ(GetActiveWindow(), firstBox);
    HWND secondBox = nullptr;
    HookedParent::Hook() = [&](HWND hWnd, UINT msg, WPARAM wParam) {
        if (hWnd != first || msg != WM_ACTIVATE || LOWORD(wParam) == WA_INACTIVE || secondBox) return;
        secondBox = XCommonLogicFunc::ShowMessageDialog(L"是否重新连接？", second, 2,
                                                        fastdelegate::MakeDelegate(&r, &Results::OnResult), 0, 0);
    };
    XCommonLogicFunc::HideMessageDialog();
    HookedParent::Hook() = nullptr;
    ASSERT_NE(secondBox, nullptr);
    EXPECT_FALSE(IsWindowVisible(firstBox));
    EXPECT_TRUE(IsWindowVisible(secondBox));
    XCommonLogicFunc::HideMessageDialog();
    EXPECT_FALSE(IsWindowVisible(secondBox));
    EXPECT_TRUE(r.got.empty());
}

// Showing a bubble activates it, so its parent loses the activation while the manager is still
// at work; a parent that deletes its bubbles then must not leave the manager with a freed one.
TEST_F(Tips, ShowBubbleTipSurvivesAParentThatDeletesItsBubblesWhenItLosesTheActivation) {
    for (const bool shownBefore : {false, true}) {
        HookedParent parent;
        if (shownBefore) {  // a hidden bubble of the parent is shown again
            XCommonLogicFunc::ShowBubbleTip(L"请输入家族名称", parent.hWnd, 0, 400, 300);
            XCommonLogicFunc::HideBubbelTip(parent.hWnd, 0);
        }
        SetActiveWindow(parent.hWnd);
        ASSERT_EQ(GetActiveWindow(), parent.hWnd);
        int calls = 0;
        HookedParent::Hook() = [&](HWND hWnd, UINT msg, WPARAM wParam) {
            if (msg != WM_ACTIVATE || LOWORD(wParam) != WA_INACTIVE || calls > 0) return;
            ++calls;
            XCommonLogicFunc::DelBubbleTip(hWnd);
        };
        XCommonLogicFunc::ShowBubbleTip(L"家族名称最多七个字", parent.hWnd, 0, 400, 300);
        HookedParent::Hook() = nullptr;
        EXPECT_EQ(calls, 1) << shownBefore;
        EXPECT_EQ(tips()->FindBubble(parent.hWnd, 0), nullptr) << shownBefore;
        Pump();

        // The manager goes on working for that parent.
        XCommonLogicFunc::ShowBubbleTip(L"家族名称最多七个字", parent.hWnd, 0, 400, 300);
        zqTipBubble* bubble = tips()->FindBubble(parent.hWnd, 0);
        ASSERT_NE(bubble, nullptr) << shownBefore;
        EXPECT_TRUE(IsWindowVisible(bubble->GetHWND())) << shownBefore;
        XCommonLogicFunc::DelBubbleTip(parent.hWnd);
        Pump();
    }
}
