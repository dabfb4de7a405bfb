// Helpers of XCommonLogicFunc that other modules call through the manager or on chat texts.
#include <windows.h>

#include <cwchar>
#include <string>

#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/LogicRecords.h"

namespace XCommonLogicFunc {

namespace {
// Puts the sender's VIP level behind a chat text; the text before it is the message.
const wchar_t kVipMarker[] = L"#@$%#$@";
}  // namespace

HWND GetLoginModeHwnd(ILogicModeMgr* manager) {
    HWND window = nullptr;
    if (!manager) return window;
    LogicMsgHead head = {LMS_GET_LOGIN_HWND};
    manager->SendLogicMsg(2, &head, nullptr, 0, &window);
    return window;
}

std::wstring GetMessageDataFromString(const wchar_t* text) {
    if (!text || !*text) return std::wstring();
    const wchar_t* marker = std::wcsstr(text, kVipMarker);
    if (!marker) return std::wstring();
    return std::wstring(text, marker);
}

}  // namespace XCommonLogicFunc
