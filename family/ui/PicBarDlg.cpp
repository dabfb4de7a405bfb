/*
 * Hides the bar and, for a click on the save button, passes a command on through the target edit.
 * Init looks the buttons up once the base has built the skin, and Notify compares senders with
 * those pointers.
 */
#include "family/ui/PicBarDlg.h"

#include "family/ui/ButtonExUI.h"

using namespace DuiLib;

namespace FamilyUi {

CPicBarDlg::CPicBarDlg()
    : m_pTargetEdit(nullptr), m_pBtnAddFace(nullptr), m_pBtnSaveAs(nullptr), m_pBtnEditFace(nullptr),
      m_pBtnSearchFace(nullptr), m_pBtnShareFace(nullptr) {}

LPCTSTR CPicBarDlg::GetWindowClassName() const { return L"zqFamilyGroup_PicBarDlg"; }
std::wstring CPicBarDlg::GetSkinFile() { return L"zqFamilyGroup_PicBarDlg.xml"; }

CControlUI* CPicBarDlg::CreateControl(LPCTSTR pstrClass) {
    // The class name matches in any letter case; null means no control is made here.
    if (pstrClass && _wcsicmp(pstrClass, L"ButtonEx") == 0) return new CButtonExUI;
    return nullptr;
}

void CPicBarDlg::Init() {
    WindowImplBase::Init();
    m_pBtnAddFace = m_paintManager.FindControl(L"btnAddFace");
    m_pBtnSaveAs = m_paintManager.FindControl(L"btnSaveAs");
    m_pBtnEditFace = m_paintManager.FindControl(L"btnEditFace");
    m_pBtnSearchFace = m_paintManager.FindControl(L"btnSearchFace");
    m_pBtnShareFace = m_paintManager.FindControl(L"btnShareFace");
}

LRESULT CPicBarDlg::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Cleared so that the base class carries on with the message.
    bHandled = FALSE;
    return 0;
}

LRESULT CPicBarDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        // Escape only hides the window, so it can be shown again.
        ShowWindow(false, false);
        return 1;
    }
    return 0;
}

void CPicBarDlg::Notify(TNotifyUI& msg) {
    // The null test on the sender keeps a message without one from matching a button the skin
    // lacks.
    if (msg.sType && wcscmp(msg.sType, L"click") == 0 && msg.pSender && msg.pSender == m_pBtnSaveAs) {
        ShowWindow(false, false);
        if (m_pTargetEdit && m_pTargetEdit->GetManager()) {
            // Set before sending, because the notification itself carries only the edit, not the
            // command.
            m_pTargetEdit->SetUserData(L"Menu_SaveAs");
            m_pTargetEdit->GetManager()->SendNotify(m_pTargetEdit, L"menu_msg", 0,
                                                    reinterpret_cast<LPARAM>(m_pTargetEdit));
        }
        return;
    }
    WindowImplBase::Notify(msg);
}

}  // namespace FamilyUi
