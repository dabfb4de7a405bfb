// The one module manager of the process. The client frame makes it with CreateModuleMgr and
// initialises it with the socket service and the inter-process module; it then loads the
// module libraries of its built-in table, keeps the modules by id and routes socket,
// inter-process and logic messages to them.
//
// A module library may export
//     extern "C" void DestroyLogicMode(ILogicMode* module);
// which the manager calls, when present, to have a module it made destroyed by the module's own
// code before the library is freed (ILogicMode has no virtual destructor).
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "logicbase/LogicBaseApi.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "logicbase/interfaces/INetMsgCallBack.h"

struct ModuleRecord {
    HMODULE hModule;         // null for modules registered from outside
    ILogicMode* pLogicMode;
    bool bOutside;           // registered from outside: never destroyed or unloaded here
    LogicInfo info;
};

struct LogicModuleRow {
    int nLogicID;
    char szTitle[64];
    char szDllName[64];
    unsigned char bTopLevel;
    int nParentID;
    unsigned char bRecvIpc;
    char szCreateFunc[260];
    char szContainer[260];
};

constexpr int kLogicModuleRows = 10;
extern const LogicModuleRow g_LogicModuleTable[kLogicModuleRows];

// Factories exported by the module libraries.
typedef IMainLogicMode* (*PFN_CreateMainMode)(ILogicModeMgr* manager);
typedef ILogicMode* (*PFN_CreateLogicMode)(ILogicModeMgr* manager, IMainLogicMode* mainMode);
typedef void (*PFN_DestroyLogicMode)(ILogicMode* module);

class XLogicModuleMgr;

// Turns server-socket events into inter-process events of the owner manager.
class CServerSocketSelect final : public IServerSocketService {
public:
    bool OnSocketAccept(int id) override;
    bool OnSocketData(int id, IPC_Head_t* head, int size) override;
    bool OnSocketCloseEvent(int id) override;

    XLogicModuleMgr* m_pOwner = nullptr;
};

class XLogicModuleMgr final : public INetMsgCallBack, public IIpcSink, public ILogicModeMgr {
public:
    XLogicModuleMgr();
    ~XLogicModuleMgr();
    XLogicModuleMgr(const XLogicModuleMgr&) = delete;
    XLogicModuleMgr& operator=(const XLogicModuleMgr&) = delete;

    // INetMsgCallBack
    int OnSocketConnect(int socket, bool ok) override;
    int OnSocketMessage(int socket, NetMessageHead* head, int unused) override;
    int OnSocketClose(int socket) override;
    int Init(ISocketService* socketService, IIpcModule* ipcModule) override;
    IServerSocketService* GetServerSocketSink() override;
    void SetIpcLinkService(IIpcLinkService* link) override;
    HWND GetMainHwnd() override;

    // IIpcSink
    int OnIPCConnect(int port) override;
    int OnIPCMessage(int port, IPC_Head_t* head, int size) override;
    int OnIPCClose(int port) override;

    // ILogicModeMgr
    ILogicMode* GetLogic(int id) override;
    bool AddLogic(LogicInfo* info, ModuleRecord* record) override;
    int AddOutsideLogic(LogicInfo* info, ILogicMode* module) override;
    int SendLogicMsg(int id, LogicMsgHead* head, void* data, int length, void* out) override;
    int BroadcastLogicMsg(LogicMsgHead* head, void* data, int length, void* out) override;
    int RegNetMsg(int modeId, int mainId, ILogicMode* handler) override;
    IMainLogicMode* GetMainLogicMode() override;
    void InitialAllMode() override;
    void InitialMode(int id) override;
    void ClearAllModeData() override;
    void AllModeStateChange(int state) override;
    LRESULT OnMainWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int CloseIPC(int port) override;
    LRESULT FrameCall(UINT code, WPARAM wParam, LPARAM lParam) override;
    IIpcLinkService* GetIpcLinkService() override;

private:
    bool LoadLogicModules();
    void UnloadAll();
    bool CreateLogicMode(const LogicModuleRow& row, bool isMain);
    ModuleRecord* CreateMainLogic(const LogicModuleRow& row, const LogicInfo& info);
    ModuleRecord* CreateSubLogic(const LogicModuleRow& row, const LogicInfo& info);
    static HMODULE LoadModuleLibrary(const char* dllName);
    static void DestroyRecord(ModuleRecord* record);
    std::vector<ILogicMode*> Modules(bool ipcOnly) const;

    IMainLogicMode* m_pMainMode = nullptr;
    std::map<int, ModuleRecord*> m_mapLogic;
    std::multimap<int, ILogicMode*> m_mapNetMsg;
    ISocketService* m_pSocketService = nullptr;
    IIpcModule* m_pIpcModule = nullptr;
    IIpcLinkService* m_pIpcLinkService = nullptr;
    CServerSocketSelect* m_pServerSocketSink = nullptr;
};

extern "C" {
ZQ_LOGICBASE_API INetMsgCallBack* CreateModuleMgr(void** sinkOut);
ZQ_LOGICBASE_API void DestroyModuleMgr(void** sinkInOut);
}
