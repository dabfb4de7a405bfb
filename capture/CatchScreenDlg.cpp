/*
 * Shows a frozen picture of the primary screen as a topmost dialog on which the user drags out and
 * adjusts a selection. The constructor takes the snapshot before the dialog exists, so the dialog
 * is not in it. DialogProc finds the object and passes messages to Handle, whose mouse handlers
 * change the tracker rectangle and the m_hasSelection, m_drawing, m_tracking and m_hit state, then
 * invalidate with erase so that Paint redraws. A double-click inside the selection copies it to
 * the clipboard, saves it as a JPEG and reports the path to the callback.
 */
#include "capture/CatchScreenDlg.h"

#include <windowsx.h>

#include <ctime>

#include "capture/CaptureSave.h"
#include "capture/ProgramFolder.h"
#include "capture/resource.h"

namespace grablet {

namespace {
constexpr COLORREF kTrackerColour = RGB(10, 100, 130);
constexpr COLORREF kDragTint = RGB(190, 253, 159);
constexpr unsigned kTrackerStyle = 0x51;  // solid frame, handles outside; 0x40 changes nothing

POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
}  // namespace

CCatchScreenDlg::CCatchScreenDlg(HINSTANCE resources, IGrabletCallBack* callback, std::string folder)
    : m_resources(resources),
      m_width(GetSystemMetrics(SM_CXSCREEN)),
      m_height(GetSystemMetrics(SM_CYSCREEN)),
      m_defaultCursor(LoadCursorW(resources, MAKEINTRESOURCEW(IDC_GRAB_DEFAULT))),
      m_tracker(resources),
      m_callback(callback),
      m_folder(std::move(folder)) {
    // The screen as it is now, frozen for the whole dialog.
    zq::WindowDC screen(nullptr);
    MemDC mem(CreateCompatibleDC(screen.get()));
    m_snapshot = Bitmap(CreateCompatibleBitmap(screen.get(), m_width, m_height));
    if (mem && m_snapshot) {
        zq::SelectedObject use(mem.get(), m_snapshot.get());
        // CAPTUREBLT brings layered windows into the copy as well.
        BitBlt(mem.get(), 0, 0, m_width, m_height, screen.get(), 0, 0, SRCCOPY | CAPTUREBLT);
    }
    m_tracker.m_nStyle = kTrackerStyle;
    m_tracker.m_rect = {-1, -2, -3, -4};
    m_tracker.SetColor(kTrackerColour);
}

INT_PTR CCatchScreenDlg::DoModal() {
    // The same value DialogBoxParamW gives on failure; RunCatchScreen turns it into 0.
    if (!m_snapshot) return -1;
    return DialogBoxParamW(m_resources, MAKEINTRESOURCEW(IDD_CATCH_SCREEN), nullptr, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CCatchScreenDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<CCatchScreenDlg*>(lParam)->m_hwnd = hwnd;
    }
    // Messages sent before WM_INITDIALOG find no stored pointer here and get the default handling.
    auto* self = reinterpret_cast<CCatchScreenDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    LRESULT result = 0;
    if (!self || !self->Handle(msg, wParam, lParam, result)) return FALSE;
    // The dialog manager reads the answer to WM_INITDIALOG from the return value itself; the other
    // messages handled here pass theirs through DWLP_MSGRESULT.
    if (msg == WM_INITDIALOG) return result;
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

bool CCatchScreenDlg::Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_INITDIALOG: OnInitDialog(); result = TRUE; return true;
        case WM_ERASEBKGND: Paint(reinterpret_cast<HDC>(wParam)); result = TRUE; return true;
        case WM_PAINT: {  // all painting happens in WM_ERASEBKGND, which BeginPaint sends
            PAINTSTRUCT ps;
            BeginPaint(m_hwnd, &ps);
            EndPaint(m_hwnd, &ps);
            return true;
        }
        case WM_LBUTTONDOWN: OnLButtonDown(PointOf(lParam)); return true;
        case WM_MOUSEMOVE: OnMouseMove(PointOf(lParam)); return true;
        case WM_LBUTTONUP: OnLButtonUp(); return true;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(PointOf(lParam)); return true;
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK: CancelStep(); return true;
        case WM_SETCURSOR: result = OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam)); return true;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {  // Enter: done, without a capture
                EndDialog(m_hwnd, IDOK);
                return true;
            }
            if (LOWORD(wParam) == IDCANCEL) {  // Escape, and a close of the window
                CancelStep();
                return true;
            }
            return false;
        default: return false;
    }
}

void CCatchScreenDlg::OnInitDialog() {
    SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, m_width, m_height, SWP_SHOWWINDOW);
    SetForegroundWindow(m_hwnd);
}

// The picture is built in memory: white, the selection tinted while it is being dragged, the
// frame and handles; then the snapshot is ANDed in, so white shows it as it was and the tint
// and the frame colour it.
void CCatchScreenDlg::Paint(HDC dc) {
    RECT area;
    // An empty or failed clip box falls back to the whole client area.
    if (GetClipBox(dc, &area) == ERROR || IsRectEmpty(&area)) GetClientRect(m_hwnd, &area);
    const int w = area.right - area.left, h = area.bottom - area.top;
    MemDC mem(CreateCompatibleDC(dc));
    Bitmap picture(CreateCompatibleBitmap(dc, w, h));
    MemDC snap(CreateCompatibleDC(dc));
    if (!mem || !picture || !snap) return;
    zq::SelectedObject usePicture(mem.get(), picture.get());
    // The picture is only as large as the area to repaint, so client coordinates are shifted into
    // it: with area.left at 200, client x 300 lands on pixel 100.
    SetViewportOrgEx(mem.get(), -area.left, -area.top, nullptr);
    FillRect(mem.get(), &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (m_hasSelection) {
        // Drawing a new selection also sets m_hit to kHitTopLeft, so it is tinted in the same way
        // as a handle drag.
        if (m_hit >= kHitTopLeft && m_hit <= kHitLeft) {
            Brush tint(CreateSolidBrush(kDragTint));
            // A drag up or to the left leaves right below left or bottom above top, so the corners
            // are put in order for the fill.
            const RECT sel = ToRect(Normalized(ToTrack(m_tracker.m_rect)));
            FillRect(mem.get(), &sel, tint.get());
        }
        m_tracker.Draw(mem.get());
    }
    // The blits below use the picture's own coordinates, so the shift must be gone by now.
    SetViewportOrgEx(mem.get(), 0, 0, nullptr);
    zq::SelectedObject useSnapshot(snap.get(), m_snapshot.get());
    // Each colour channel is ANDed: a snapshot red of 100 under the tint's 190 becomes 36, while
    // under white it stays 100.
    BitBlt(mem.get(), 0, 0, w, h, snap.get(), area.left, area.top, SRCAND);
    BitBlt(dc, area.left, area.top, w, h, mem.get(), 0, 0, SRCCOPY);
}

void CCatchScreenDlg::InvalidateTracker() {
    const RECT area = m_tracker.TrackerArea();
    InvalidateRect(m_hwnd, &area, TRUE);
}

void CCatchScreenDlg::OnLButtonDown(POINT pt) {
    if (m_hasSelection) {
        // Without a selection the parked rectangle would still "hit" near the corner.
        const int hit = m_tracker.HitTest(pt);
        if (hit < 0) return;  // a press outside the selection changes nothing
        m_tracking = true;
        // Set before Track, so that a repaint during that call already sees which part was hit.
        m_hit = hit;
        m_tracker.Track(m_hwnd, pt);
        InvalidateRect(m_hwnd, nullptr, TRUE);
        return;
    }
    m_start = pt;
    m_hit = kHitTopLeft;
    m_drawing = m_hasSelection = m_tracking = true;
    // A press at (100, 80) starts as {100, 80, 104, 84}, so there is a small rectangle to show
    // before the mouse moves.
    m_tracker.m_rect = {pt.x, pt.y, pt.x + 4, pt.y + 4};
    InvalidateTracker();
}

void CCatchScreenDlg::OnMouseMove(POINT pt) {
    // The old area is invalidated before the rectangle changes and the new one after it; without
    // the first call, traces of the old frame would stay on the screen.
    if (m_tracking) InvalidateTracker();
    if (m_drawing) {
        // The first corner lies 4 pixels right of and below the press, the second follows.
        m_tracker.m_rect = {m_start.x + 4, m_start.y + 4, pt.x, pt.y};
        InvalidateTracker();
    }
}

// Ends the drag but keeps m_hasSelection, so the selection stays for adjusting or a double-click.
// The whole window is repainted because the tint goes away with m_hit.
void CCatchScreenDlg::OnLButtonUp() {
    m_start = {0, 0};
    m_tracking = m_drawing = false;
    m_hit = kHitNothing;
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CCatchScreenDlg::OnLButtonDblClk(POINT pt) {
    if (!m_hasSelection || m_tracker.HitTest(pt) != kHitMiddle) return;
    CaptureSelection();
    EndDialog(m_hwnd, IDOK);
}

bool CCatchScreenDlg::OnSetCursor(HWND over, UINT hitTest) {
    // While a new selection is being drawn the tracker is not asked, so the default cursor stays.
    if (over == m_hwnd && m_hasSelection && !m_drawing && m_tracker.SetCursor(m_hwnd, hitTest)) return true;
    SetCursor(m_defaultCursor);
    return true;
}

// Goes back one step at a time: the first call drops the selection, and a call without one closes
// the dialog.
void CCatchScreenDlg::CancelStep() {
    if (!m_hasSelection) {
        EndDialog(m_hwnd, IDCANCEL);
        return;
    }
    m_hasSelection = m_drawing = false;
    // Must come before the rectangle is parked, because the area to repaint is worked out from
    // m_rect.
    InvalidateTracker();
    m_tracker.m_rect = {-1, -1, -1, -1};
}

void CCatchScreenDlg::CaptureSelection() {
    const TrackRect selection = Normalized(ToTrack(m_tracker.m_rect));
    if (selection.IsEmpty()) return;
    // The result serves directly as snapshot coordinates, since Paint shows the snapshot unshifted
    // in the client area.
    const TrackRect part = ClampToScreen(selection, m_width, m_height);
    if (part.IsEmpty()) return;  // nothing of it lies on the screen
    Bitmap picture = CopyOut(m_snapshot.get(), part);
    if (!picture) return;
    // The result is not checked: the file is still written when the clipboard cannot be opened.
    PutOnClipboard(m_hwnd, picture.get(), part);
    const std::string& programFolder = ProgramFolder();
    if (programFolder.empty()) return;  // no path could name the file
    const std::string path = CaptureFileName(programFolder, m_folder, _time64(nullptr));
    // A picture that was not saved must not reach the chat: it would insert a missing file.
    if (SaveJpeg(picture.get(), path) && m_callback) m_callback->OnGrabletSaved(path.c_str());
}

int RunCatchScreen(HINSTANCE resources, IGrabletCallBack* callback, const char* folder) {
    // Declared before the dialog, so it is destroyed after it. If GDI+ does not start, the dialog
    // still runs and can fill the clipboard, but SaveJpeg fails and the callback is not called.
    GdiplusSession gdiplus;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) gdiplus.reset(token);
    CCatchScreenDlg dialog(resources, callback, folder ? folder : "");
    // 1 means the dialog was closed by Enter or by a double-click in the selection, not that a
    // file was saved; only the callback tells that.
    return dialog.DoModal() == IDOK ? 1 : 0;
}

}  // namespace grablet
