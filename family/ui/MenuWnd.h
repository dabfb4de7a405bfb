// The plain one-level popup menu: a skin with a list whose clicked item's name is sent to
// the control the menu belongs to as a notification.
#pragma once
#include <string>

#include "UIlib.h"

namespace FamilyUi {

// Where a menu of size opens at pt so that it stays inside the work area: moved up (left)
// to end at the bottom (right) edge, or to the top (left) edge when larger than the area.
RECT PlaceMenuRect(POINT pt, SIZE size, const RECT& work);

class CMenuWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
public:
    CMenuWnd();
    void SetSkinXml(const std::wstring& xml) { m_sXml = xml; }
    // Creates and shows the menu owned by the owner control's window; the object frees
    // itself when its window is destroyed, and at once when it cannot be shown (null).
    HWND Show(DuiLib::CControlUI* owner, int x, int y);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

private:
    ~CMenuWnd() override = default;

    // The owner control is given the choice only while its manager still holds it.
    bool OwnerAlive() const;

    DuiLib::CPaintManagerUI m_pm;
    DuiLib::CControlUI* m_pOwner;
    DuiLib::CPaintManagerUI* m_pOwnerManager;  // the owner's, whose window owns the menu
    std::wstring m_sXml;
    POINT m_ptOpen;
};

}  // namespace FamilyUi
