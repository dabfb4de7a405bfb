// The small window beside the family list that shows a family's name, master, member count and
// notice. It stays registered with the data store, so the own family's count follows the list.
#pragma once

#include <cstdint>

#include "UIlib.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class FamilyDataStore;

class zqDlgGroupDetail : public WindowImplBase {
public:
    // `store` null: the process's store.
    explicit zqDlgGroupDetail(IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);

    ~zqDlgGroupDetail() override;

    LPCTSTR GetWindowClassName() const override { return L"zqFamilyGroup_DetailInfo"; }
    std::wstring GetSkinFile() override { return L"zqFamilyGroup_DetailInfo.xml"; }
    void OnWindowInit() override {}
    void Init() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // (x, y): a screen point beside the clicked family (a point of the frame window's client
    // area when the dialog is its child).
    void ShowDetail(uint32_t groupId, int x, int y);
    void RefreshDetail();
    void HideDetail();

    uint32_t ShownGroup() const { return m_groupId; }

private:
    bool OnCloseClick(void* param);

    IMainLogicMode* m_pMainMode;
    DuiLib::CControlUI* m_pName = nullptr;
    DuiLib::CControlUI* m_pMasterName = nullptr;
    DuiLib::CControlUI* m_pUserCount = nullptr;
    DuiLib::CRichEditUI* m_pNotify = nullptr;
    uint32_t m_groupId = 0;
    FamilyDataStore* m_pStore;
};
