// The main module as every other module sees it: 63 operations in fixed slot order, with
// ILogicMode as virtual base so a main-module pointer converts to its ILogicMode.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logicbase/interfaces/ILogicMode.h"

// Declarations are enough for these types because the interface only handles pointers to them; a
// caller that looks inside one must include its definition.
struct IPC_Head_t;
struct SGameTreeItem;
struct SkinChangedParam;
class zqGamePanel;
// The parameter list must stay in step with the template's definition, or files that include both
// will not compile.
template <typename ReturnT, typename ParamT> class ObserverImpl;

// Result of Reserved58: three zeros in this system.
struct SReserved58Result {
    // Returned by value across the library boundary, so both sides must be built with the same
    // members in the same order.
    int nValue1;
    int nValue2;
    int nValue3;
};

// The numbers at the right count only the operations declared here, from 0; those of ILogicMode
// are not included. A caller uses the position it was built with, so an insertion, removal or swap
// makes modules built earlier call the wrong function. New operations belong after 62. Because the
// base is virtual, an ILogicMode pointer cannot be turned back with static_cast, and a
// reinterpret_cast may give a wrong address; ILogicModeMgr::GetMainLogicMode returns the right
// type directly.
struct IMainLogicMode : public virtual ILogicMode {
    virtual HWND GetMainHwnd() = 0;                                                      // 0
    virtual void InitialOver() = 0;                                                      // 1
    virtual int CreateIpcServer() = 0;                                                   // 2
    virtual int ResetIpcServer(int port) = 0;                                            // 3
    // Takes the ids and the length separately, while SendIpcData below expects a head the caller
    // has already filled in.
    virtual int SendIpcMsg(int port, const void* body, int length, int mainId, int subId,
                           int handleCode) = 0;                                          // 4
    virtual int SendIpcData(int port, IPC_Head_t* head, const void* body) = 0;           // 5
    virtual bool CloseIpcServer(int port) = 0;                                           // 6
    // No length is passed, so the head is the only argument that can tell the size of the body.
    virtual int SendMsg(int socket, NetMessageHead* head, const void* body) = 0;         // 7
    virtual int SendEmptyMsg(int socket, int mainId, int assistantId, int handleCode,
                             int reserved) = 0;                                          // 8
    virtual int SendData(int socket, const void* data, int length, int mainId, int assistantId,
                         int handleCode, int reserved) = 0;                              // 9
    virtual int ConnectByAddress(uint32_t address, int port) = 0;                        // 10
    // Has a name of its own instead of overloading ConnectByAddress. MSVC groups virtual overloads
    // and places them in reverse order, which would upset the slot numbers; no two operations here
    // share a name.
    virtual int Connect(const char* ip, int port) = 0;                                   // 11
    virtual int CloseSocket(int socket, bool notify) = 0;                                // 12
    virtual int ConnectServer(int arg1, int arg2, int serverType) = 0;                   // 13
    virtual int ConnectGameRoom(int roomId) = 0;                                         // 14
    virtual int GetSocket(int serverType) = 0;                                           // 15
    virtual void ClearSocket(int serverType) = 0;                                        // 16
    virtual int GetState() = 0;                                                          // 17
    virtual void SetState(int state) = 0;                                                // 18
    virtual void QuitApp() = 0;                                                          // 19
    virtual void ShowMainWnd(bool show, bool sendUser) = 0;                              // 20
    // The nodes belong to the tree. Deleting one destroys its children but does not take it out of
    // its parent's list, so callers should only read and search: Find(kGameTreeKindRoom, id) gives
    // the room node with that id, or null.
    virtual SGameTreeItem* GetGameTreeRoot() = 0;                                        // 21
    virtual bool GetIsMRoomNetCut() = 0;                                                 // 22
    virtual bool IsInGameRoom() = 0;                                                     // 23
    // A void pointer leaves the compiler nothing to check; caller and implementation must agree on
    // the type, here and in slots 26 and 29.
    virtual void* GetReservedList() = 0;                                                 // 24
    virtual int PropPacketMsg3(int value) = 0;                                           // 25
    // The digits in these names are neither slot numbers nor in order: PropPacketMsg3 is slot 25
    // and PropPacketMsg2 is slot 26. Sorting them by name would break callers.
    virtual void* PropPacketMsg2(int value) = 0;                                         // 26
    virtual int PropPacketMsg4(const wchar_t* text) = 0;                                 // 27
    virtual bool PropPacketMsg5(int value) = 0;                                          // 28
    virtual void* PropPacketMsg6(int value) = 0;                                         // 29
    virtual int RoomMsg13() = 0;                                                         // 30
    virtual int RoomMsg5(const wchar_t* a, const wchar_t* b, bool c, bool toIpc) = 0;    // 31
    virtual int RoomMsg6(const wchar_t* a, const wchar_t* b) = 0;                        // 32
    virtual int RoomMsg7(const wchar_t* a, const wchar_t* b) = 0;                        // 33
    virtual int RoomMsg8(const wchar_t* a, const wchar_t* b, int n) = 0;                 // 34
    virtual ObserverImpl<int, SkinChangedParam>* GetSkinObserver() = 0;                  // 35
    virtual int GetReservedValue() = 0;                                                  // 36
    virtual bool Reserved37(int value) = 0;                                              // 37
    virtual int QueryIpcLinkService() = 0;                                               // 38
    // The string is passed by value, so one library builds it and another may destroy it. That
    // needs the same std::string layout and the same heap on both sides.
    virtual int Reserved39(std::string text, int a, int b, int c, int d) = 0;            // 39
    virtual int SetPositionLabel(const wchar_t* text, int mode) = 0;                     // 40
    virtual const wchar_t* GetPositionText() = 0;                                        // 41
    virtual zqGamePanel* GetGamePanel() = 0;                                             // 42
    virtual int Reserved43() = 0;                                                        // 43
    virtual HWND GetFrameHwnd() = 0;                                                     // 44
    virtual void Reserved45(int a, int b) = 0;                                           // 45
    virtual void SetTransparent(bool transparent) = 0;                                   // 46
    virtual void Reserved47(int value) = 0;                                              // 47
    virtual void Reserved48() = 0;                                                       // 48
    virtual bool ResetWndSize() = 0;                                                     // 49
    virtual bool SetWorkAreaSize() = 0;                                                  // 50
    virtual bool IsSmallScreen() = 0;                                                    // 51
    // The caller provides the SIZE to be filled, so no storage has to be handed over between
    // libraries; slot 53 works the same way.
    virtual SIZE* GetCurWndSize(SIZE* out) = 0;                                          // 52
    virtual SIZE* GetDefaultWndSize(SIZE* out) = 0;                                      // 53
    virtual void SetHallBackground() = 0;                                                // 54
    // No size goes with the block, so its layout must be agreed between caller and implementation;
    // the pointer from slot 57 comes without one too.
    virtual void SetGuanjueData(const void* block) = 0;                                  // 55
    virtual int GetGuanjueLevel(int value) = 0;                                          // 56
    virtual const void* GetGuanjueData() = 0;                                            // 57
    virtual SReserved58Result Reserved58(int value) = 0;                                 // 58
    virtual int GetGuanjueRate(int index) = 0;                                           // 59
    virtual int GetFeeDomValueByFeedType(int type) = 0;                                  // 60
    virtual const wchar_t* GetGuanjueTitle(int value, bool male) = 0;                    // 61
    // Only the popup build overrides this; the family module then makes a popup window.
    virtual bool IsPopupMode() { return false; }                                         // 62

protected:
    // Protected, so deleting through this interface does not compile, and not virtual, so the
    // destructor takes no slot.
    ~IMainLogicMode() = default;
};
