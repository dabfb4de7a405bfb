#include "family/ui/FaceSelDlg.h"

#include "logicbase/XClientCommon.h"

using namespace DuiLib;

namespace FamilyUi {

namespace {
const char kLogPrefix[] = "Family_";
}

CFaceSelDlg::CFaceSelDlg()
    : m_pFaceCtrl(nullptr), m_pFaceTable(nullptr), m_nPickedId(-1), m_nPickedNumber(-1) {}

LPCTSTR CFaceSelDlg::GetWindowClassName() const { return L"zqFamilyGroup_FaceSelDlg"; }
std::wstring CFaceSelDlg::GetSkinFile() { return L"zqFamilyGroup_FaceSelDlg.xml"; }

CControlUI* CFaceSelDlg::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && _wcsicmp(pstrClass, L"FaceCtrl") == 0) return new CFaceCtrl;
    return nullptr;
}

void CFaceSelDlg::Init() {
    WindowImplBase::Init();
    m_pFaceCtrl = static_cast<CFaceCtrl*>(m_paintManager.FindControl(L"FaceCtrl1"));
    if (m_pFaceCtrl && !m_pFaceCtrl->GetInterface(L"FaceCtrl")) m_pFaceCtrl = nullptr;
    if (!m_pFaceCtrl) return;
    m_pFaceCtrl->Setup(m_pFaceTable);
    m_nPickedId = -1;
    m_nPickedNumber = -1;
    m_sPickedFile.clear();
}

void CFaceSelDlg::HideDlg(const char* reason) {
    XClientCommon::Print_Log(kLogPrefix, "HideDlg  %s", reason);
    ShowWindow(false, false);
}

LRESULT CFaceSelDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && ::IsWindowVisible(m_hWnd)) {
        // A picker that is hidden already (hiding it deactivates it) has nothing to log.
        HideDlg("WA_INACTIVE");
        XClientCommon::Print_Log(kLogPrefix, "HideDlg  bMsg = %d", 0);
    } else if (uMsg == WM_CLOSE) {
        // Only hidden: the chat window shows the same picker again next time.
        HideDlg("WM_CLOSE");
        XClientCommon::Print_Log(kLogPrefix, "HideDlg  bMsg = %d", 0);
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CFaceSelDlg::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CFaceSelDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        ShowWindow(false, false);
        return 1;
    }
    return 0;
}

void CFaceSelDlg::Notify(TNotifyUI& msg) {
    if (m_pFaceCtrl && msg.pSender == m_pFaceCtrl && msg.sType && wcscmp(msg.sType, L"click") == 0) {
        // The face of the picture drawn in the cell: a face whose picture failed to load has
        // no cell, so the table index and the cell index differ after it.
        const FaceItem* face = m_pFaceCtrl->GetCellFace(static_cast<int>(msg.lParam));
        if (!face) return;
        m_nPickedId = face->id;
        m_nPickedNumber = face->number;
        m_sPickedFile = face->file;
        XClientCommon::Print_Log(kLogPrefix, "HideDlg  Notify click");
        ShowWindow(false, false);
        XClientCommon::Print_Log(kLogPrefix, "HideDlg  bMsg = %d", 1);
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessage(parent, WM_FACE_PICKED, 0, 0);
        return;
    }
    WindowImplBase::Notify(msg);
}

}  // namespace FamilyUi
