// Rich edit: Rich Edit 2.0 windowless text services (riched20.dll) hosted by the control.
#pragma once
#include "UIContainer.h"
#include <richedit.h>
#include <richole.h>

// Only pointers to these two COM interfaces appear below, so forward declarations are enough and
// including files need no textserv.h. Code that calls their methods must include that header
// itself.
struct ITextServices;
struct ITextHost;

namespace DuiLib {

class CTxtWinHost;

// Sends "link" (lParam = ENLINK*, valid only during the call) on a click on a link, and
// no other notification of this control carries a non-zero lParam. SetText inserts plain
// text, never RTF.
class UILIB_API CRichEditUI : public CContainerUI, public IMessageFilterUI {
    // The friend reaches the protected members directly, so a change to their meaning or type has
    // to be checked against the host class as well as against this control.
    friend class CTxtWinHost;
public:
    CRichEditUI();
    ~CRichEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    bool IsWantTab();
    void SetWantTab(bool bWantTab = true);
    bool IsWantReturn();
    void SetWantReturn(bool bWantReturn = true);
    bool IsWantCtrlReturn();
    void SetWantCtrlReturn(bool bWantCtrlReturn = true);
    bool IsRich();
    void SetRich(bool bRich = true);
    bool IsReadOnly();
    void SetReadOnly(bool bReadOnly = true);
    bool IsMultiLine();
    void SetMultiLine(bool bMultiLine = true);
    bool GetWordWrap();
    void SetWordWrap(bool bWordWrap = true);
    int GetFont();
    void SetFont(int index);
    void SetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    LONG GetWinStyle();
    void SetWinStyle(LONG lStyle);
    DWORD GetTextColor();
    void SetTextColor(DWORD dwTextColor);  // 0xAARRGGBB
    int GetLimitText();
    void SetLimitText(int iChars);
    // dwFlags takes the GTL_* flags. GTL_DEFAULT asks for a count of characters, while GTL_USECRLF
    // counts each paragraph break as two.
    long GetTextLength(DWORD dwFlags = GTL_DEFAULT) const;
    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;
    bool GetModify() const;
    void SetModify(bool bModified = true) const;
    void GetSel(CHARRANGE& cr) const;
    void GetSel(long& nStartChar, long& nEndChar) const;
    int SetSel(CHARRANGE& cr);
    // Positions lie between characters: 2 and 5 select three characters, equal values only place
    // the caret, and 0 with -1 selects the whole text.
    int SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo);
    void ReplaceSelW(LPCWSTR lpszNewText, bool bCanUndo = false);
    CDuiString GetSelText() const;
    int SetSelAll();
    int SetSelNone();
    // The result is a set of SEL_* bits. SEL_EMPTY is 0, so test for it by equality and not with a
    // bit mask.
    WORD GetSelectionType() const;
    bool GetZoom(int& nNum, int& nDen) const;
    // The zoom is the ratio nNum / nDen: 3 and 2 show the text at 150 percent. Rich Edit takes
    // ratios strictly between 1/64 and 64.
    bool SetZoom(int nNum, int nDen);
    bool SetZoomOff();
    bool GetAutoURLDetect() const;
    bool SetAutoURLDetect(bool bAutoDetect = true);
    DWORD GetEventMask() const;
    // The ENM_* bits choose what the text services report. EN_LINK is raised only while ENM_LINK
    // is set, so a caller that replaces the mask should start from GetEventMask and keep the bits
    // it does not mean to change.
    DWORD SetEventMask(DWORD dwEventMask);
    CDuiString GetTextRange(long nStartChar, long nEndChar) const;
    void HideSelection(bool bHide = true, bool bChangeStyle = false);
    void ScrollCaret();
    int InsertText(long nInsertAfterChar, LPCTSTR lpstrText, bool bCanUndo = false);
    int AppendText(LPCTSTR lpstrText, bool bCanUndo = false);
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
    bool SetDefaultCharFormat(CHARFORMAT2& cf);
    // Over a selection with mixed formatting, Rich Edit sets mask bits only for the attributes
    // that are the same throughout. Test dwMask before reading a field of cf.
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
    bool SetSelectionCharFormat(CHARFORMAT2& cf);
    bool SetWordCharFormat(CHARFORMAT2& cf);
    DWORD GetParaFormat(PARAFORMAT2& pf) const;
    bool SetParaFormat(PARAFORMAT2& pf);
    bool Redo();
    bool Undo();
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    // Pastes in the given clipboard format only (CF_TEXT: plain text).
    void PasteSpecial(UINT uClipFormat, DWORD dwAspect = 0, HMETAFILE hMF = 0);
    int GetLineCount() const;
    CDuiString GetLine(int nIndex, int nMaxLength) const;
    // Rich Edit takes line -1 as the line that holds the caret.
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    bool LineScroll(int nLines, int nChars = 0);
    long LineFromChar(long nIndex) const;
    POINT PosFromChar(UINT nChar) const;
    int CharFromPos(POINT pt) const;
    void EmptyUndoBuffer();
    // A limit of 0 turns undo off.
    UINT SetUndoLimit(UINT nLimit);
    // nFormat is an SF_* value such as SF_TEXT or SF_RTF. The callback in es is called repeatedly,
    // block by block, and its failure is reported in es.dwError, which is why es is not const.
    long StreamIn(int nFormat, EDITSTREAM& es);
    long StreamOut(int nFormat, EDITSTREAM& es);

    // OLE objects in the text.
    IRichEditOle* GetRichEditOle() const;
    bool SetOleCallback(IRichEditOleCallback* pCallback);
    bool InsertObject(REOBJECT* pReObject);
    int GetObjectCount() const;
    // With the default flags Rich Edit returns the object, storage and site interfaces with a
    // reference on each, which the caller has to release.
    bool GetObjectAt(int iPos, REOBJECT* pReObject, DWORD dwFlags = REO_GETOBJ_ALL_INTERFACES) const;

    // The hosted text services and the host, and the services' drop target (the window's
    // owner registers it with RegisterDragDrop; the control registers none itself).
    ITextServices* GetTextServices() const;
    ITextHost* GetTextHost() const;
    IDropTarget* GetTxDropTarget();
    // Two results come back: the HRESULT tells how the text services dealt with the message, and
    // plresult receives the message's own result. Leave it NULL when that value is not needed.
    HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult = NULL) const;

    // Scrolls to the last line.
    void EndDown() override;
    void HomeUp() override;
    void LineUp() override;
    void LineDown() override;
    void PageUp() override;
    void PageDown() override;
    SIZE GetScrollPos() const override;
    SIZE GetScrollRange() const override;
    void SetScrollPos(SIZE szPos) override;

    void DoInit() override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    // Called by the host when the text services report a notification (EN_LINK, ...).
    virtual void OnTxNotify(DWORD iNotify, void* pv);

protected:
    void CreateHost();
    void DestroyHost();

    CTxtWinHost* m_pTwh;
    bool m_bWantTab;
    bool m_bWantReturn;
    bool m_bWantCtrlReturn;
    bool m_bRich;
    bool m_bReadOnly;
    bool m_bWordWrap;
    bool m_bMultiLine;
    // Held as 0xAARRGGBB, whereas Rich Edit's crTextColor is a COLORREF in 0x00BBGGRR order.
    // Opaque red is 0xFFFF0000 here and 0x000000FF there, so red and blue must change places on
    // the way.
    DWORD m_dwTextColor;
    int m_iFont;
    int m_iLimitText;
    // Windowless text services have no window of their own whose style could be queried, so the
    // style bits need a place in the control.
    LONG m_lTwhStyle;
    bool m_bInited;
    DWORD m_dwEventMask;
    bool m_bAutoURL;
    IRichEditOleCallback* m_pPendingCallback;
    RECT m_rcTextPadding;
};

} // namespace DuiLib
