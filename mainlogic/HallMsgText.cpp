#include "mainlogic/HallMsgText.h"

#include "logicbase/XClientCommon.h"
#include "logicbase/XIniFileFunc.h"

std::wstring HallMsgText(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText) {
    // By full path: a bare relative name would be looked up in the Windows folder.
    wchar_t* folder = XClientCommon::charToTchar(XClientCommon::GetAppPath());
    const std::wstring file = std::wstring(folder) + L"\\config\\HallMsgConfig.ini";
    delete[] folder;
    return XIniFileFunc::GetKeyVal(file, section, key, defaultText);
}
