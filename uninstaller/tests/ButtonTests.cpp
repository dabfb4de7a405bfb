// The image button on real windows: size and region from the strip, the frame it shows for
// each mouse and focus state, the hand cursor and the plain look without a picture.
#include "uninstaller/tests/TestSupport.h"

#include <gtest/gtest.h>

#include "common/WinHandles.h"
#include "uninstaller/Resource.h"
#include "uninstaller/WinButton.h"

using namespace uninst_test;

namespace {

// Before the first window of this program (static start-up runs before any test).
const bool kUnmanaged = UseUnmanagedWindows();

// A visible parent window that records the buttons' click notifications.
class ButtonHost {
public:
    ButtonHost() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "ZqButtonHost";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "ZqButtonHost", "host", WS_POPUP | WS_VISIBLE, 100, 100, 300, 120, nullptr,
                               nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ButtonHost() { DestroyWindow(hwnd); }
    // One host for all tests: every top-level window costs the display a round trip or two.
    static ButtonHost& Get() {
        static ButtonHost host;
        for (HWND child; (child = GetWindow(host.hwnd, GW_CHILD)) != nullptr;) DestroyWindow(child);
        host.clicks.clear();
        return host;
    }
    HWND NewButton(int id, int x = 10, int y = 10, int w = 37, int h = 31) {
        return CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE, x, y, w, h, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<ButtonHost*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        if (self && m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) self->clicks.push_back(LOWORD(wp));
        return DefWindowProcA(h, m, wp, lp);
    }
    HWND hwnd;
    std::vector<int> clicks;
};

// The real cursor rests over the button, so mouse tracking sees no leave of its own.
void PointAt(HWND h, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(h, &pt);
    SetCursorPos(pt.x, pt.y);
}

SIZE WindowSize(HWND h) {
    RECT rc;
    GetWindowRect(h, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

// What the screen shows at the centre of the button should be the centre of frame `frame`.
void ExpectFrame(const CWINButton& b, int frame) {
    InvalidateRect(b.Window(), nullptr, TRUE);
    UpdateWindow(b.Window());
    const int fw = b.Picture().Width() / 4, h = b.Picture().Height();
    EXPECT_EQ(b.FrameIndex(), frame);
    // A point of the frame's gradient, left of its text.
    EXPECT_EQ(ScreenPixel(b.Window(), 8, h / 2), b.Picture().Pixel(frame * fw + 8, h / 2))
        << "frame " << frame;
}

}  // namespace

TEST(ImageButton, TakesOneFrameOfItsStripAndTheShapeOfItsNonKeyPixels) {
    ButtonHost& host = ButtonHost::Get();
    CWINButton button;
    ASSERT_TRUE(button.Attach(host.NewButton(IDC_BTN_START)));
    ASSERT_TRUE(button.LoadPicture(GetModuleHandleA(nullptr), IDR_PNG_START));
    EXPECT_EQ(button.Picture().Width(), 508);
    const SIZE size = WindowSize(button.Window());
    EXPECT_EQ(size.cx, 127);
    EXPECT_EQ(size.cy, 51);
    EXPECT_EQ(GetWindowLongPtrA(button.Window(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    const zq::UniqueRegion rgn(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(GetWindowRgn(button.Window(), rgn.get()), ERROR);
    for (int y = 0; y < 51; y += 5)
        for (int x = 0; x < 127; x += 3)
            EXPECT_EQ(PtInRegion(rgn.get(), x, y) != FALSE, button.Picture().Pixel(x, y) != CWINButton::kKeyColour)
                << x << "," << y;

    // A click on a key-coloured corner reaches the parent, not the button.
    RECT rc;
    GetWindowRect(button.Window(), &rc);
    EXPECT_EQ(WindowFromPoint({rc.left + 1, rc.top + 1}), host.hwnd);
    EXPECT_EQ(WindowFromPoint({rc.left + 60, rc.top + 25}), button.Window());
}

TEST(ImageButton, ShowsTheFrameOfItsMouseAndFocusState) {
    ButtonHost& host = ButtonHost::Get();
    CWINButton button;
    ASSERT_TRUE(button.Attach(host.NewButton(IDC_BTN_START)));
    ASSERT_TRUE(button.LoadPicture(GetModuleHandleA(nullptr), IDR_PNG_START));
    HWND b = button.Window();
    ExpectFrame(button, 0);
    PointAt(b, 60, 25);
    SendMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(60, 25));
    EXPECT_TRUE(button.IsHover());
    ExpectFrame(button, 1);
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 25));
    ExpectFrame(button, 2);
    // Held and moved off: still pressed until the release; no click when released outside.
    SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    EXPECT_TRUE(button.IsPressed());
    SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    EXPECT_FALSE(button.IsPressed());
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(host.clicks.empty());
    // Leaving clears hover and the focus look.
    SendMessageA(b, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(button.IsFocused());
    SendMessageA(b, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(button.IsHover());
    EXPECT_FALSE(button.IsFocused());
    ExpectFrame(button, 0);
    // A click inside is reported to the parent.
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 25));
    SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(60, 25));
    PumpUntil([&] { return !host.clicks.empty(); }, 1000);
    EXPECT_EQ(host.clicks, std::vector<int>{IDC_BTN_START});
}

TEST(ImageButton, DisabledShowsFrame3AndLoadsNoPicture) {
    ButtonHost& host = ButtonHost::Get();
    CWINButton button;
    ASSERT_TRUE(button.Attach(host.NewButton(IDC_BTN_FINISH)));
    ASSERT_TRUE(button.LoadPicture(GetModuleHandleA(nullptr), IDR_PNG_FINISH));
    button.Enable(false);
    EXPECT_FALSE(IsWindowEnabled(button.Window()));
    SendMessageA(button.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 25));
    SendMessageA(button.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 25));
    ExpectFrame(button, 3);
    SendMessageA(button.Window(), WM_LBUTTONUP, 0, MAKELPARAM(60, 25));

    CWINButton other;
    ASSERT_TRUE(other.Attach(host.NewButton(IDC_BTN_CANCEL, 150)));
    other.Enable(false);
    EXPECT_FALSE(other.LoadPicture(GetModuleHandleA(nullptr), IDR_PNG_CANCEL));
    EXPECT_FALSE(other.HasPicture());
}

TEST(ImageButton, HandCursorIsSetForThisButtonOnly) {
    ButtonHost& host = ButtonHost::Get();
    CWINButton button;
    ASSERT_TRUE(button.Attach(host.NewButton(IDC_BTN_START)));
    button.m_bHandCursor = true;
    HWND plain = host.NewButton(99, 150);
    const ULONG_PTR classCursor = GetClassLongPtrA(plain, GCLP_HCURSOR);
    SendMessageA(button.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(SendMessageA(button.Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(button.Window()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    EXPECT_EQ(GetClassLongPtrA(plain, GCLP_HCURSOR), classCursor);  // the shared class is untouched
}

TEST(ImageButton, WithoutPictureKeepsThePlainLookAndItsRoundRegion) {
    ButtonHost& host = ButtonHost::Get();
    CWINButton button;
    ASSERT_TRUE(button.Attach(host.NewButton(IDC_BTN_START)));
    EXPECT_FALSE(button.LoadPicture(GetModuleHandleA(nullptr), 4242));
    EXPECT_FALSE(button.HasPicture());
    EXPECT_EQ(WindowSize(button.Window()).cx, 37);
    const zq::UniqueRegion rgn(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(GetWindowRgn(button.Window(), rgn.get()), ERROR);
    EXPECT_FALSE(PtInRegion(rgn.get(), 0, 0));  // the rounded corner
    EXPECT_TRUE(PtInRegion(rgn.get(), 18, 15));
    UpdateWindow(button.Window());
    // Plain gradient: light at the top, the hovered look has an orange left edge.
    const COLORREF top = ScreenPixel(button.Window(), 18, 3);
    EXPECT_GT(GetRValue(top), 240);
    PointAt(button.Window(), 5, 5);
    SendMessageA(button.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    UpdateWindow(button.Window());
    EXPECT_EQ(ScreenPixel(button.Window(), GetSystemMetrics(SM_CXEDGE) + 1, 15), RGB(250, 196, 88));

    // A button smaller than its edges paints without an inner area.
    CWINButton tiny;
    ASSERT_TRUE(tiny.Attach(host.NewButton(98, 200, 10, 3, 3)));
    InvalidateRect(tiny.Window(), nullptr, TRUE);
    UpdateWindow(tiny.Window());
    SendMessageA(tiny.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    UpdateWindow(tiny.Window());
}

TEST(ImageButton, WindowAndObjectLetGoOfEachOther) {
    ButtonHost& host = ButtonHost::Get();
    HWND b = host.NewButton(IDC_BTN_CLOSE);
    const LONG_PTR original = GetWindowLongPtrA(b, GWLP_WNDPROC);
    {
        CWINButton button;
        ASSERT_TRUE(button.Attach(b));
        EXPECT_EQ(GetPropA(b, CWINButton::kPropName), &button);
        EXPECT_FALSE(button.Attach(b));  // attached once
    }
    EXPECT_EQ(GetPropA(b, CWINButton::kPropName), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(b, GWLP_WNDPROC), original);

    // The window goes first: the object lets go and its destructor touches nothing.
    auto* button = new CWINButton;
    ASSERT_TRUE(button->Attach(host.NewButton(IDC_BTN_MINIMISE)));
    DestroyWindow(button->Window());
    EXPECT_EQ(button->Window(), nullptr);
    delete button;
    EXPECT_FALSE(CWINButton().Attach(nullptr));
}
