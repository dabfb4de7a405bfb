// Containers and layouts. A container owns its children (unless auto-destroy is off);
// removal defers destruction to a posted message so that a control may be removed from
// inside one of its own notifications.
#pragma once
#include "UIControl.h"

namespace DuiLib {

class CScrollBarUI;

class UILIB_API IContainerUI {
public:
    virtual ~IContainerUI() {}
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    virtual bool Remove(CControlUI* pControl) = 0;
    virtual bool RemoveAt(int iIndex) = 0;
    virtual void RemoveAll() = 0;
};

class UILIB_API CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    virtual ~CContainerUI();

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetMouseEnabled(bool bEnable = true) override;

    virtual RECT GetInset() const;
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const;
    virtual void SetChildPadding(int iPadding);
    virtual bool IsAutoDestroy() const;
    virtual void SetAutoDestroy(bool bAuto);
    virtual bool IsDelayedDestroy() const;
    virtual void SetDelayedDestroy(bool bDelayed);

    // Finds a control of this subtree by name (works without a manager).
    CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

    void SetPos(RECT rc) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE szPos);
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    virtual CScrollBarUI* GetVerticalScrollBar() const;
    virtual CScrollBarUI* GetHorizontalScrollBar() const;

protected:
    // Lays out floating children (positions relative to this container).
    virtual void SetFloatPos(int iIndex);
    // Shows or hides the scroll bars for a content size and places them.
    virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

    CStdPtrArray m_items;
    RECT m_rcInset;
    int m_iChildPadding;
    bool m_bAutoDestroy;
    bool m_bDelayedDestroy;
    bool m_bMouseChildEnabled_unused;
    bool m_bScrollProcess;  // re-entrancy guard of ProcessScrollBar
    CScrollBarUI* m_pVerticalScrollBar;
    CScrollBarUI* m_pHorizontalScrollBar;

private:
    // A bar of the container is no element of the skin: it takes the window's "ScrollBar"
    // defaults, then "VScrollBar" or "HScrollBar", then the container's own bar style, once
    // the container has a manager.
    void StyleScrollBar(bool vertical);
    CDuiString m_sVScrollStyle, m_sHScrollStyle;
    bool m_bVScrollStyled = false, m_bHScrollStyled = false;
};

class UILIB_API CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc) override;
};

class UILIB_API CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc) override;
};

// Shows one child at a time. Sends "tabsetpos" (asynchronously, only when its rectangle
// changed) after it was laid out.
class UILIB_API CTabLayoutUI : public CContainerUI {
public:
    CTabLayoutUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    int GetCurSel() const;
    virtual bool SelectItem(int iIndex);
    virtual bool SelectItem(CControlUI* pControl);

    void SetPos(RECT rc) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    int m_iCurSel;
    RECT m_rcLastNotified;
    int m_iPendingSel;
};

} // namespace DuiLib
