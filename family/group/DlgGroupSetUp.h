// The master's settings of the own family: notice, signature and automatic acceptance of join
// requests. Texts go back as the server sent them unless the master changed them.
#pragma once

#include <string>

#include "UIlib.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class FamilyDataStore;
class IGroupChatHost;

class zqDlgGroupSetUp : public WindowImplBase {
public:
    zqDlgGroupSetUp(IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);
    void SetHost(IGroupChatHost* host) { m_pHost = host; }

    ~zqDlgGroupSetUp() override;

    LPCTSTR GetWindowClassName() const override { return L"zqFamilyGroup_SetUp"; }
    std::wstring GetSkinFile() override { return L"zqFamilyGroup_SetUp.xml"; }
    void OnWindowInit() override {}
    void Init() override;

    void ShowSetUp();
    // The option shows the stored flag of the mastered family (the chat window calls it when
    // the server reports the flag).
    void RefreshOption();

private:
    bool OnHide(void* param);
    bool OnOk(void* param);
    bool OnOption(void* param);
    std::wstring EditText(DuiLib::CControlUI* edit) const;

    IMainLogicMode* m_pMainMode;
    IGroupChatHost* m_pHost = nullptr;
    DuiLib::CControlUI* m_pNotice = nullptr;      // "EditUI_GongGao"
    DuiLib::CControlUI* m_pSignature = nullptr;   // "EditUI_QianMing"
    DuiLib::COptionUI* m_pAutoJoin = nullptr;     // "OptionUI_CheckAutoJoin"
    // What the edits were filled with, wide and as received: an unchanged text goes back as
    // its original bytes.
    std::wstring m_shownNotice, m_shownSignature;
    std::string m_originalNotice, m_originalSignature;
    uint32_t m_filledGroup = 0;
    bool m_filled = false;
    FamilyDataStore* m_pStore;
};
