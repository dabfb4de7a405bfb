// Test support for the system's tests: fire notifications and real clicks through a
// control's own event path, pump asynchronous work, record notifications, render and save.
#pragma once
#include "UIControl.h"
#include <string>
#include <vector>

namespace DuiLib {

struct UILIB_API TRecordedNotify {
    std::wstring sType;
    std::wstring sSender;
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT ptMouse = {0, 0};
};

// A notifier that logs every notification in order.
class UILIB_API CNotifyRecorder : public INotifyUI {
public:
    explicit CNotifyRecorder(CPaintManagerUI* pm = nullptr);
    ~CNotifyRecorder();
    void Notify(TNotifyUI& msg) override;
    void Clear() { m_log.clear(); }
    // "type:sender" lines, e.g. "click:btn_ok".
    std::vector<std::wstring> Lines() const;
    int Count(LPCTSTR type) const;
    std::vector<TRecordedNotify> m_log;

private:
    CPaintManagerUI* m_pm;
};

class UILIB_API UITest {
public:
    // SendNotify(FindControl(name), ...): false when the name is unknown.
    static bool Notify(CPaintManagerUI* pm, LPCTSTR name, LPCTSTR type, WPARAM wParam = 0,
                       LPARAM lParam = 0);
    // Button down and up at the control's centre through its DoEvent (hover first), so
    // toggling, "mouseenter", "click" and delegates run as for a real click.
    static bool Click(CPaintManagerUI* pm, LPCTSTR name);
    static bool ClickControl(CControlUI* pControl);
    static bool DoubleClick(CPaintManagerUI* pm, LPCTSTR name);
    static bool RightClick(CPaintManagerUI* pm, LPCTSTR name);
    static bool Hover(CPaintManagerUI* pm, LPCTSTR name);
    static bool Leave(CPaintManagerUI* pm, LPCTSTR name);
    // A key to the focused control (UIEVENT_KEYDOWN, then UIEVENT_CHAR for printable keys).
    static bool Key(CPaintManagerUI* pm, UINT vk, bool ctrl = false, bool alt = false);
    // Delivers queued asynchronous notifications and delayed cleanups; returns how many.
    static int PumpAsync(CPaintManagerUI* pm);
    // Runs the thread's message loop for ms milliseconds (or until the queue is empty
    // when ms is 0).
    static void PumpMessages(DWORD ms = 0);
    // The centre of a control in client coordinates.
    static POINT Center(CControlUI* pControl);
    // Lays the tree out at cx x cy and paints it into a 32-bit DIB section.
    static HBITMAP Render(CPaintManagerUI* pm, int cx, int cy);
    static bool SaveBitmap(HBITMAP hBitmap, LPCTSTR pstrPngFile);
    // Reads the colour 0xAARRGGBB of a pixel of a 32-bit DIB section.
    static DWORD PixelAt(HBITMAP hBitmap, int x, int y);
};

} // namespace DuiLib
