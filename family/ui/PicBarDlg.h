// The small tool bar shown over a picture in a chat edit. Only "save as" acts: it hands the
// command to the chat window as a "menu_msg" from the edit.
#pragma once
#include <string>

#include "logicbase/WindowImplBase.h"

namespace FamilyUi {

class CPicBarDlg : public WindowImplBase {
public:
    CPicBarDlg();

    LPCTSTR GetWindowClassName() const override;
    std::wstring GetSkinFile() override;
    void OnWindowInit() override {}
    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SetTargetEdit(DuiLib::CControlUI* edit) { m_pTargetEdit = edit; }
    DuiLib::CControlUI* GetTargetEdit() const { return m_pTargetEdit; }

private:
    DuiLib::CControlUI* m_pTargetEdit;
    DuiLib::CControlUI* m_pBtnAddFace;
    DuiLib::CControlUI* m_pBtnSaveAs;
    DuiLib::CControlUI* m_pBtnEditFace;
    DuiLib::CControlUI* m_pBtnSearchFace;
    DuiLib::CControlUI* m_pBtnShareFace;
};

}  // namespace FamilyUi
