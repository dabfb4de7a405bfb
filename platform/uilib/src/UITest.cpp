/*
 * Drives controls from test code without a real mouse or keyboard and records the notifications
 * that result. The UITest functions find a control by name, build the events that user input would
 * cause and pass them straight to the control, while CNotifyRecorder listens on the manager and
 * keeps a log to check afterwards. An event handler may destroy its control, so multi-step actions
 * ask the manager whether the control is still valid before they go on. Further helpers pump
 * messages and read back rendered pixels.
 */
#include "Internal.h"

namespace DuiLib {
using namespace detail;

CNotifyRecorder::CNotifyRecorder(CPaintManagerUI* pm) : m_pm(pm) {
    if (m_pm) m_pm->AddNotifier(this);
}

CNotifyRecorder::~CNotifyRecorder() {
    // The recorder does not own the manager and may outlive it, so it unregisters only while the
    // manager still exists.
    if (m_pm && IsManagerAlive(m_pm)) m_pm->RemoveNotifier(this);
}

void CNotifyRecorder::Notify(TNotifyUI& msg) {
    TRecordedNotify r;
    r.sType = msg.sType ? msg.sType : L"";
    r.pSender = msg.pSender;
    // The sender's name is copied at the time of the notification, so Lines works later even if
    // the control is gone.
    r.sSender = msg.pSender ? msg.pSender->GetName().GetData() : L"";
    r.wParam = msg.wParam;
    r.lParam = msg.lParam;
    r.ptMouse = msg.ptMouse;
    m_log.push_back(r);
}

std::vector<std::wstring> CNotifyRecorder::Lines() const {
    std::vector<std::wstring> v;
    for (auto& r : m_log) v.push_back(r.sType + L":" + r.sSender);
    return v;
}

int CNotifyRecorder::Count(LPCTSTR type) const {
    int n = 0;
    for (auto& r : m_log)
        if (r.sType == type) ++n;
    return n;
}

bool UITest::Notify(CPaintManagerUI* pm, LPCTSTR name, LPCTSTR type, WPARAM wParam, LPARAM lParam) {
    if (!pm) return false;
    CControlUI* c = pm->FindControl(name);
    if (!c) return false;
    pm->SendNotify(c, type, wParam, lParam);
    return true;
}

POINT UITest::Center(CControlUI* c) {
    if (!c) return POINT{0, 0};
    RECT rc = c->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

static void Fire(CControlUI* c, int type, POINT pt, WPARAM w = 0) {
    CPaintManagerUI* pm = c->GetManager();
    // The manager learns the position before the event goes out, so a handler that asks it for the
    // mouse sees the same point as in the event.
    if (pm) pm->SetTestMouse(pt);
    TEventUI e;
    e.Type = type;
    e.pSender = c;
    e.dwTimestamp = ::GetTickCount();
    e.ptMouse = pt;
    e.wParam = w;
    c->Event(e);
}

bool UITest::ClickControl(CControlUI* c) {
    if (!c) return false;
    CPaintManagerUI* pm = c->GetManager();
    POINT pt = Center(c);
    if (pm) pm->SetTestHover(c, pt);
    else Fire(c, UIEVENT_MOUSEENTER, pt);
    // A control that vanishes halfway still counts as clicked. True means that the input was
    // delivered, not that every step was sent.
    if (pm && !pm->IsValidControl(c)) return true;
    if (pm && (c->GetControlFlags() & UIFLAG_TABSTOP)) pm->SetFocus(c);
    Fire(c, UIEVENT_BUTTONDOWN, pt, MK_LBUTTON);
    if (pm && !pm->IsValidControl(c)) return true;
    Fire(c, UIEVENT_BUTTONUP, pt);
    return true;
}

bool UITest::Click(CPaintManagerUI* pm, LPCTSTR name) {
    if (!pm) return false;
    return ClickControl(pm->FindControl(name));
}

bool UITest::DoubleClick(CPaintManagerUI* pm, LPCTSTR name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    if (!c) return false;
    // Follows the Windows order for a double click: down, up, double click, up. The first pair
    // comes from ClickControl, so handlers for a single click run as well.
    ClickControl(c);
    if (!pm->IsValidControl(c)) return true;
    POINT pt = Center(c);
    Fire(c, UIEVENT_DBLCLICK, pt, MK_LBUTTON);
    if (!pm->IsValidControl(c)) return true;
    Fire(c, UIEVENT_BUTTONUP, pt);
    return true;
}

bool UITest::RightClick(CPaintManagerUI* pm, LPCTSTR name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    if (!c) return false;
    POINT pt = Center(c);
    pm->SetTestHover(c, pt);
    if (!pm->IsValidControl(c)) return true;
    Fire(c, UIEVENT_RBUTTONDOWN, pt, MK_RBUTTON);
    if (!pm->IsValidControl(c)) return true;
    Fire(c, UIEVENT_CONTEXTMENU, pt, (WPARAM)c);
    return true;
}

bool UITest::Hover(CPaintManagerUI* pm, LPCTSTR name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    if (!c) return false;
    pm->SetTestHover(c, Center(c));
    return true;
}

bool UITest::Leave(CPaintManagerUI* pm, LPCTSTR name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    if (!c) return false;
    // If the manager regards this control as hovered, the leave goes through the manager to keep
    // its hover record in step; otherwise the event is sent directly.
    if (pm->GetEventHover() == c) pm->SetTestHover(nullptr, POINT{-1, -1});
    else Fire(c, UIEVENT_MOUSELEAVE, POINT{-1, -1});
    return true;
}

bool UITest::Key(CPaintManagerUI* pm, UINT vk, bool ctrl, bool alt) {
    if (!pm || !pm->GetFocus()) return false;
    CControlUI* c = pm->GetFocus();
    TEventUI e;
    e.Type = alt ? UIEVENT_SYSKEY : UIEVENT_KEYDOWN;
    e.pSender = c;
    e.dwTimestamp = ::GetTickCount();
    e.chKey = (TCHAR)vk;
    e.wParam = vk;
    e.wKeyState = (WORD)((ctrl ? MK_CONTROL : 0) | (alt ? MK_ALT : 0));
    c->Event(e);
    // The character follows only without Ctrl or Alt, and the control is checked again because the
    // key-down handler may have removed it.
    if (!alt && !ctrl && pm->IsValidControl(c) && ((vk >= 0x20 && vk < 0x7F) || vk == VK_RETURN)) {
        TEventUI ch = e;
        ch.Type = UIEVENT_CHAR;
        // Letter keys carry upper-case codes, and with no Shift they type lower case: 0x41 for A
        // becomes 0x61 for a.
        ch.chKey = (TCHAR)(vk == VK_RETURN ? L'\r' : ((vk >= L'A' && vk <= L'Z') ? vk + 32 : vk));
        ch.wParam = ch.chKey;
        c->Event(ch);
    }
    return true;
}

int UITest::PumpAsync(CPaintManagerUI* pm) { return pm ? pm->PumpAsync() : 0; }

void UITest::PumpMessages(DWORD ms) {
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (!CPaintManagerUI::TranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        }
        // With ms at 0 the queue is emptied once and the function returns. The unsigned
        // subtraction stays right when the tick counter wraps.
        if (ms == 0 || ::GetTickCount() - start >= ms) break;
        ::MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    }
}

HBITMAP UITest::Render(CPaintManagerUI* pm, int cx, int cy) { return pm ? pm->RenderToBitmap(cx, cy) : NULL; }

bool UITest::SaveBitmap(HBITMAP hBitmap, LPCTSTR pstrPngFile) { return CRenderEngine::SaveBitmapPng(hBitmap, pstrPngFile); }

DWORD UITest::PixelAt(HBITMAP hBitmap, int x, int y) {
    DIBSECTION ds = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; other bitmaps give 0, which looks
    // the same as a fully transparent black pixel.
    if (!hBitmap || ::GetObject(hBitmap, sizeof(ds), &ds) != sizeof(ds) || !ds.dsBm.bmBits) return 0;
    if (x < 0 || y < 0 || x >= ds.dsBm.bmWidth || y >= ds.dsBm.bmHeight) return 0;
    const BYTE* row = static_cast<const BYTE*>(ds.dsBm.bmBits) + (size_t)y * ds.dsBm.bmWidthBytes;
    // Assumes 4 bytes per pixel, stored as blue, green, red, alpha. The bytes 10 20 30 FF come
    // back as 0xFF302010.
    const BYTE* p = row + x * 4;
    return ((DWORD)p[3] << 24) | ((DWORD)p[2] << 16) | ((DWORD)p[1] << 8) | p[0];
}

} // namespace DuiLib
