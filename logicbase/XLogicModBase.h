// The base of logic modules whose user interface is docked into the main window: the skin is
// built into the main window's paint manager and its root added to a container of the parent
// module. Paint-manager notifications and timer messages become virtual operations.
#pragma once

#include <string>

#include "UIlib.h"
#include "logicbase/LogicBaseApi.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class ZQ_LOGICBASE_API XLogicModBase : public ILogicMode,
                                       public DuiLib::INotifyUI,
                                       public DuiLib::IMessageFilterUI {
public:
    XLogicModBase(ILogicModeMgr* pLogicMgr, IMainLogicMode* pMainMode);
    XLogicModBase(const XLogicModBase&) = default;
    XLogicModBase& operator=(const XLogicModBase&) = default;
    ~XLogicModBase();

    // ILogicMode
    int Reserved() override;
    int OnSocketConnect(int socket, bool ok) override;
    int OnSocketMessage(int socket, NetMessageHead* head, void* body) override;
    int OnSocketClose(int socket) override;
    int OnIPCConnect(int port) override;
    int OnIPCClose(int port) override;
    int OnIPCMessage(int port, IPC_Head_t* head, void* body) override;
    int OnLogicMsg(LogicMsgHead* head, void* data, int length, void* out) override;
    int Initial(void* socketService, void* ipcModule, LogicInfo& info) override;
    void ModeVisible(bool show) override;
    void ClearAllData() override;
    void CurStateChange(int state) override;
    DuiLib::CPaintManagerUI* GetPaintMgr() override;

    virtual long OnTimer(UINT nIDEvent, bool& bHandled);
    virtual void OnWindowInit() = 0;
    // The module's skin file, relative to the toolkit's resource path.
    virtual std::wstring GetSkinFile() = 0;
    virtual void OnUIEventMsg(DuiLib::TNotifyUI& msg);
    virtual void Init();

    // INotifyUI, IMessageFilterUI
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

protected:
    DuiLib::CPaintManagerUI* m_pPaintMgr;
    ILogicModeMgr* m_pLogicMgr;
    IMainLogicMode* m_pMainMode;
    LogicInfo m_info;
    DuiLib::CControlUI* m_pRoot;
};
