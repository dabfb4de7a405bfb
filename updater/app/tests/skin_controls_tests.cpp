// The skinned controls on real windows: the progress bar's fill, the button's frames as the
// mouse comes and goes, the label's region, and regions read from bitmaps of each depth.
#include <gtest/gtest.h>
#include <windows.h>

#include "updater/app/SkinControls.h"
#include "updater/app/resource.h"

namespace {

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// A plain dialog of the window's template to host the controls.
class HostDialog : public CDialogBase {
public:
    HostDialog() : CDialogBase(Self(), IDD_UPDATE_DIALOG) {}
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct SkinHost : ::testing::Test {
    void SetUp() override {
        hwnd = host.Create(nullptr);
        ASSERT_NE(hwnd, nullptr);
        MoveWindow(hwnd, 100, 100, 600, 120, TRUE);
        ShowWindow(hwnd, SW_SHOW);
        Pump();
    }
    HostDialog host;
    HWND hwnd = nullptr;
};

}  // namespace

TEST_F(SkinHost, ProgressBarFillsFromItsPictures) {
    CImgProgress bar(Self());
    ASSERT_NE(bar.Create(hwnd), nullptr);
    ShowWindow(bar.GetSafeHwnd(), SW_SHOW);
    bar.LoadBitmaps(Self(), MAKEINTRESOURCEW(IDB_PROGRESS_BACK), MAKEINTRESOURCEW(IDB_PROGRESS_FILL));
    RECT rc{};
    GetClientRect(bar.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.right, 542);
    EXPECT_EQ(rc.bottom, 19);

    bar.SetPos(0.5f);
    UpdateWindow(bar.GetSafeHwnd());
    EXPECT_EQ(bar.GetPos(), 50);
    EXPECT_EQ(bar.LastFillCount(), 269);
    // What the screen shows: fill colour left of the middle, the groove right of it.
    HDC dc = GetDC(bar.GetSafeHwnd());
    COLORREF filled = GetPixel(dc, 100, 12), empty = GetPixel(dc, 420, 12);
    ReleaseDC(bar.GetSafeHwnd(), dc);
    EXPECT_GT(GetBValue(filled), 120);
    EXPECT_LT(GetBValue(empty), 100);

    bar.SetPos(0.99f);
    UpdateWindow(bar.GetSafeHwnd());
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.LastFillCount(), 540);
}

TEST_F(SkinHost, ButtonHoverLeaveAndDisabledFrames) {
    BzButton button;
    HWND b = GetDlgItem(hwnd, IDCANCEL);
    ASSERT_TRUE(button.SubclassWindow(b));
    EXPECT_EQ(GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    button.SetBitmap(Self(), IDB_CANCEL_STRIP);
    button.MoveTo(552, 10);
    RECT rc{};
    GetWindowRect(b, &rc);
    EXPECT_EQ(rc.right - rc.left, 16);
    EXPECT_EQ(rc.bottom - rc.top, 18);

    auto hover = [&] {
        SetCursorPos(rc.left + 8, rc.top + 9);
        SendMessageW(b, WM_MOUSEMOVE, 0, MAKELPARAM(8, 9));
    };
    auto leave = [&] {
        SetCursorPos(rc.left - 200, rc.top + 60);
        SendMessageW(b, WM_TIMER, 1, 0);
    };
    hover();
    EXPECT_TRUE(button.IsTracking());
    EXPECT_EQ(button.GetState(), 1);
    // Still over the button: the timer changes nothing.
    SendMessageW(b, WM_TIMER, 1, 0);
    EXPECT_EQ(button.GetState(), 1);
    leave();
    EXPECT_FALSE(button.IsTracking());
    EXPECT_EQ(button.GetState(), 0);

    // Disabled while hovered (the user pressed it): frame 3 stays after the mouse leaves.
    hover();
    EnableWindow(b, FALSE);
    UpdateWindow(b);
    EXPECT_EQ(button.GetState(), 3);
    leave();
    EXPECT_EQ(button.GetState(), 3);
    EXPECT_FALSE(button.IsTracking());
    button.UnsubclassWindow();
}

TEST_F(SkinHost, LabelWindowIsItsTextAndLongTextIsCut) {
    CTransparentStatic label;
    HWND l = GetDlgItem(hwnd, IDC_LABEL);
    ASSERT_TRUE(label.SubclassWindow(l));
    MoveWindow(l, 10, 60, 100, 25, TRUE);
    ShowWindow(l, SW_SHOW);
    label.SetTextColour(RGB(255, 255, 255));
    label.SetText("abcde中文字" + std::string(29, 'x'));
    UpdateWindow(l);
    EXPECT_EQ(label.DrawnText(), "abcde中文...");

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(l, region), ERROR);
    RECT box{};
    GetRgnBox(region, &box);
    DeleteObject(region);
    // Only the text's pixels: inside the label, not all of it.
    EXPECT_GT(box.right, box.left);
    EXPECT_LE(box.right, 100);
    EXPECT_LE(box.bottom, 25);
    EXPECT_LT((box.right - box.left) * (box.bottom - box.top), 100 * 25);
    label.UnsubclassWindow();
}

namespace {
// A 4 x 3 DIB section of the given depth: the left two columns magenta, the rest grey, and
// the top-right pixel magenta too.
HBITMAP MakeTestBitmap(int depth) {
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } bmi{};
    bmi.h.biSize = sizeof bmi.h;
    bmi.h.biWidth = 4;
    bmi.h.biHeight = -3;
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = static_cast<WORD>(depth);
    bmi.h.biCompression = depth == 16 ? BI_BITFIELDS : BI_RGB;
    bmi.masks[0] = 0xF800;
    bmi.masks[1] = 0x07E0;
    bmi.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    const int stride = ((4 * depth + 31) / 32) * 4;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool key = x < 2 || (x == 3 && y == 0);
            unsigned char* p = static_cast<unsigned char*>(bits) + y * stride + x * depth / 8;
            if (depth == 16) {
                const unsigned v = key ? 0xF81F : 0x8410;
                p[0] = v & 0xFF;
                p[1] = v >> 8;
            } else {
                p[0] = key ? 0xFF : 0x80;  // blue
                p[1] = key ? 0x00 : 0x80;  // green
                p[2] = key ? 0xFF : 0x80;  // red
            }
        }
    return bitmap;
}
}  // namespace

TEST(BitmapRegion, KeyPixelsAreLeftOutInEveryDepth) {
    for (int depth : {16, 24, 32}) {
        SCOPED_TRACE(depth);
        HBITMAP bitmap = MakeTestBitmap(depth);
        ASSERT_NE(bitmap, nullptr);
        HRGN region = BitmapToRegion(bitmap, RGB(255, 0, 255));
        ASSERT_NE(region, nullptr);
        EXPECT_FALSE(PtInRegion(region, 0, 0));
        EXPECT_FALSE(PtInRegion(region, 1, 2));
        EXPECT_FALSE(PtInRegion(region, 3, 0));
        EXPECT_TRUE(PtInRegion(region, 2, 0));
        EXPECT_TRUE(PtInRegion(region, 3, 1));
        EXPECT_TRUE(PtInRegion(region, 2, 2));
        RECT box{};
        GetRgnBox(region, &box);
        EXPECT_EQ(box.left, 2);
        EXPECT_EQ(box.right, 4);
        EXPECT_EQ(box.bottom, 3);
        DeleteObject(region);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(BitmapToRegion(nullptr, RGB(255, 0, 255)), nullptr);
}
