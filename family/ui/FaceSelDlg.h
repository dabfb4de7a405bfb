// The face picker: a popup holding the face grid. It hides when it loses activation or is
// asked to close, and posts WM_FACE_PICKED to its parent after a pick.
#pragma once
#include <string>

#include "family/ui/FaceCtrl.h"
#include "logicbase/WindowImplBase.h"

namespace FamilyUi {

constexpr UINT WM_FACE_PICKED = 0x80B;

class CFaceSelDlg : public WindowImplBase {
public:
    CFaceSelDlg();

    LPCTSTR GetWindowClassName() const override;
    std::wstring GetSkinFile() override;
    void OnWindowInit() override {}
    void Init() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    void SetFaceTable(const FaceTable* table) { m_pFaceTable = table; }
    CFaceCtrl* GetFaceCtrl() const { return m_pFaceCtrl; }
    int GetPickedId() const { return m_nPickedId; }
    int GetPickedNumber() const { return m_nPickedNumber; }
    const std::wstring& GetPickedFile() const { return m_sPickedFile; }

private:
    void HideDlg(const char* reason);

    CFaceCtrl* m_pFaceCtrl;
    const FaceTable* m_pFaceTable;
    int m_nPickedId;
    int m_nPickedNumber;
    std::wstring m_sPickedFile;
};

}  // namespace FamilyUi
