// The capture dialog: a topmost popup over the whole screen showing the snapshot taken when
// it was made. The user draws a selection, moves or resizes it with the tracker, and
// double-clicks inside it to capture it; a right click or Escape removes the selection, and
// a second one closes the dialog.
#pragma once
#include <windows.h>

#include <string>

#include "capture/Grablet.h"
#include "capture/GrabletHolders.h"
#include "capture/MyTracker.h"

namespace grablet {

class CCatchScreenDlg {
public:
    CCatchScreenDlg(HINSTANCE resources, IGrabletCallBack* callback, std::string folder);
    CCatchScreenDlg(const CCatchScreenDlg&) = delete;
    CCatchScreenDlg& operator=(const CCatchScreenDlg&) = delete;

    // Runs the dialog on template 4007: IDOK, IDCANCEL, or -1 when it cannot be shown.
    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void OnInitDialog();
    void Paint(HDC dc);
    void OnLButtonDown(POINT pt);
    void OnMouseMove(POINT pt);
    void OnLButtonUp();
    void OnLButtonDblClk(POINT pt);
    bool OnSetCursor(HWND over, UINT hitTest);
    void CancelStep();
    void CaptureSelection();
    void InvalidateTracker();

    HINSTANCE m_resources;
    HWND m_hwnd = nullptr;
    int m_width, m_height;
    HCURSOR m_defaultCursor;
    Bitmap m_snapshot;
    POINT m_start{};
    CMyTracker m_tracker;
    bool m_tracking = false;
    bool m_drawing = false;
    bool m_hasSelection = false;
    int m_hit = kHitNothing;
    IGrabletCallBack* m_callback;
    std::string m_folder;
};

// The whole capture call: GDI+ for its length, the dialog, 1 when it ended with IDOK.
int RunCatchScreen(HINSTANCE resources, IGrabletCallBack* callback, const char* folder);

}  // namespace grablet
