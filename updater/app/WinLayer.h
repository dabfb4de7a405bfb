// A small window layer in plain Win32: a subclassed window that calls virtual handlers, and
// a dialog made from a template that does the same. Owner-draw notifications that reach a
// dialog are reflected to the control they are about.
#pragma once
#include <windows.h>
#include "common/WinHandles.h"

class CWindowBase {
public:
    CWindowBase() = default;
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;
    virtual ~CWindowBase();

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Takes over a window made elsewhere (a control of a dialog template): its messages go
    // to WindowProc from now on. False when the window is null or taken already.
    bool SubclassWindow(HWND hwnd);
    // Gives the window its old procedure back.
    void UnsubclassWindow();

    static CWindowBase* FromHandle(HWND hwnd);

    // An owner-draw message about this control, reflected by its dialog. True when handled.
    virtual bool OnReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

protected:
    // Messages of a subclassed window; the default passes them to the old procedure.
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // Runs the old procedure on the message being handled.
    LRESULT Default();
    // Called before the window is subclassed (controls add their styles here).
    virtual void PreSubclassWindow() {}

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    WNDPROC m_oldProc = nullptr;
    struct CurrentMessage { UINT msg; WPARAM wp; LPARAM lp; } m_current{};
    friend class CDialogBase;
};

class CDialogBase : public CWindowBase {
public:
    CDialogBase(HINSTANCE instance, UINT templateId) : m_instance(instance), m_templateId(templateId) {}
    ~CDialogBase() override;

    // A modeless dialog from the template; null on failure.
    HWND Create(HWND parent);
    // Creates the dialog without a parent and runs its message loop (keyboard handled as in a
    // dialog: Enter and Esc become IDOK and IDCANCEL) until a quit message; returns the code
    // the quit message carries. -1 when the dialog cannot be made.
    int RunModalLoop();
    // Ends RunModalLoop with `code` through a quit message. A modal loop of the system that
    // runs meanwhile (moving the window, its system menu) may take the quit message for
    // itself; the code is kept, so the window ends all the same once that loop returns.
    void EndModalLoop(int code);
    void DestroyWindow();

    HINSTANCE Instance() const { return m_instance; }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    // Every message of the dialog; set `handled` and return the message's result to answer
    // it, else the dialog manager's default handling runs.
    virtual INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled);

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND, UINT, WPARAM, LPARAM);
    HINSTANCE m_instance;
    UINT m_templateId;
    bool m_ownsWindow = false;
    bool m_endRequested = false;
    int m_endCode = 0;
};

// Answers WM_PAINT of `hwnd` by calling paint(dc) between BeginPaint and EndPaint.
template <class Paint>
void PaintWindow(HWND hwnd, Paint&& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) paint(dc);
    EndPaint(hwnd, &ps);
}

// RAII holders for the GDI objects of one paint.
class MemorySurface {
public:
    // A device context compatible with `target`, with a compatible bitmap of w x h selected.
    MemorySurface(HDC target, int w, int h);
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;
    HDC dc() const { return m_dc.get(); }
    HBITMAP bitmap() const { return m_bitmap.get(); }
    bool ok() const { return m_dc && m_bitmap; }
    void Fill(COLORREF colour);
    // Copies the whole surface to (x, y) of `target`, leaving out the key colour.
    void CopyKeyed(HDC target, int x, int y, COLORREF key) const;

private:
    zq::MemoryDC m_dc;
    zq::UniqueBitmap m_bitmap;
    zq::SelectedObject m_selected;  // the bitmap, while both exist
    int m_w, m_h;
};

// The project's scoped holders, under the names this layer has always used.
using zq::GdiObject;
using zq::SelectedObject;
using zq::UniqueHandle;
