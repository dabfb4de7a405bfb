// Lists (no header), their elements, the multi-column desk list and the combo box.
#pragma once
#include "UICommonControls.h"
#include <unordered_set>

namespace DuiLib {

// Text and colours a list lends its elements.
struct UILIB_API TListInfoUI {
    int nColumns = 0;
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding = {0, 0, 0, 0};
    DWORD dwTextColor = 0xFF000000;
    DWORD dwBkColor = 0;
    CDuiString sBkImage;
    bool bAlternateBk = false;
    DWORD dwSelectedTextColor = 0xFF000000;
    DWORD dwSelectedBkColor = 0xFFC1E3FF;
    CDuiString sSelectedImage;
    DWORD dwHotTextColor = 0xFF000000;
    DWORD dwHotBkColor = 0xFFE9F5FF;
    CDuiString sHotImage;
    DWORD dwDisabledTextColor = 0xFFCCCCCC;
    DWORD dwDisabledBkColor = 0xFFFFFFFF;
    CDuiString sDisabledImage;
    DWORD dwLineColor = 0;
    bool bShowHtml = false;
    bool bMultiExpandable = false;
};

class UILIB_API IListOwnerUI {
public:
    virtual ~IListOwnerUI() {}
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
};

class UILIB_API IListItemUI {
public:
    virtual ~IListItemUI() {}
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool bSelect = true) = 0;
    virtual bool IsExpanded() const = 0;
    virtual bool Expand(bool bExpand = true) = 0;
    virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

// A vertical, scrollable list of IListItemUI elements. Selecting an element sends
// "itemselect" (wParam new index, lParam old index).
class UILIB_API CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    UINT GetControlFlags() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;

    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    TListInfoUI* GetListInfo() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;

    void SetItemFont(int index);
    void SetItemTextStyle(UINT uStyle);
    void SetItemTextPadding(RECT rc);
    void SetItemTextColor(DWORD dwTextColor);
    void SetItemBkColor(DWORD dwBkColor);
    void SetSelectedItemTextColor(DWORD dwTextColor);
    void SetSelectedItemBkColor(DWORD dwBkColor);
    void SetHotItemTextColor(DWORD dwTextColor);
    void SetHotItemBkColor(DWORD dwBkColor);
    void SetDisabledItemTextColor(DWORD dwTextColor);
    void SetItemShowHtml(bool bShowHtml = true);
    bool IsItemShowHtml();
    void EnsureVisible(int iIndex);

protected:
    void ReindexFrom(int iIndex);
    int m_iCurSel;
    TListInfoUI m_ListInfo;
};

class UILIB_API CListElementUI : public CControlUI, public IListItemUI {
public:
    CListElementUI();
    LPCTSTR GetClass() const override;
    UINT GetControlFlags() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetEnabled(bool bEnable = true) override;

    int GetIndex() const override;
    void SetIndex(int iIndex) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* pOwner) override;
    void SetVisible(bool bVisible = true) override;
    bool IsSelected() const override;
    bool Select(bool bSelect = true) override;
    bool IsExpanded() const override;
    bool Expand(bool bExpand = true) override;
    void Invalidate();
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DrawItemBk(HDC hDC, const RECT& rcItem);

protected:
    int m_iIndex;
    bool m_bSelected;
    UINT m_uButtonState;
    IListOwnerUI* m_pOwner;
};

class UILIB_API CListLabelElementUI : public CListElementUI {
public:
    CListLabelElementUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

// An element that is also a container (menu elements nest their submenu items in it).
// Button-down sends "itemclick" and then selects the element.
class UILIB_API CListContainerElementUI : public CContainerUI, public IListItemUI {
public:
    CListContainerElementUI();
    LPCTSTR GetClass() const override;
    UINT GetControlFlags() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    int GetIndex() const override;
    void SetIndex(int iIndex) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* pOwner) override;
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    bool IsSelected() const override;
    bool Select(bool bSelect = true) override;
    bool IsExpanded() const override;
    bool Expand(bool bExpand = true) override;
    void Invalidate();
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    void DrawItemBk(HDC hDC, const RECT& rcItem);

protected:
    int m_iIndex;
    bool m_bSelected;
    UINT m_uButtonState;
    IListOwnerUI* m_pOwner;
};

// A scrollable container that lays its items out in n columns of equal width; each row is
// as high as the highest fixed height of its items. Any control can be an item.
//
// Virtual mode (SetVirtual(true)), for lists of thousands of rows built from a template: an
// item added then is a shell that carries its fixed height, and its content is made only when
// the item first comes into view (or when MakeRow asks for it): OnMakeRow's handlers get the
// item (the CControlUI*) and fill it. Everything else sees the whole list as it is: counts,
// indexes and order, the scroll range (the shells' heights), hit tests and painting. A made
// item stays made and keeps its state (a selection, a highlight) when it scrolls out of view.
class UILIB_API DeskListUI : public CContainerUI {
public:
    DeskListUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetFixedColumns(int nColumns);
    int GetFixedColumns() const;

    void SetVirtual(bool bVirtual);
    bool IsVirtual() const;
    // False only for an item of this list added in virtual mode and not made yet.
    bool IsRowMade(CControlUI* pControl) const;
    // Makes the item now when it is one of this list's items still waiting; true when it is made.
    bool MakeRow(CControlUI* pControl);
    CEventSource OnMakeRow;

    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    void SetPos(RECT rc) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    // Scrolling moves only the rows that enter or leave the view (rows out of view keep
    // their last position, which lies outside the view).
    void SetScrollPos(SIZE szPos) override;

protected:
    void PositionRows(int firstRow, int lastRow);
    void VisibleRows(int& first, int& last) const;
    bool MakeRows(int firstRow, int lastRow);   // true when one was made

    bool m_bVirtual;
    std::unordered_set<CControlUI*> m_waiting;   // virtual items not made yet

    int m_nColumns;
    int m_nDefaultRowHeight;
    std::vector<int> m_rowTops;     // top of each row in content coordinates
    std::vector<int> m_rowHeights;
    std::vector<int> m_rowFirst;    // index in m_items of each row's first item
    RECT m_rcContent;
    int m_colWidth;
    int m_iFirstRow;
    int m_iLastRow;
};

class CComboWnd;

// A combo box: the items are list elements shown in a drop-down window; the face shows the
// selected item's text. GetCurSel is -1 when nothing is selected.
class UILIB_API CComboUI : public CContainerUI, public IListOwnerUI {
    friend class CComboWnd;
public:
    CComboUI();
    ~CComboUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void DoInit() override;
    CDuiString GetText() const override;
    void SetEnabled(bool bEnable = true) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;

    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    TListInfoUI* GetListInfo() override;
    bool Activate() override;
    // Whether the drop-down window is open.
    bool IsDropped() const;
    void CloseDropDown();

    SIZE GetDropBoxSize() const;
    void SetDropBoxSize(SIZE szDropBox);
    void SetNormalImage(LPCTSTR pStrImage);
    void SetHotImage(LPCTSTR pStrImage);
    void SetPushedImage(LPCTSTR pStrImage);
    void SetDisabledImage(LPCTSTR pStrImage);
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);

    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    CComboWnd* m_pWindow;
    int m_iCurSel;
    RECT m_rcTextPadding;
    SIZE m_szDropBox;
    UINT m_uButtonState;
    CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;
    TListInfoUI m_ListInfo;
};

} // namespace DuiLib
