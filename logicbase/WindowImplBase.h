// The base of every skinned window: a borderless toolkit window built from a skin file in
// "ClientRes\", with the shared close and minimise buttons, Escape to hide, centring, button
// sounds, the process-wide visibility bookkeeping and the skin-change broadcast that lets
// popups exclude each other.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "UIlib.h"
#include "logicbase/LogicBaseApi.h"
#include "logicbase/SkinObserver.h"

class ZQ_LOGICBASE_API WindowImplBase : public DuiLib::CWindowWnd,
                                        public DuiLib::INotifyUI,
                                        public DuiLib::IMessageFilterUI,
                                        public DuiLib::IDialogBuilderCallback,
                                        public ReceiverImpl<int, SkinChangedParam> {
public:
    WindowImplBase();
    explicit WindowImplBase(ObserverImpl<int, SkinChangedParam>* skinObserver);
    virtual ~WindowImplBase();
    WindowImplBase(const WindowImplBase&) = delete;
    WindowImplBase& operator=(const WindowImplBase&) = delete;

    // CWindowWnd
    LPCTSTR GetSuperClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled);

    // Shows or hides with bookkeeping and the skin-change broadcast (the focus flag is unused).
    virtual void ShowWindows(bool bShow = true, bool bTakeFocus = true);
    virtual void SetOffsetWidth(int nOffset);
    virtual void SetOffsetHight(int nOffset);
    virtual std::wstring GetSkinFolder();
    virtual std::wstring GetSkinFile() = 0;
    virtual void OnWindowInit() = 0;
    virtual void Init();
    virtual void OnUIEventMsg(DuiLib::TNotifyUI& msg);
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
    virtual bool OnBnClose(void* pParam);
    virtual bool OnBnMin(void* pNotify);
    // Centres with an offset: on the reference rectangle when it is at least 581 pixels high,
    // else on the owner (or the work area).
    virtual void CenterWindow_s(int nReserved, int nOffsetX, int nOffsetY);
    virtual void CenterWindow_s();

    // INotifyUI, IMessageFilterUI, IDialogBuilderCallback
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ReceiverImpl
    int Receive(SkinChangedParam param) override;

    DuiLib::CPaintManagerUI& GetPaintManager() { return m_paintManager; }

    static void SetCenterRect(RECT rc);

    static RECT m_RectCenter;
    static char _button_select[32];
    static char _button_click[32];
    static std::map<HWND, bool> m_mapWinVisbleMgr;

protected:
    static int GetWindowVisibleCnt();
    void CenterOn(const RECT& rcCenter);

    bool m_bShown;
    int m_nOffsetX;
    int m_nOffsetY;
    DuiLib::CPaintManagerUI m_paintManager;
    ObserverImpl<int, SkinChangedParam>* m_pSkinObserver;
};
