// The picture bar and its icon buttons.
#include <algorithm>

#include "UiTestSupport.h"
#include "common/WinHandles.h"
#include "family/ui/ButtonExUI.h"
#include "family/ui/PicBarDlg.h"

using namespace DuiLib;
using namespace FamilyUi;

namespace {

// The chat window's stand-in: an edit-like control whose notifications are recorded.
class EditHost : public CWindowWnd, public INotifyUI {
public:
    LPCTSTR GetWindowClassName() const override { return L"FamilyUiTestEditHost"; }
    void Notify(TNotifyUI& msg) override {
        notified.push_back(msg.sType ? msg.sType : L"");
        // The command is not in the message but in the sender's user data, so it is copied during
        // the call, before anything can change it. The sender and lParam are kept to check that
        // both name the edit.
        if (msg.sType && wcscmp(msg.sType, L"menu_msg") == 0) {
            menuSender = msg.pSender;
            menuLParam = msg.lParam;
            menuCommand = msg.pSender ? msg.pSender->GetUserData().GetData() : L"";
        }
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            pm.Init(m_hWnd);
            CDialogBuilder b;
            pm.AttachDialog(b.Create(L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><RichEdit name=\"RichEditUI_RecvMsg\"/>"
                                     L"</VerticalLayout>", (UINT)0, nullptr, &pm));
            pm.AddNotifier(this);
            return 0;
        }
        LRESULT lRes = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    CPaintManagerUI pm;
    std::vector<std::wstring> notified;
    CControlUI* menuSender = nullptr;
    LPARAM menuLParam = 0;
    std::wstring menuCommand;
};

struct PicBar : ::testing::Test {
    EditHost host;
    CPicBarDlg bar;
    void SetUp() override {
        ASSERT_NE(host.Create(nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 80, 80, 400, 300), (HWND) nullptr);
        // The bar is a popup owned by the host and lies over it: 150 to 286 across and 200 to 230
        // down, in screen coordinates.
        ASSERT_NE(bar.Create(host, L"", WS_POPUP, WS_EX_TOOLWINDOW, 150, 200, 136, 30), (HWND) nullptr);
        // Shown without taking the focus, so the host's window stays the active one.
        bar.ShowWindow(true, false);
        uitest::Pump(80);
    }
    void TearDown() override {
        uitest::MoveMouse(POINT{1, 1});
        // Windows destroys owned windows along with their owner, so the bar is taken down first,
        // while its handle is still valid.
        DestroyWindow(bar);
        DestroyWindow(host);
        uitest::Pump(30);
    }
    // The name must exist in the bar's skin, because the result of the lookup is used unchecked.
    // The position is relative to the bar and is turned into a screen point for real mouse input.
    POINT ButtonCenter(const wchar_t* name) {
        return uitest::ScreenCenter(bar, bar.GetPaintManager().FindControl(name)->GetPos());
    }
};

}  // namespace

TEST_F(PicBar, SaveAsHandsTheCommandToTheEdit) {
    CControlUI* edit = host.pm.FindControl(L"RichEditUI_RecvMsg");
    ASSERT_NE(edit, nullptr);
    for (const wchar_t* name : {L"btnAddFace", L"btnSaveAs", L"btnEditFace", L"btnSearchFace", L"btnShareFace"}) {
        CControlUI* c = bar.GetPaintManager().FindControl(name);
        ASSERT_NE(c, nullptr) << name;
        // Asking for the "ButtonEx" interface shows that the bar's own builder made these
        // controls; a plain button would answer null.
        EXPECT_NE(c->GetInterface(L"ButtonEx"), nullptr) << name;
    }
    uitest::MoveMouse(ButtonCenter(L"btnSaveAs"));
    EXPECT_TRUE(uitest::SaveRendered(bar.GetPaintManager(), L"family_picture_bar.png"));

    // Without a target edit, and from the other buttons: nothing reaches the chat window.
    uitest::ClickAt(ButtonCenter(L"btnSaveAs"));
    // Save As hides the bar even when there is no edit to hand the command to.
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_TRUE(host.menuCommand.empty());
    bar.SetTargetEdit(edit);
    // The click before hid the bar, so it has to be shown again or the next clicks would land on
    // whatever lies beneath it.
    bar.ShowWindow(true, false);
    uitest::Pump(30);
    for (const wchar_t* name : {L"btnAddFace", L"btnEditFace", L"btnSearchFace", L"btnShareFace"})
        uitest::ClickAt(ButtonCenter(name));
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_TRUE(host.menuCommand.empty());

    uitest::ClickAt(ButtonCenter(L"btnSaveAs"));
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(host.menuCommand, L"Menu_SaveAs");
    EXPECT_EQ(host.menuSender, edit);
    // The edit is passed twice, as the sender and in lParam.
    EXPECT_EQ(host.menuLParam, reinterpret_cast<LPARAM>(edit));
}

namespace {
struct ButtonExBuilder : IDialogBuilderCallback {
    // Makes the button class for its tag, whatever the letter case, and gives null for other tags,
    // which this callback does not provide.
    CControlUI* CreateControl(LPCTSTR cls) override {
        return _wcsicmp(cls, L"ButtonEx") == 0 ? new CButtonExUI : nullptr;
    }
};

// The left edge of the icon: the first column, from the left, with a dark pixel on row y.
int IconLeft(HBITMAP bmp, int y) {
    for (int x = 0; x < 40; ++x) {
        // Red is in bits 16 to 23 and blue in the lowest byte. White has full red and fails the
        // first test, so the scan runs on past the background until it meets a pixel low in red
        // and high in blue.
        const DWORD c = UITest::PixelAt(bmp, x, y);
        if (((c >> 16) & 0xFF) < 0x80 && (c & 0xFF) > 0x80) return x;  // the blue of the save icon
    }
    // No column matched, so a picture that was not drawn fails the caller's check for at least 4.
    return -1;
}
}  // namespace

TEST(ButtonEx, TheIconMovesByAPixelWhilePushedAndABrokenOneIsDropped) {
    CPaintManagerUI pm;
    ButtonExBuilder cb;
    CDialogBuilder b;
    CControlUI* root = b.Create(L"<HorizontalLayout bkcolor=\"#FFFFFFFF\">"
                                L"<ButtonEx name=\"b1\" width=\"24\" height=\"24\" "
                                L"iconimage=\"file='FamilyGroup\\PicBar\\icon_saveas.png' dest='4,4,20,20'\"/>"
                                L"<ButtonEx name=\"b2\" width=\"24\" height=\"24\" iconimage=\"FamilyGroup\\none.png\"/>"
                                L"</HorizontalLayout>",
                                (UINT)0, &cb, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    auto* b1 = static_cast<CButtonExUI*>(pm.FindControl(L"b1"));
    auto* b2 = static_cast<CButtonExUI*>(pm.FindControl(L"b2"));
    ASSERT_TRUE(b1 && b2);
    EXPECT_STREQ(b1->GetClass(), L"ButtonExUI");

    // Drawing is what tries to load the icons, so b2 can be checked for the dropped one only after
    // this call. The bitmap is 48 wide, enough for both buttons of 24.
    zq::UniqueBitmap normal(UITest::Render(&pm, 48, 24));
    const int left = IconLeft(normal.get(), 12);
    // The icon is drawn from x 4 to 20 within the button, so no blue may appear before column 4.
    ASSERT_GE(left, 4);
    EXPECT_TRUE(b2->GetIconImage()[0] == 0);  // could not be drawn: dropped
    EXPECT_NE(b1->GetIconImage()[0], 0);

    // The press goes straight to the control, as there is no window here to receive mouse input.
    TEventUI down;
    down.Type = UIEVENT_BUTTONDOWN;
    down.pSender = b1;
    down.ptMouse = POINT{12, 12};
    b1->Event(down);
    ASSERT_TRUE(b1->GetButtonState() & UISTATE_PUSHED);
    zq::UniqueBitmap pushed(UITest::Render(&pm, 48, 24));
    // The pushed picture is read at row 13 and the normal one at row 12, so with the icon one
    // pixel lower the same row of it is compared, and a slanted edge cannot change the result.
    EXPECT_EQ(IconLeft(pushed.get(), 13), left + 1);
    EXPECT_EQ(b1->GetPos().left, 0);  // the button itself did not move
}
