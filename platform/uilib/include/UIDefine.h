// Basic definitions shared by every part of the toolkit: export macro, event and
// notification records, the small interfaces windows and controls implement.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <olectl.h>
#include <tchar.h>
#include <stddef.h>

#ifdef UILIB_EXPORTS
#define UILIB_API __declspec(dllexport)
#else
#define UILIB_API __declspec(dllimport)
#endif

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Control state bits (m_uButtonState and friends). UISTATE_PUSHED is 0x10 on purpose:
// owner-drawn controls outside the toolkit test that exact bit.
enum {
    UISTATE_FOCUSED  = 0x01,
    UISTATE_SELECTED = 0x02,
    UISTATE_DISABLED = 0x04,
    UISTATE_HOT      = 0x08,
    UISTATE_PUSHED   = 0x10,
    UISTATE_READONLY = 0x20,
    UISTATE_CAPTURED = 0x40,
};

// Flags for CControlUI::FindControl.
enum {
    UIFIND_ALL       = 0x00,
    UIFIND_VISIBLE   = 0x01,
    UIFIND_ENABLED   = 0x02,
    UIFIND_HITTEST   = 0x04,
    UIFIND_TOP_FIRST = 0x08,
    UIFIND_ME_FIRST  = 0x80,
};

// Control flags (GetControlFlags).
enum {
    UIFLAG_TABSTOP   = 0x01,
    UIFLAG_SETCURSOR = 0x02,
    UIFLAG_WANTRETURN = 0x04,
};

// Events the manager hands to a control's DoEvent.
enum UIEVENT {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SYSKEY,
    UIEVENT__KEYEND,
    UIEVENT__MOUSEBEGIN,
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_RBUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT__MOUSEEND,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_WINDOWSIZE,
    UIEVENT_SETCURSOR,
    UIEVENT_TIMER,
    UIEVENT_NOTIFY,
    UIEVENT_COMMAND,
    UIEVENT_IME,
    UIEVENT__LAST,
};

// An input event routed to a control.
struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    TCHAR chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A notification sent by a control to its delegates and to the manager's notifiers.
// sType points to a string that lives as long as the record (the manager keeps a copy
// for asynchronous delivery).
struct TNotifyUI {
    LPCTSTR sType = nullptr;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class UILIB_API INotifyUI {
public:
    virtual ~INotifyUI() {}
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees window messages before the manager routes them to controls.
class UILIB_API IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() {}
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Called by the dialog builder for element names it does not know.
class UILIB_API IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() {}
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Colours are 0xAARRGGBB. 0 means "none"; an alpha of 0 on any other value draws opaque.
inline COLORREF ArgbToColorRef(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Window messages private to the toolkit (registered once per process is not needed: the
// range WM_APP+0x3F00.. is kept clear of the system's own WM_USER based messages).
enum {
    UIMSG_ASYNCNOTIFY   = WM_APP + 0x3F01,
    UIMSG_DELAYEDCLEAN  = WM_APP + 0x3F02,
};

// Win32 timer ids of control timers: the low word always lies in this range, so the
// window's own timers (whose ids the system passes on as LOWORD(wParam)) never collide.
enum {
    UITIMER_ID_FIRST = 0xF000,
    UITIMER_ID_LAST  = 0xFFFF,
};

} // namespace DuiLib
