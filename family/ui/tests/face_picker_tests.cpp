// The face picker with real mouse input: hover, zoom box, tooltips, picks, hiding.
#include <algorithm>

#include "UiTestSupport.h"
#include "family/ui/FaceSelDlg.h"

using namespace FamilyUi;

namespace {

// A table of product faces; index `missing` names a file that does not exist.
FaceTable MakeTable(int count, int missing = -1) {
    FaceTable table;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<FaceItem>();
        item->id = 100 + i;
        item->number = i + 1;
        item->tip = L"表情" + std::to_wstring(i);
        item->file = i == missing ? uitest::ProgramDir() + L"ClientRes\\Face\\gone.gif" : uitest::FaceFile(i % 40 + 1);
        table.items.push_back(std::move(item));
    }
    return table;
}

struct Picker : ::testing::Test {
    uitest::RecordingOwner owner{100, 100, 600, 420};
    FaceTable table;
    CFaceSelDlg* dlg = nullptr;

    void Open(int faces, int missing = -1) {
        table = MakeTable(faces, missing);
        dlg = new CFaceSelDlg;
        dlg->SetFaceTable(&table);
        ASSERT_NE(dlg->Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW, 200, 200, 432, 236), (HWND) nullptr);
        dlg->ShowWindow(true);
        SetForegroundWindow(*dlg);
        uitest::Pump(100);
        ASSERT_NE(dlg->GetFaceCtrl(), nullptr);
    }
    void TearDown() override {
        uitest::MoveMouse(POINT{1, 1});
        if (dlg) {
            DestroyWindow(*dlg);
            delete dlg;
        }
        uitest::Pump(50);
    }
    CFaceCtrl* Grid() const { return dlg->GetFaceCtrl(); }
    POINT CellCenter(int cell) const { return uitest::ScreenCenter(*dlg, Grid()->GetCellRect(cell)); }
    int PostedPicks() const {
        return static_cast<int>(std::count_if(owner.posted.begin(), owner.posted.end(),
                                              [](const auto& p) { return p.msg == WM_FACE_PICKED; }));
    }
};

}  // namespace

TEST_F(Picker, TheZoomBoxStandsOppositeTheHoveredHalf) {
    Open(60);
    const RECT grid = Grid()->GetPos();
    uitest::MoveMouse(CellCenter(16));  // row 1, column 1: the left half
    ASSERT_EQ(Grid()->GetHoveredCell(), 16);
    RECT zoom = Grid()->GetZoomRect();
    EXPECT_EQ(zoom.right, grid.right);
    EXPECT_EQ(zoom.left, grid.right - 84);
    EXPECT_EQ(zoom.top, grid.top + 1);
    EXPECT_EQ(zoom.bottom, grid.top + 85);

    uitest::MoveMouse(CellCenter(28));  // row 1, column 13: the right half
    ASSERT_EQ(Grid()->GetHoveredCell(), 28);
    zoom = Grid()->GetZoomRect();
    EXPECT_EQ(zoom.left, grid.left + 1);
    EXPECT_EQ(zoom.right, grid.left + 85);
    EXPECT_EQ(Grid()->GetToolTip(), L"表情28");

    // The side is measured from the grid's own left edge (5 pixels into the window): the
    // middle column has points on both sides of the grid's half.
    const int half = (grid.right - grid.left) / 2;
    const RECT cell7 = Grid()->GetCellRect(7), cell22 = Grid()->GetCellRect(22);
    ASSERT_GT(grid.left, 0);
    ASSERT_TRUE(cell7.left < grid.left + half - 2 && grid.left + half + 2 < cell7.right);
    uitest::MoveMouse(uitest::ScreenPoint(*dlg, POINT{grid.left + half - 2, cell7.top + 14}));
    ASSERT_EQ(Grid()->GetHoveredCell(), 7);
    EXPECT_EQ(Grid()->GetZoomRect().right, grid.right);
    uitest::MoveMouse(uitest::ScreenPoint(*dlg, POINT{grid.left + half + 1, cell22.top + 14}));
    ASSERT_EQ(Grid()->GetHoveredCell(), 22);
    EXPECT_EQ(Grid()->GetZoomRect().left, grid.left + 1);

    // The picker with its zoom box, for the eye.
    uitest::MoveMouse(CellCenter(20));
    EXPECT_TRUE(uitest::SaveRendered(dlg->GetPaintManager(), L"family_face_picker.png"));

    // Leaving the grid ends the hover.
    uitest::MoveMouse(POINT{150, 150});
    EXPECT_EQ(Grid()->GetHoveredCell(), -1);
}

TEST_F(Picker, AnAnimatedFaceAdvancesOnItsTimer) {
    Open(12);  // face 2 (大笑) has two frames
    uitest::MoveMouse(CellCenter(1));
    ASSERT_EQ(Grid()->GetHoveredCell(), 1);
    EXPECT_EQ(Grid()->GetAnimationFrame(), 0);
    // 400 ms a frame: the next frame comes, then the first again.
    auto waitFor = [&](int frame) {
        const DWORD start = GetTickCount();
        while (Grid()->GetAnimationFrame() != frame && GetTickCount() - start < 3000) uitest::Pump(20);
        return GetTickCount() - start;
    };
    const DWORD first = waitFor(1);
    EXPECT_EQ(Grid()->GetAnimationFrame(), 1);
    EXPECT_GE(first, 300u);
    waitFor(0);
    EXPECT_EQ(Grid()->GetAnimationFrame(), 0);
    waitFor(1);
    uitest::MoveMouse(CellCenter(0));  // a still face: the frame starts over
    EXPECT_EQ(Grid()->GetAnimationFrame(), 0);
    uitest::Pump(500);
    EXPECT_EQ(Grid()->GetAnimationFrame(), 0);

    // Leaving the grid stops the animation at the next tick.
    uitest::MoveMouse(CellCenter(1));
    uitest::MoveMouse(POINT{150, 150});
    EXPECT_EQ(Grid()->GetHoveredCell(), -1);
    uitest::Pump(500);
    EXPECT_EQ(dlg->GetPaintManager().GetTimerWin32Id(Grid(), CFaceCtrl::kAnimationTimer), 0u);
    EXPECT_EQ(Grid()->GetAnimationFrame(), 0);
}

// Face 3 of the table fails to load: the cells after it show the following faces, and a
// click picks the face drawn in the cell, as does its tooltip.
TEST_F(Picker, AClickPicksTheDrawnFaceAndPostsToTheParent) {
    Open(10, 3);
    ASSERT_EQ(Grid()->GetPictureCount(), 9);
    const std::string log = uitest::FamilyLogPath();
    DeleteFileA(log.c_str());

    uitest::MoveMouse(CellCenter(3));
    EXPECT_EQ(Grid()->GetToolTip(), L"表情4");
    uitest::ClickAt(CellCenter(3));
    EXPECT_FALSE(IsWindowVisible(*dlg));
    uitest::Pump(50);
    ASSERT_EQ(PostedPicks(), 1);
    EXPECT_EQ(dlg->GetPickedId(), 104);
    EXPECT_EQ(dlg->GetPickedNumber(), 5);
    EXPECT_EQ(dlg->GetPickedFile(), uitest::FaceFile(5));

    const auto lines = uitest::ReadLogMessages(log);
    auto click = std::find(lines.begin(), lines.end(), "HideDlg  Notify click");
    ASSERT_NE(click, lines.end());
    EXPECT_NE(std::find(click, lines.end(), "HideDlg  bMsg = 1"), lines.end());

    // Shown again, the same window picks again; a cell past the faces picks nothing.
    dlg->ShowWindow(true);
    uitest::Pump(50);
    uitest::ClickAt(CellCenter(0));
    uitest::Pump(50);
    EXPECT_EQ(PostedPicks(), 2);
    EXPECT_EQ(dlg->GetPickedId(), 100);
    dlg->ShowWindow(true);
    uitest::Pump(50);
    uitest::ClickAt(CellCenter(30));
    EXPECT_TRUE(IsWindowVisible(*dlg));
    EXPECT_EQ(PostedPicks(), 2);
}

TEST_F(Picker, CloseDeactivationAndEscapeOnlyHide) {
    Open(20);
    const std::string log = uitest::FamilyLogPath();
    DeleteFileA(log.c_str());
    HWND hwnd = *dlg;

    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    auto lines = uitest::ReadLogMessages(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "HideDlg  WM_CLOSE");
    EXPECT_EQ(lines[1], "HideDlg  bMsg = 0");

    // Deactivated by a click on another window.
    uitest::RecordingOwner elsewhere(700, 100, 200, 200);
    DeleteFileA(log.c_str());
    dlg->ShowWindow(true);
    SetForegroundWindow(hwnd);
    uitest::Pump(80);
    ASSERT_TRUE(IsWindowVisible(hwnd));
    uitest::ClickAt(POINT{800, 150});
    EXPECT_FALSE(IsWindowVisible(hwnd));
    lines = uitest::ReadLogMessages(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "HideDlg  WA_INACTIVE");
    EXPECT_EQ(lines[1], "HideDlg  bMsg = 0");
    EXPECT_EQ(PostedPicks(), 0);

    dlg->ShowWindow(true);
    SetForegroundWindow(hwnd);
    uitest::Pump(80);
    SendMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));
}
