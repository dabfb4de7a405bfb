// The extension menus: a top menu built from a skin of "Menu" and "MenuElement" elements,
// with submenus (an element's child elements, moved into a window of their own while it is
// open) and checked items. A choice sets the sender control's user data to the item's name
// and posts WM_MENU_CHOICE to the owner window.
#pragma once
#include <string>

#include "UIlib.h"
#include "family/ui/MenuObserver.h"

namespace DuiLib {

constexpr UINT WM_MENU_CHOICE = 0x7F0;

class CMenuWnd2;

// A list without header holding only menu elements.
class CMenuUI2 : public CListUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    // The widest visible item by the summed heights of the visible items (plus the inset).
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CMenuElementUI2 : public CListContainerElementUI {
    friend class CMenuWnd2;
public:
    CMenuElementUI2();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Add(CControlUI* pControl) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetPos(RECT rc) override;
    void SetInternVisible(bool bVisible = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

    bool IsChecked() const { return m_bChecked; }
    void SetChecked(bool bChecked);
    LPCTSTR GetCheckImage() const { return m_sCheckImage; }
    bool HasSubItems() const;
    CMenuWnd2* GetSubMenuWindow() const { return m_pSubMenu; }

private:
    static bool IsMenuElement(CControlUI* c);
    void OpenSubMenu();
    void Choose();

    CMenuWnd2* m_pSubMenu;
    bool m_bChecked;
    CDuiString m_sCheckImage;
};

// Makes "Menu" and "MenuElement" for the dialog builder.
class CMenuBuilderCallback : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
};

class CMenuWnd2 : public CWindowWnd, public ContextMenuReceiver {
public:
    explicit CMenuWnd2(HWND hOwner);
    // A top menu (no parent element) from a skin, for the sender control, at a screen point;
    // or a submenu of an element. The object frees itself when its window is destroyed, and at
    // once when Init fails (null: no window, or a skin that does not build).
    HWND Init(CMenuElementUI2* pParent, STRINGorID xml, LPCTSTR pSkinType, CControlUI* pSender, int x, int y);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    int Receive(ContextMenuParam param) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    CMenuElementUI2* FindItem(LPCTSTR name);
    bool IsSubMenu() const { return m_pParentElement != nullptr; }

private:
    ~CMenuWnd2() override = default;
    void OnCreateTop();
    void OnCreateSub();
    bool IsOpenMenuWindow(HWND hWnd) const;
    bool SenderAlive() const;

    HWND m_hOwner;
    CDuiString m_sSkinType;
    CDuiString m_sXml;
    CPaintManagerUI m_pm;
    CMenuElementUI2* m_pParentElement;
    CMenuUI2* m_pSubList;
    CControlUI* m_pSender;
    POINT m_ptOpen;
    // The sender's manager and window: the sender is told of a choice only while that
    // manager still holds it (a control freed while the menu is open is never touched).
    CPaintManagerUI* m_pSenderManager;
    HWND m_hSenderWnd;
};

}  // namespace DuiLib
