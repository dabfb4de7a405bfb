// Front ends of the tip windows: every module shows its tips and message boxes through these.
// Each one makes the tip manager on first use and passes its arguments on.
#pragma once

#include <windows.h>

#include <string>

#include "common/FastDelegate.h"
#include "logicbase/LogicBaseApi.h"
#include "logicbase/SkinObserver.h"

class ILogicModeMgr;

namespace XCommonLogicFunc {

// kind 1: one button (result 0); 2: ok 0 / cancel 1; 3: ok 0 / cancel 1 / retry 2. A text that
// begins with "CY" shows the join button, whose press posts 0x80D to the parent instead.
ZQ_LOGICBASE_API HWND ShowMessageDialog(const wchar_t* text, HWND parent, int kind,
                                        fastdelegate::FastDelegate1<int> onResult, int x, int y);
ZQ_LOGICBASE_API HWND ShowMessageBottomTipDialog(const wchar_t* text, HWND parent, int kind,
                                                 fastdelegate::FastDelegate1<int> onResult, int x,
                                                 int y, const wchar_t* bottomText);
ZQ_LOGICBASE_API void HideMessageDialog();
// An auto-closing tip shown for milliseconds, placed at the offset (x, y).
ZQ_LOGICBASE_API HWND ShowNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y);
// The same, centred on the parent.
ZQ_LOGICBASE_API HWND ShowParentCenterNormalTip(const wchar_t* text, HWND parent, int milliseconds,
                                                int x, int y);
// A tip without a timer, shown or hidden.
ZQ_LOGICBASE_API HWND ShowNormalTip(const wchar_t* text, HWND parent, bool show);
// A bubble at the screen point (x, y); direction 0 down, 1 left, 2 right, 3 up.
ZQ_LOGICBASE_API void ShowBubbleTip(const wchar_t* text, HWND window, int direction, int x, int y);
ZQ_LOGICBASE_API void HideBubbelTip(HWND window, int direction);
ZQ_LOGICBASE_API void DelBubbleTip(HWND window);
ZQ_LOGICBASE_API void SetSkinObserver_Logic(ObserverImpl<int, SkinChangedParam>* observer);

// The login module's window: logic message 50 to module 2, whose out value (preset 0) is the
// window. Null without a manager or a login module.
ZQ_LOGICBASE_API HWND GetLoginModeHwnd(ILogicModeMgr* manager);

// The message part of a chat text: everything before the VIP marker "#@$%#$@". A null or empty
// text, or one without the marker, gives an empty text.
ZQ_LOGICBASE_API std::wstring GetMessageDataFromString(const wchar_t* text);

}  // namespace XCommonLogicFunc
