// The main module: the one object of zqHuxMainLogic that every other module reaches through
// IMainLogicMode. It is at once the module whose Initial starts the rest of the system, the owner
// of the server connections by server type and of the link to the parent hall, and the process's
// hidden main window.
//
// Its code is split by concern: XMainMode.cpp (object, Initial, state, relays), MainNet.cpp
// (sends, sockets, dispatch, centre and "z" servers, timers), MainParentLink.cpp (the hall),
// MainWindow.cpp (window, hook, sizes, label, background), MainRoom.cpp and MainRoomLogin.cpp
// (the game-room connection), MainNobleRank.cpp (the noble-rank slots).
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "UIlib.h"
#include "logicbase/SkinObserver.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "mainlogic/GameTree.h"
#include "mainlogic/LineTester.h"
#include "mainlogic/MainModeSeams.h"
#include "mainlogic/hall/zqDlgWebPage.h"
#include "mainlogic/hall/zqGamePanel.h"

// Forward declarations are enough here because the class uses these types only through pointers
// and references; a source file that calls into them includes their headers.
struct ISocketService;
struct IIpcModule;
struct IIpcLinkService;
struct HallMessage;

// Server types: indexes of the socket table.
enum MainServerType : int {
    kSrvCenter = 0,   // centre ("B") server
    kSrvZ = 1,        // "z" server: server time, noble ranks
    kSrvGameRoom = 2,
    kSrvFamily = 3,
    // This is the length of m_nSocket, so valid types run from 0 to 12. Types 4 to 12 have a slot
    // but no name here; a new type from 13 up needs a larger count.
    kSrvTypeCount = 13,
};

// Main-window timers of the main module.
enum MainTimerId : UINT {
    // Windows keeps one timer per id and window, and setting an id again replaces the running
    // timer. Two purposes must therefore not share a number.
    kTimerReserved63 = 63,
    kTimerLineTest = 64,
    kTimerZRetry = 65,
    kTimerShowUser = 72,
    kTimerMainRecon = 73,
    kTimerGameRecon = 74,
    kTimerRoomLogin = 79,
    kTimerShowLogin = 83,
    kTimerParent = 110,
};

// Window messages of the main window.
constexpr UINT WM_MAIN_CONNECT_CENTER = WM_USER + 350;   // 0x55E
constexpr UINT WM_MAIN_CLICK_OUTSIDE = 0x806;
constexpr UINT WM_MAIN_TAB_MOVED = 0x803;
// This is the same number as WM_HALL_ROOM_LOGIN_TIMEOUT in RoomLogin.h, so the two constants must
// be changed together.
constexpr UINT WM_MAIN_ROOM_LOGIN_TIMEOUT = 0x7FB;

// One centre-server candidate. Nothing in this system fills the list.
struct CenterSrvCandidate {
    std::string address;
    int32_t unused = 0;
    int32_t port = 0;
    // -1 marks a candidate without a connection, as in the socket table.
    int32_t socket = -1;
};

// The last message of main id 120, kept whole; nothing reads it back.
struct CSocketLastMessage {
    // Declaring the copy constructor, even as deleted, suppresses the implicit default
    // constructor, so it has to be asked for here.
    CSocketLastMessage() = default;
    CSocketLastMessage(const CSocketLastMessage&) = delete;
    CSocketLastMessage& operator=(const CSocketLastMessage&) = delete;
    int socket = -1;
    NetMessageHead head = {};
    std::vector<uint8_t> body;
};

// The constructor registers the object with XConfigData and the destructor withdraws it. Many
// getters hand out pointers to members, so what they return dies with this object and must not be
// freed by the caller.
class XMainMode : public IMainLogicMode, public WindowImplBase {
public:
    // `manager` may be null: the module then still works as a window, but messages to other
    // modules are dropped.
    explicit XMainMode(ILogicModeMgr* manager);
    ~XMainMode() override;
    // The window objects and XConfigData hold this object's address, which a copy would not share,
    // so copying is forbidden.
    XMainMode(const XMainMode&) = delete;
    XMainMode& operator=(const XMainMode&) = delete;

    // ---------------------------------------------------------------- ILogicMode
    int Reserved() override { return 0; }
    int OnSocketConnect(int socket, bool ok) override;
    int OnSocketMessage(int socket, NetMessageHead* head, void* body) override;
    int OnSocketClose(int socket) override;
    // IPC events that reach the module through ILogicMode are ignored; on this interface the
    // module only sends to IPC ports.
    int OnIPCConnect(int) override { return 0; }
    int OnIPCClose(int) override { return 0; }
    int OnIPCMessage(int, IPC_Head_t*, void*) override { return 0; }
    int OnLogicMsg(LogicMsgHead* head, void* data, int length, void* out) override;
    // The result is 0 whatever happens, so a caller cannot tell from it whether a window or a
    // service was missing.
    int Initial(void* socketService, void* ipcModule, LogicInfo& info) override;
    void ModeVisible(bool) override {}
    void ClearAllData() override {}
    // SetState stores the state itself after its broadcast, so nothing is left to do when the
    // broadcast arrives here.
    void CurStateChange(int) override {}
    DuiLib::CPaintManagerUI* GetPaintMgr() override { return &m_paintManager; }

    // ---------------------------------------------------------------- IMainLogicMode
    HWND GetMainHwnd() override { return m_hWnd; }
    void InitialOver() override;
    int CreateIpcServer() override;
    int ResetIpcServer(int port) override;
    int SendIpcMsg(int port, const void* body, int length, int mainId, int subId,
                   int handleCode) override;
    int SendIpcData(int port, IPC_Head_t* head, const void* body) override;
    bool CloseIpcServer(int port) override;
    int SendMsg(int socket, NetMessageHead* head, const void* body) override;
    int SendEmptyMsg(int socket, int mainId, int assistantId, int handleCode, int reserved) override;
    int SendData(int socket, const void* data, int length, int mainId, int assistantId,
                 int handleCode, int reserved) override;
    int ConnectByAddress(uint32_t address, int port) override;
    int Connect(const char* ip, int port) override;
    int CloseSocket(int socket, bool notify) override;
    int ConnectServer(int arg1, int arg2, int serverType) override;
    int ConnectGameRoom(int roomId) override;
    int GetSocket(int serverType) override;
    void ClearSocket(int serverType) override;
    int GetState() override { return m_nState; }
    void SetState(int state) override;
    void QuitApp() override;
    void ShowMainWnd(bool show, bool sendUser) override;
    SGameTreeItem* GetGameTreeRoot() override { return &m_gameTreeRoot; }
    bool GetIsMRoomNetCut() override;
    bool IsInGameRoom() override;
    // The caller gets an untyped pointer and must cast it back to std::list<int>*, the type of
    // m_reservedList.
    void* GetReservedList() override { return &m_reservedList; }
    int PropPacketMsg3(int value) override;
    void* PropPacketMsg2(int value) override;
    int PropPacketMsg4(const wchar_t* text) override;
    bool PropPacketMsg5(int value) override;
    void* PropPacketMsg6(int value) override;
    int RoomMsg13() override;
    int RoomMsg5(const wchar_t* a, const wchar_t* b, bool c, bool toIpc) override;
    int RoomMsg6(const wchar_t* a, const wchar_t* b) override;
    int RoomMsg7(const wchar_t* a, const wchar_t* b) override;
    int RoomMsg8(const wchar_t* a, const wchar_t* b, int n) override;
    ObserverImpl<int, SkinChangedParam>* GetSkinObserver() override { return &m_skinObserver; }
    int GetReservedValue() override { return m_nReservedValue; }
    bool Reserved37(int) override { return true; }
    int QueryIpcLinkService() override;
    int Reserved39(std::string, int, int, int, int) override { return 0; }
    int SetPositionLabel(const wchar_t* text, int mode) override;
    // The pointer is into m_strPosition and holds only until that string is next changed, so
    // callers should not store it.
    const wchar_t* GetPositionText() override { return m_strPosition.c_str(); }
    zqGamePanel* GetGamePanel() override { return &m_gamePanel; }
    int Reserved43() override { return 0; }
    // The frame and the main window are one and the same here: this returns the handle that
    // GetMainHwnd returns.
    HWND GetFrameHwnd() override { return m_hWnd; }
    void Reserved45(int, int) override {}
    void SetTransparent(bool) override {}
    void Reserved47(int) override {}
    void Reserved48() override {}
    bool ResetWndSize() override;
    bool SetWorkAreaSize() override;
    bool IsSmallScreen() override { return false; }
    SIZE* GetCurWndSize(SIZE* out) override;
    SIZE* GetDefaultWndSize(SIZE* out) override;
    void SetHallBackground() override;
    void SetGuanjueData(const void* block) override;
    int GetGuanjueLevel(int value) override;
    // The block is handed out without its size; readers must stay within the 372 bytes of
    // m_guanjueData. Before any data has been set it is all zeros, not null.
    const void* GetGuanjueData() override { return m_guanjueData; }
    SReserved58Result Reserved58(int value) override;
    int GetGuanjueRate(int index) override;
    int GetFeeDomValueByFeedType(int type) override;
    const wchar_t* GetGuanjueTitle(int value, bool male) override;

    // The main module's own operations beyond the interface.
    virtual int SetServerTime(int64_t serverTime);
    virtual int ShowWebPage(const char* title, const char* url);

    // ---------------------------------------------------------------- the window
    LPCTSTR GetWindowClassName() const override { return L"kwtb_main_fram"; }
    // The base class loads the window layout by this name from the folder that GetSkinFolder
    // returns, so the two must fit together.
    std::wstring GetSkinFile() override { return L"zqFram.xml"; }
    std::wstring GetSkinFolder() override;
    void OnWindowInit() override {}
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Init() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // DuiLib's message filter passes bool&, while the other handlers take BOOL&, which is int&.
    // The types must match the base exactly or the method does not override it.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnUIEventMsg(DuiLib::TNotifyUI& msg) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled) override;

    // ---------------------------------------------------------------- for tests and diagnostics
    int GetServerTimeOffset() const { return m_nServerTimeOffset; }
    int GetZConnectCount() const { return m_nZConnectCnt; }
    int GetCenterFailCount() const { return m_nCenterFailCnt; }
    int GetParentSocket() const { return m_nParentSocket; }
    int GetParentMissedCount() const { return m_nParentMissed; }
    bool GetGameSocketMustClose() const { return m_bGameSocketMustClose; }
    // This is the cipher key text itself, so a test or diagnostic may compare it but must not
    // print it.
    const std::string& GetPacketKeyText() const { return m_strEnSeri; }
    // The reference is deliberately not const: this is the way in for code that wants to put
    // candidates on the list.
    std::vector<CenterSrvCandidate>& CenterCandidates() { return m_vecCenterSrv; }
    const CSocketLastMessage& LastMessage() const { return m_lastMessage; }
    zqDlgWebPage& GetWebPageDialog() { return m_dlgWebPage; }
    const std::vector<int>& IpcPorts() const { return m_vecIpcPorts; }

private:
    // Initial, step by step.
    void CreateMainWindow();
    void SizeMainWindow();
    // Installing the hook is the last step of Initial and removing it the first step of the
    // destructor, so the hook is active only while the windows exist.
    void InstallMouseHook();
    void RemoveMouseHook();

    // Sends, dispatch and the servers.
    void ConnectCenterServer();
    void ReportCenterFailure(const wchar_t* defaultText);
    void OnSocketConnectResultFalse(int socket);
    void OnConnectMessage(int socket, NetMessageHead* head);
    void OnMainSrvMessage(int socket, NetMessageHead* head, const uint8_t* body, uint32_t bodySize);
    void KeepLastMessage(int socket, const NetMessageHead* head, const uint8_t* body,
                         uint32_t bodySize);

    // The parent link.
    void StartParentLink();
    void StopParentLink();
    void OnParentHeartbeat();
    int SendParentNotice(uint32_t subId);
    // The body travels as a bare pointer without a length argument, so the head has to describe
    // it; `head` is not const and may be changed by the call.
    int SendPlainMsg(NetMessageHead* head, int socket, const void* body);
    // True when the message is handled here and must not reach the server dispatch.
    bool OnParentMessage(NetMessageHead* head);
    void OnParentInit(const HallMessage& message);
    void OnParentShow(const HallMessage& message);
    void CloseParentSocket();

    // The window.
    void HideMainWindow();
    void SendFamilyHideDetail();
    void SendHallWindowState(UINT message, WPARAM wParam, LPARAM lParam);
    void BroadcastRecentre(const RECT& rc);
    RECT WorkArea() const;

    // The room connection's entry points (MainRoom.cpp).
    void OnLineTestConnected(int socket);
    void OnLineTestConnectFailed(int socket);
    void OnRoomMessage(int socket, NetMessageHead* head, void* body);
    void OnProxyTimeoutCheck(int socket);
    void OnLineTestTimer();
    void ReconMainSrv(bool now);
    void ReconGameSrv();

    void SetMainTimer(UINT id, UINT ms);
    void KillMainTimer(UINT id);
    void SendLogicTo(int moduleId, int messageId, void* data, int length, void* out);
    bool HasModule(int moduleId) const;
    void SendRoomRecord(int messageId, const wchar_t* first, int value, int kind,
                        const wchar_t* second, bool flag);

    // Not owned: the destructor does not delete it. It may be null, so each use has to be checked,
    // as HasModule does for the sends.
    ILogicModeMgr* m_pLogicMgr;
    // The dialog and the panel below are members, so their C++ objects outlive their windows; the
    // destructor body destroys the windows first and the members go afterwards.
    zqDlgWebPage m_dlgWebPage;
    DuiLib::CDialogBuilder m_builder;
    zqGamePanel m_gamePanel;

    // Connections.
    ISocketService* m_pSocketService = nullptr;
    IIpcModule* m_pIpcModule = nullptr;
    // An entry of -1 is no usable port. RoomMsg5 sends to the first entry only, after checking for
    // both an empty list and -1.
    std::vector<int> m_vecIpcPorts;
    // Written by SetState after the modules have been told, so it lags behind during the
    // broadcast.
    int m_nState = 0;
    IIpcLinkService* m_pIpcLinkService = nullptr;
    // Indexed by MainServerType. The constructor fills it with -1, since a plain array member
    // would otherwise start with undefined values.
    int m_nSocket[kSrvTypeCount];
    std::vector<CenterSrvCandidate> m_vecCenterSrv;
    int m_nCenterFailCnt = 0;
    char m_szText1[260] = {};
    char m_szText2[260] = {};
    int m_nRoomSocket = -1;
    CSocketLastMessage m_lastMessage;
    bool m_bIsMainRoomNetCut = false;
    // SetState(9) sets this back to 0, so the count runs from the last time that state was
    // entered.
    int m_nZConnectCnt = 0;
    int m_nMainReconTimes = 0;
    int m_nMainReconTick = 0;
    int m_iGStatCnt = 0;

    SGameTreeItem m_gameTreeRoot;
    // Seconds by which the local clock is ahead of the server; negative when it is behind, and 0
    // until SetServerTime is called.
    int m_nServerTimeOffset = 0;
    std::list<int> m_reservedList;
    // The web dialog and XCommonLogicFunc are given this member's address, which is one more
    // reason why the object must stay where it was built.
    ObserverImpl<int, SkinChangedParam> m_skinObserver;
    int m_nReservedValue = 0;
    // The same text that Initial passes to the socket service. It stays empty when Initial gets no
    // service, because the INI file is then not read.
    std::string m_strEnSeri;
    std::wstring m_strPosition;
    // LMS_NEED_GAME_SOCKET_CLOSE sets this flag and closes nothing by itself; the message handler
    // has no case that clears it.
    bool m_bGameSocketMustClose = false;
    // The default and the current size start out equal, so both are usable before any sizing has
    // taken place.
    SIZE m_szDefault = {1440, 900};
    SIZE m_szCurrent = {1440, 900};
    uint8_t m_guanjueData[372] = {};

    // -1 means no link to the parent hall. It is kept apart from m_nSocket because the hall is not
    // one of the server types.
    int m_nParentSocket = -1;
    int m_nParentPort = 0;
    int m_nParentMissed = 0;

    // ---------------------------------------------------------------- the game-room connection
    // (MainRoom.cpp: line test and login; MainRoomLogin.cpp: login answers, boxes, reconnects)
public:
    // Ties a connection to the room it was opened for, so several logins can be pending at once,
    // each on its own socket.
    struct RoomLoginEntry {
        int32_t socket;
        int32_t roomId;
    };
    // For tests and diagnostics.
    const std::list<RoomLoginEntry>& PendingRoomLogins() const { return m_lstRoomLogin; }
    const LineTester& GetLineTester() const { return m_lineTester; }
    int GetRoomSocket() const { return m_nRoomSocket; }
    int GetNetCutRoomId() const { return m_nNetCutRoomId; }
    int GetMainReconTick() const { return m_nMainReconTick; }
    int GetMainReconTimes() const { return m_nMainReconTimes; }
    int GetGameReconTimes() const { return m_nGameReconTimes; }
    int GetGameReconRoom() const { return m_nGameReconRoom; }
    int GetGameStatCount() const { return m_iGStatCnt; }
    // Nothing in this system starts a game-server reconnect; a test sets one up.
    void SetGameReconnect(bool on, int roomId, int times, int statCount) {
        m_bGameReconnect = on;
        m_nGameReconRoom = roomId;
        m_nGameReconTimes = times;
        m_iGStatCnt = statCount;
    }

private:
    SGameRoomItem* FindRoom(int roomId);
    int PendingRoomOf(int socket) const;
    void RemovePending(int socket);
    void ClearPending();
    void EndLineTestRound();
    void ShowConnectTimeout();
    void BeginLonginGameSvr(int socket);
    void SendLoginGameServer(int socket);
    void OnRoomLoginOk(int socket, int roomId);
    void OnRoomLoginFail(int socket, int roomId, uint32_t code, const uint8_t* body, uint32_t bodySize);
    void ShowWealthLimit(int limit);
    void ShowLoginError(uint32_t code);
    void ShowRoomLostBox();
    // FastDelegate keeps a plain object pointer and does not extend the object's life, so the
    // bound object must still exist when the box answers. The three Reply methods below have the
    // void(int) shape it needs.
    void ShowRoomBox(const std::wstring& text, int kind, fastdelegate::FastDelegate1<int> onResult);
    void OnRoomLostReply(int result);
    void OnPrevRoomReply(int result);
    void OnRoomErrorReply(int result);
    void RequestPrevRoom(int roomId);
    void ClearRoomConnects();

    std::list<RoomLoginEntry> m_lstRoomLogin;
    LineTester m_lineTester;
    int m_nNetCutRoomId = 0;
    bool m_bGameReconnect = false;
    int m_nGameReconRoom = 0;
    int m_nGameReconTimes = 0;
};
