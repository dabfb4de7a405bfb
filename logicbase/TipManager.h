// The three small popups every module talks to the user with: the auto-closing tip, the
// message box with one to three buttons and a result callback, and the bubble that points in
// one of four directions. The tip manager keeps them per parent window and reuses them.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/FastDelegate.h"
#include "logicbase/LogicBaseApi.h"
#include "logicbase/WindowImplBase.h"

// Message posted to the message box's parent when the user presses its join button.
constexpr UINT WM_TIP_JOIN_FAMILY = 0x80D;
constexpr UINT TIP_TIMER_ID = 80;

class ZQ_LOGICBASE_API zqDlgMsgTip : public WindowImplBase {
public:
    zqDlgMsgTip(ObserverImpl<int, SkinChangedParam>* observer, int sequence);
    LPCTSTR GetWindowClassName() const override;
    std::wstring GetSkinFile() override;
    void OnWindowInit() override;
    void Init() override;
    LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled) override;

    // Text, timer and show; no timer when the skin lacks the label.
    void ShowTip(const wchar_t* text, int milliseconds);
    void SetTipText(const wchar_t* text);

private:
    DuiLib::CControlUI* m_pLabel;
    int m_nShowTime;
    int m_nSequence;
    std::wstring m_className;
};

class ZQ_LOGICBASE_API zqDlgMsgNormal : public WindowImplBase {
public:
    zqDlgMsgNormal(ObserverImpl<int, SkinChangedParam>* observer, int sequence, HWND parent);
    LPCTSTR GetWindowClassName() const override;
    std::wstring GetSkinFile() override;
    void OnWindowInit() override;
    void Init() override;
    void OnUIEventMsg(DuiLib::TNotifyUI& msg) override;

    void ShowMessage(const wchar_t* text, int kind, fastdelegate::FastDelegate1<int> onResult, int x,
                     int y, const wchar_t* bottomText);

private:
    void Finish(int result);

    int m_nKind;
    fastdelegate::FastDelegate1<int> m_onResult;
    DuiLib::CControlUI* m_pText;
    DuiLib::CTabLayoutUI* m_pButtonRows;
    DuiLib::CControlUI* m_pBottomText;
    DuiLib::CControlUI* m_pJoin;
    int m_nSequence;
    HWND m_hParent;
    std::wstring m_className;
};

class ZQ_LOGICBASE_API zqTipBubble : public WindowImplBase {
public:
    // Directions: 0 points down, 1 left, 2 right, 3 up.
    zqTipBubble(ObserverImpl<int, SkinChangedParam>* observer, int sequence, int direction);
    LPCTSTR GetWindowClassName() const override;
    std::wstring GetSkinFile() override;
    void OnWindowInit() override;
    void Init() override;

    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    int GetDirection() const { return m_nDirection; }
    void ShowBubble(const wchar_t* text, int x, int y);

private:
    int m_nDirection;
    int m_nSequence;
    DuiLib::CControlUI* m_pLabel;
    std::wstring m_className;
};

class ZQ_LOGICBASE_API TipManager {
public:
    static TipManager* Inst();

    HWND ShowMessageDialog(const wchar_t* text, HWND parent, int kind,
                           fastdelegate::FastDelegate1<int> onResult, int x, int y);
    HWND ShowMessageBottomTipDialog(const wchar_t* text, HWND parent, int kind,
                                    fastdelegate::FastDelegate1<int> onResult, int x, int y,
                                    const wchar_t* bottomText);
    void HideMessageDialog();
    HWND ShowNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y);
    HWND ShowParentCenterNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y);
    HWND ShowNormalTip(const wchar_t* text, HWND parent, bool show);
    void ShowBubbleTip(const wchar_t* text, HWND parent, int x, int y, int direction);
    void HideBubbelTip(HWND parent, int direction);
    void DelBubbleTip(HWND parent);
    void SetSkinObserver_Logic(ObserverImpl<int, SkinChangedParam>* observer);

    // Windows kept for a parent (null when none), for the modules' tests and diagnostics.
    zqDlgMsgTip* FindTip(HWND parent) const;
    zqDlgMsgNormal* FindMessageBox(HWND parent) const;
    zqTipBubble* FindBubble(HWND parent, int direction) const;

private:
    // Showing, hiding or closing a bubble moves the activation, so the parent's handlers may call
    // the bubble operations again while one runs. A bubble deleted meanwhile is only retired:
    // it is freed when the outermost bubble operation returns, so no caller is left holding a
    // freed bubble.
    struct BubbleCall {
        explicit BubbleCall(TipManager& manager);
        ~BubbleCall();
        BubbleCall(const BubbleCall&) = delete;
        BubbleCall& operator=(const BubbleCall&) = delete;
        TipManager& m_manager;
    };
    bool IsRetired(const zqTipBubble* bubble) const;

    TipManager();
    zqDlgMsgTip* TipFor(HWND parent);
    HWND ShowTimedTip(const wchar_t* text, HWND parent, int milliseconds, bool withOffset, int x, int y);

    std::map<HWND, zqDlgMsgTip*> m_mapTip;
    std::map<HWND, zqDlgMsgNormal*> m_mapNormal;
    std::multimap<HWND, zqTipBubble*> m_mapBubble;
    ObserverImpl<int, SkinChangedParam>* m_pSkinObserver;
    int m_nBubbleCalls;
    std::vector<zqTipBubble*> m_vecRetiredBubbles;
};
