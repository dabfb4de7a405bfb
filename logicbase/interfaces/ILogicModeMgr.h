// The module manager as the modules see it. Slot order fixed.
#pragma once
#include "logicbase/interfaces/ILogicMode.h"

struct IMainLogicMode;
struct IIpcLinkService;
struct ModuleRecord;

struct ILogicModeMgr {
    virtual ILogicMode* GetLogic(int id) = 0;                                // null when absent
    virtual bool AddLogic(LogicInfo* info, ModuleRecord* record) = 0;
    // 0 added, 2 id taken, 3 null module.
    virtual int AddOutsideLogic(LogicInfo* info, ILogicMode* mode) = 0;
    // 1 when no module has the id.
    virtual int SendLogicMsg(int id, LogicMsgHead* head, void* data, int length, void* out) = 0;
    virtual int BroadcastLogicMsg(LogicMsgHead* head, void* data, int length, void* out) = 0;
    // mainId NET_MSG_ALL_MAIN_IDS (-1) registers for every main id.
    virtual int RegNetMsg(int modeId, int mainId, ILogicMode* handler) = 0;
    virtual IMainLogicMode* GetMainLogicMode() = 0;
    virtual void InitialAllMode() = 0;
    virtual void InitialMode(int id) = 0;
    virtual void ClearAllModeData() = 0;
    virtual void AllModeStateChange(int state) = 0;
    virtual LRESULT OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int CloseIPC(int port) = 0;
    // Passed unchanged to the client frame's fourth operation, which has this same signature.
    virtual LRESULT FrameCall(UINT code, WPARAM wParam, LPARAM lParam) = 0;
    virtual IIpcLinkService* GetIpcLinkService() = 0;                        // null when none

protected:
    ~ILogicModeMgr() = default;
};
