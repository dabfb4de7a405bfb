// The family module: logs in to the family server over the main module's family socket, keeps
// that connection alive, shows the families of the user's area (in the hall's user interface, or
// in a popup window of its own), creates and joins families, and hands every family message to
// the chat window before it handles the ones that concern the list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "UIlib.h"
#include "common/MyLock.h"
#include "family/group/ChatGroupLogic.h"
#include "family/group/DlgGroupDetail.h"
#include "family/protocol/FamilyProtocol.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/interfaces/ILogicMode.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class FamilyDataStore;

constexpr UINT TIMER_FAMILY_RECONNECT = 80;
constexpr UINT TIMER_FAMILY_BLINK = 108;
constexpr UINT WM_FAMILY_CLICK_OUTSIDE = 0x806;
constexpr int kReconnectEveryTicks = 20;

// What the module asks of the system that a test replaces: timers (a test ticks them itself),
// the input time of the double-click guard (the system's: GetMessageTime), and the tips (a test
// reads their texts). Null entries are the system's own behaviour.
struct FamilyModuleSeams {
    void (*setTimer)(HWND window, UINT id, UINT milliseconds) = nullptr;
    void (*killTimer)(HWND window, UINT id) = nullptr;
    DWORD (*inputTime)() = nullptr;
    void (*showTip)(const wchar_t* text, HWND parent, int milliseconds, int x, int y) = nullptr;
};
FamilyModuleSeams& GetFamilyModuleSeams();

// The area and the agency of "wbConfig.ini" in the current folder, read once each (section
// "Area" key "AreaID" default 0; section "WBID" key "ID" default 1).
int GetFamilyAreaID();
int GetFamilyAgentID();
void ForgetFamilyAreaCache();   // tests: the next call reads the file again

// One row of the family list, made from "zqFamilyGroup_ItemGroup.xml". The controls belong to
// the list; the item only points at them.
struct FamilyGroupItem {
    enum Child { Marker, Highlight, Frame, NewMessage, Name, Select, Join, ChildCount };
    DuiLib::CControlUI* root = nullptr;
    DuiLib::CControlUI* child[ChildCount] = {};
    uint32_t groupId = 0;
};

class zqFamilyMain : public ILogicMode, public WindowImplBase {
public:
    // `store` null: the process's store.
    zqFamilyMain(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);
    ~zqFamilyMain() override;

    // ILogicMode
    int Reserved() override { return 0; }
    int OnSocketConnect(int socket, bool ok) override;
    int OnSocketMessage(int socket, NetMessageHead* head, void* body) override;
    int OnSocketClose(int socket) override;
    int OnIPCConnect(int) override { return 0; }
    int OnIPCClose(int) override { return 0; }
    int OnIPCMessage(int, IPC_Head_t*, void*) override { return 0; }
    int OnLogicMsg(LogicMsgHead* head, void* data, int length, void* out) override;
    int Initial(void* socketService, void* ipcModule, LogicInfo& info) override;
    void ModeVisible(bool visible) override;
    void ClearAllData() override {}
    void CurStateChange(int) override {}
    DuiLib::CPaintManagerUI* GetPaintMgr() override { return &m_paintManager; }

    // WindowImplBase
    LPCTSTR GetWindowClassName() const override { return L"vip_dlg_FamilyMain"; }
    std::wstring GetSkinFile() override { return L"zqFamilyMain.xml"; }
    void OnWindowInit() override {}
    void Init() override;
    LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    // Offered to the other family windows.
    void OnMemberRemoved(uint32_t userId);
    void SetUnreadMark(int count);
    void SendJoinRequest(uint32_t groupId);
    void HighlightGroup(uint32_t groupId);

    void OnReconnectTimer();
    void OnBlinkTimer();

    // For the tests and diagnostics.
    bool IsDisconnected() const { return m_bDisconnected; }
    bool IsPopup() const { return m_bPopupMode; }
    DuiLib::CPaintManagerUI* LookupManager() const { return m_pLookupManager; }
    const FamilyGroupItem* FindItem(uint32_t groupId);
    static HWND FamilyWindow();

    // The chat window's member panel: the member lists and VIP notices of this object go to it.
    void AttachGroupPanel(zqChatGroupLogic* panel) { m_pGroupPanel = panel; }
    zqDlgGroupDetail& DetailDialog() { return m_detail; }

protected:
    // The chat window, the member panel and the detail dialog are other windows of the module;
    // these are the calls this object makes into them.
    virtual void ChatDispatch(int /*socket*/, NetMessageHead* /*head*/, void* /*body*/) {}
    virtual void ChatCreate() {}
    virtual void ChatOpen() {}
    virtual void ChatHide() {}
    virtual void ChatStopTimedSend() {}
    virtual void ChatSetSelfChat(bool /*enable*/) {}
    // The family socket closed: the chat's picture receive manager aborts what is unfinished
    // (zqRecvFileManager::AbortUnfinished), since no sender's connection outlives the close, and
    // its send manager ends every send (zqSendFileManager::OnFamilySocketClosed), whose rest
    // would reach the receivers over the next connection with a hole in it.
    virtual void ChatAbortTransfers() {}
    virtual int ChatUnreadTotal() { return 0; }
    // The member panel (of the chat window, once attached) and the embedded detail dialog.
    virtual void MembersClear();
    virtual void MembersRefresh();
    virtual void MembersVipChanged(uint32_t userId, uint32_t vipLevel);
    virtual void DetailHide();
    virtual void DetailOpen(uint32_t groupId, int x, int y);

private:
    static LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam);

    void SendFamily(uint32_t sub, const void* data, size_t length);
    void SendLogicTo(int target, int id, void* data, int length);
    void ShowTip(const wchar_t* text, HWND parent);
    void SetTimerFor(UINT id, UINT ms);
    void KillTimerFor(UINT id);
    void OnLoginRes(const NetMessageHead& head);
    void OnLoginSucceeded();
    void ResetFamilyState();
    void OnGroupListRes(const NetMessageHead& head, const uint8_t* body);
    void OnGroupUserListRes(const NetMessageHead& head, const uint8_t* body);
    void OnOneGroup(const uint8_t* body);
    void OnCreateCond(const NetMessageHead& head, const uint8_t* body);
    void OnCreateResult(uint32_t code);
    void OnJoinResult(uint32_t code);
    void AddGroupItem(uint32_t groupId);
    bool FillGroupItem(FamilyGroupItem& item, DuiLib::CControlUI* root);
    int GroupItemHeight();
    bool OnMakeGroupRow(void* param);
    FamilyGroupItem* MadeItem(uint32_t groupId);
    void UpdateGroupItem(uint32_t groupId);
    void TopAndRefresh();
    void AddButtonStep();
    void UpdateAllItems();
    void HideFamilyWindow();
    bool OnAddGroup(void* param);
    bool OnCloseCreate(void* param);
    bool OnDoCreate(void* param);
    bool OnCloseTip(void* param);
    bool OnCloseMainHall(void* param);
    bool OnGroupItemEvent(void* param);
    void ShowCreateTip(const wchar_t* text);
    DWORD InputTime() const;

    ILogicModeMgr* m_pManager;
    IMainLogicMode* m_pMainMode;
    LogicInfo m_info = {};
    bool m_bDisconnected = true;
    int m_nReconnectTicks = 0;
    bool m_bReconnecting = false;   // timer 80 runs
    DuiLib::CContainerUI* m_pGroupList = nullptr;
    DuiLib::CPaintManagerUI* m_pLookupManager = nullptr;
    DuiLib::CControlUI* m_pAddButton = nullptr;
    DuiLib::CControlUI* m_pCreatePanel = nullptr;
    DuiLib::CControlUI* m_pRankPanel = nullptr;
    DuiLib::CControlUI* m_pNameEdit = nullptr;
    DuiLib::CControlUI* m_pTipPanel = nullptr;
    DuiLib::CControlUI* m_pTipText = nullptr;
    std::map<uint32_t, FamilyGroupItem*> m_items;
    // Rows are made as they come into view; these are the items whose controls exist, and what
    // a row made later must show of the last highlight.
    std::vector<FamilyGroupItem*> m_madeItems;
    uint32_t m_highlightId = 0;
    bool m_highlightJoin = false;
    int m_itemHeight = -1;   // of the item skin, built once: 0 when it lacks a child, -1 not yet
    CMyCriticalSection m_itemsLock;
    DWORD m_lastDblClickTick = 0;
    bool m_bPopupMode = false;
    bool m_bFirstUserListPending = true;
    int m_nAreaID = 0;
    int m_nAgencyID = 0;
    bool m_bHasRecvAreaInfo = false;
    FamilyDataStore* m_pStore;
    zqDlgGroupDetail m_detail;
    zqChatGroupLogic* m_pGroupPanel = nullptr;

    static HWND s_familyWindow;
    static HHOOK s_mouseHook;
};
