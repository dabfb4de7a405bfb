// The interface of every logic module. Called across library boundaries by slot position: the
// order of the operations is fixed. There is no virtual destructor; a module brings its own
// destroy path.
#pragma once
#include "logicbase/interfaces/LogicRecords.h"

struct IPC_Head_t;
namespace DuiLib { class CPaintManagerUI; }

struct ILogicMode {
    virtual int Reserved() = 0;                                              // returns 0
    virtual int OnSocketConnect(int socket, bool ok) = 0;                    // to every module
    virtual int OnSocketMessage(int socket, NetMessageHead* head, void* body) = 0;
    virtual int OnSocketClose(int socket) = 0;                               // to every module
    // Slots 4 to 6 reach only modules whose LogicInfo has bRecvIpc set.
    virtual int OnIPCConnect(int port) = 0;
    virtual int OnIPCClose(int port) = 0;
    virtual int OnIPCMessage(int port, IPC_Head_t* head, void* body) = 0;   // body = head + 20
    virtual int OnLogicMsg(LogicMsgHead* head, void* data, int length, void* out) = 0;
    // Only the main module receives real pointers; the others 0 and 0.
    virtual int Initial(void* socketService, void* ipcModule, LogicInfo& info) = 0;
    virtual void ModeVisible(bool show) = 0;
    virtual void ClearAllData() = 0;
    virtual void CurStateChange(int state) = 0;
    virtual DuiLib::CPaintManagerUI* GetPaintMgr() = 0;

protected:
    ~ILogicMode() = default;
};
