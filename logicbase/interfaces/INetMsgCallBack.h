// The manager as the client frame and its socket service see it, and the server-socket adapter.
#pragma once
#include <windows.h>

#include "logicbase/interfaces/IIpcSink.h"
#include "logicbase/interfaces/NetMessageHead.h"

struct ISocketService;
struct IIpcModule;
struct IIpcLinkService;

struct IServerSocketService {
    virtual bool OnSocketAccept(int id) = 0;
    virtual bool OnSocketData(int id, IPC_Head_t* head, int size) = 0;
    virtual bool OnSocketCloseEvent(int id) = 0;

protected:
    ~IServerSocketService() = default;
};

// Slots 0 to 2 are called by the socket service, 3 to 6 by the client frame.
struct INetMsgCallBack {
    virtual int OnSocketConnect(int socket, bool ok) = 0;
    virtual int OnSocketMessage(int socket, NetMessageHead* head, int unused) = 0;
    virtual int OnSocketClose(int socket) = 0;
    virtual int Init(ISocketService* socketService, IIpcModule* ipcModule) = 0;
    virtual IServerSocketService* GetServerSocketSink() = 0;
    virtual void SetIpcLinkService(IIpcLinkService* linkService) = 0;
    virtual HWND GetMainHwnd() = 0;

protected:
    ~INetMsgCallBack() = default;
};
