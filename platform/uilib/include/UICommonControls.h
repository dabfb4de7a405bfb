// Label, text, button, option, scroll bar and single-line edit.
#pragma once
#include "UIContainer.h"

namespace DuiLib {

// Declares the basic leaf controls, which share their text handling by inheritance: text, button
// and edit extend the label, and the option extends the button. Each class refines the same
// virtual hooks, with EstimateSize for measuring, DoEvent for input, SetAttribute for named
// settings and PaintText or PaintStatusImage for drawing, so a change in the label reaches the
// classes that don't override that hook. The scroll bar stands apart: it derives directly from
// CControlUI and keeps a pointer to the container it serves. The edit pairs its drawn form with a
// native window while it is being edited.
class UILIB_API CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetText(LPCTSTR pstrText) override;
    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const;
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const;
    void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const;
    void SetFont(int index);
    int GetFont() const;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    // Not const, so it can't be called through a const label.
    bool IsShowHtml();
    void SetShowHtml(bool bShowHtml = true);

    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // Drawing hook for the text alone. Button, option and edit each replace it, while CTextUI
    // inherits it.
    void PaintText(HDC hDC) override;

protected:
    DWORD m_dwTextColor;
    DWORD m_dwDisabledTextColor;
    int m_iFont;
    UINT m_uTextStyle;
    RECT m_rcTextPadding;
    bool m_bShowHtml;
    // No accessor is declared for this flag, so outside code can't set it directly; it is open to
    // this class and to derived ones.
    bool m_bAutoCalcWidth;
};

// Multi-line text (word break).
class UILIB_API CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // Measuring is the one layout or drawing step that changes here; painting goes through the
    // label's PaintText, so both must agree on how the text wraps.
    SIZE EstimateSize(SIZE szAvailable) override;
};

// A label that can be activated and draws according to its state. Colours and images for the
// separate states sit beside the label's own text settings, and COptionUI builds its selected
// state on top of them.
class UILIB_API CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    // Virtual so that COptionUI can put its selection change into the same entry point.
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;

    LPCTSTR GetNormalImage();
    void SetNormalImage(LPCTSTR pStrImage);
    LPCTSTR GetHotImage();
    void SetHotImage(LPCTSTR pStrImage);
    LPCTSTR GetPushedImage();
    void SetPushedImage(LPCTSTR pStrImage);
    LPCTSTR GetFocusedImage();
    void SetFocusedImage(LPCTSTR pStrImage);
    LPCTSTR GetDisabledImage();
    void SetDisabledImage(LPCTSTR pStrImage);
    LPCTSTR GetForeImage();
    void SetForeImage(LPCTSTR pStrImage);
    // pStrFile is a strip of four equal frames left to right (normal, hot, pushed,
    // disabled), each width/4 x height. An empty part sets this button's own images.
    virtual void SetStateImage(LPCTSTR pStrPart, LPCTSTR pStrFile, int width, int height);

    void SetHotTextColor(DWORD dwColor);
    DWORD GetHotTextColor() const;
    void SetPushedTextColor(DWORD dwColor);
    DWORD GetPushedTextColor() const;
    void SetFocusedTextColor(DWORD dwColor);
    DWORD GetFocusedTextColor() const;
    void SetHotBkColor(DWORD dwColor);
    DWORD GetHotBkColor() const;

    UINT GetButtonState() const { return m_uButtonState; }
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // One state word for the whole button, readable through GetButtonState; the scroll bar needs
    // three because its parts react separately.
    UINT m_uButtonState;
    DWORD m_dwHotTextColor;
    DWORD m_dwPushedTextColor;
    DWORD m_dwFocusedTextColor;
    DWORD m_dwHotBkColor;
    // SetStateImage with an empty part fills the normal, hot, pushed and disabled images from one
    // strip. An 80 x 20 strip gives 20 x 20 frames starting at x = 0, 20, 40 and 60. The strip has
    // no frame for the focused or fore image, which have setters of their own.
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    // This and m_sPushedForeImage have no public setter of their own, unlike m_sForeImage.
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sPushedForeImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    CDuiString m_sForeImage;
};

// A button with a selected state. A click toggles it (or, in a group, selects it) unless
// "autocheck" is false, in which case the click handler decides.
class UILIB_API COptionUI : public CButtonUI {
public:
    COptionUI();
    ~COptionUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // A group name may be given before the option has a manager, so this override lets the option
    // react when it is attached or moved to another one.
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;

    LPCTSTR GetSelectedImage();
    void SetSelectedImage(LPCTSTR pStrImage);
    LPCTSTR GetSelectedHotImage();
    void SetSelectedHotImage(LPCTSTR pStrImage);
    void SetSelectedTextColor(DWORD dwTextColor);
    DWORD GetSelectedTextColor();
    void SetSelectedBkColor(DWORD dwBkColor);
    // The name differs from its setter, SetSelectedBkColor; both work on the selected background
    // colour.
    DWORD GetSelectBkColor();
    LPCTSTR GetGroup() const;
    void SetGroup(LPCTSTR pStrGroupName = NULL);
    bool IsSelected() const;
    // Changes the state, despite its name; IsSelected is the query. Pass false for bTriggerEvent
    // to set the state from code without raising the event, for example while filling a form.
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);
    bool IsAutoCheck() const;
    void SetAutoCheck(bool bAuto);

    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    bool m_bSelected;
    // When false, a click leaves m_bSelected to the click handler, which has to call Selected
    // itself.
    bool m_bAutoCheck;
    CDuiString m_sGroupName;
    DWORD m_dwSelectedBkColor;
    DWORD m_dwSelectedTextColor;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
};

// Holds a range, a position and a line size, and draws itself from separate parts: background, two
// end buttons, thumb and rail. Each button and the thumb has its own rectangle and state.
class UILIB_API CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CContainerUI* GetOwner() const;
    void SetOwner(CContainerUI* pOwner);
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetFocus() override;

    bool IsHorizontal();
    void SetHorizontal(bool bHorizontal = true);
    // The largest scroll position, not the content height. The list benchmark relies on this by
    // clamping its last step to this value.
    int GetScrollRange() const;
    void SetScrollRange(int nRange);
    int GetScrollPos() const;
    void SetScrollPos(int nPos);
    int GetLineSize() const;
    void SetLineSize(int nSize);

    bool GetShowButton1();
    void SetShowButton1(bool bShow);
    bool GetShowButton2();
    void SetShowButton2(bool bShow);
    // Parts "button1" (up/left), "button2" (down/right), "thumb", "bk"; see CButtonUI.
    void SetStateImage(LPCTSTR pStrPart, LPCTSTR pStrFile, int width, int height);
    // These setters replace one state of one part. SetStateImage covers all four states of a part
    // in a single call, so call it first when one state is to differ.
    void SetBkNormalImage(LPCTSTR pStrImage);
    void SetBkHotImage(LPCTSTR pStrImage);
    void SetBkPushedImage(LPCTSTR pStrImage);
    void SetBkDisabledImage(LPCTSTR pStrImage);
    void SetButton1NormalImage(LPCTSTR pStrImage);
    void SetButton1HotImage(LPCTSTR pStrImage);
    void SetButton1PushedImage(LPCTSTR pStrImage);
    void SetButton1DisabledImage(LPCTSTR pStrImage);
    void SetButton2NormalImage(LPCTSTR pStrImage);
    void SetButton2HotImage(LPCTSTR pStrImage);
    void SetButton2PushedImage(LPCTSTR pStrImage);
    void SetButton2DisabledImage(LPCTSTR pStrImage);
    void SetThumbNormalImage(LPCTSTR pStrImage);
    void SetThumbHotImage(LPCTSTR pStrImage);
    void SetThumbPushedImage(LPCTSTR pStrImage);
    void SetThumbDisabledImage(LPCTSTR pStrImage);
    // The rectangles are returned as copies, so changing them doesn't move the part.
    RECT GetThumbRect() const { return m_rcThumb; }
    RECT GetButton1Rect() const { return m_rcButton1; }
    RECT GetButton2Rect() const { return m_rcButton2; }

    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintBk(HDC hDC);
    void PaintButton1(HDC hDC);
    void PaintButton2(HDC hDC);
    void PaintThumb(HDC hDC);
    void PaintRail(HDC hDC);

protected:
    // The timer id tells the scroll bar's own timer events apart from others, so a derived class
    // that adds a timer should pick a different number.
    enum { DEFAULT_SCROLLBAR_SIZE = 16, DEFAULT_TIMERID = 10 };
    bool m_bHorizontal;
    int m_nRange;
    int m_nScrollPos;
    int m_nLineSize;
    CContainerUI* m_pOwner;
    // This and the next two are members because a drag arrives as several separate DoEvent calls,
    // and later ones need what earlier ones stored.
    POINT m_ptLastMouse;
    int m_nLastScrollPos;
    int m_nLastScrollOffset;
    int m_nScrollRepeatDelay;
    DWORD m_dwThumbColor;
    bool m_bShowButton1;
    bool m_bShowButton2;
    RECT m_rcButton1;
    RECT m_rcButton2;
    RECT m_rcThumb;
    // Separate states let one part show as pushed while the other two stay normal.
    UINT m_uButton1State;
    UINT m_uButton2State;
    UINT m_uThumbState;
    CDuiString m_sBkNormalImage, m_sBkHotImage, m_sBkPushedImage, m_sBkDisabledImage;
    CDuiString m_sButton1NormalImage, m_sButton1HotImage, m_sButton1PushedImage, m_sButton1DisabledImage;
    CDuiString m_sButton2NormalImage, m_sButton2HotImage, m_sButton2PushedImage, m_sButton2DisabledImage;
    CDuiString m_sThumbNormalImage, m_sThumbHotImage, m_sThumbPushedImage, m_sThumbDisabledImage;
    // The rail has a single image, with no variants for hot, pushed or disabled.
    CDuiString m_sRailNormalImage;
};

// A forward declaration is enough here because CEditUI holds just a pointer; code that uses the
// window's members needs the full definition.
class CEditWnd;

// Single-line edit. While focused a native edit window sits over the control; its text
// limit is the control's max char.
class UILIB_API CEditUI : public CLabelUI {
    // Gives the native window class direct access to the protected state below, so renaming or
    // retyping those fields affects it too.
    friend class CEditWnd;
public:
    CEditUI();
    ~CEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    void SetText(LPCTSTR pstrText) override;
    // Returns a copy by value. Keep it in a CDuiString: an LPCTSTR taken straight from the call
    // dangles once the statement ends.
    CDuiString GetText() const override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar();
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const;
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const;
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const;
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const;
    void SetNormalImage(LPCTSTR pStrImage);
    void SetHotImage(LPCTSTR pStrImage);
    void SetFocusedImage(LPCTSTR pStrImage);
    void SetDisabledImage(LPCTSTR pStrImage);
    void SetNativeEditBkColor(DWORD dwBkColor);
    DWORD GetNativeEditBkColor() const;
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    // The native edit window while the control is being edited, else NULL.
    HWND GetNativeWindow() const;

    // The native window is a window of its own and doesn't follow the drawn control, so this and
    // the two visibility overrides are where moving or hiding can be passed on to it.
    void SetPos(RECT rc) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    // Tied to the editing session, so test it for null before use; GetNativeWindow returns NULL
    // when no editing is going on.
    CEditWnd* m_pWindow;
    UINT m_uMaxChar;
    bool m_bReadOnly;
    bool m_bPasswordMode;
    bool m_bNumberOnly;
    TCHAR m_cPasswordChar;
    // The edit derives from the label and not from CButtonUI, so it carries its own state word and
    // state images.
    UINT m_uButtonState;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    // Kept apart from the control's own background because the native window covers that
    // background while editing.
    DWORD m_dwEditbkColor;
};

} // namespace DuiLib
