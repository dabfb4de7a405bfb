// The text and interval of the chat window's timed message.
#pragma once

#include <string>

#include "UIlib.h"
#include "logicbase/WindowImplBase.h"

class FamilyDataStore;
class IGroupChatHost;

// Seconds, in the order the combo box lists them.
constexpr int kTimedSendIntervals[] = {10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600, 7200};
constexpr int kTimedSendMaxChars = 200;

class zqDlgTimeSend : public WindowImplBase {
public:
    explicit zqDlgTimeSend(FamilyDataStore* store = nullptr);
    void SetHost(IGroupChatHost* host) { m_pHost = host; }

    ~zqDlgTimeSend() override;

    LPCTSTR GetWindowClassName() const override { return L"zqFamilyGroup_TimeSend"; }
    std::wstring GetSkinFile() override { return L"zqFamilyGroup_TimeSend.xml"; }
    void OnWindowInit() override {}
    void Init() override;

    void ShowTimeSend();

private:
    bool OnHide(void* param);
    bool OnOk(void* param);

    IGroupChatHost* m_pHost = nullptr;
    DuiLib::CRichEditUI* m_pText = nullptr;   // "EditUI_TimeMsg"
    DuiLib::CComboUI* m_pTimes = nullptr;     // "ComboUI_Times"
    FamilyDataStore* m_pStore;
};
