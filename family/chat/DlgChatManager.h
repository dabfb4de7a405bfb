// The family chat window: the open chats on the left (the family chat and private chats with
// members) with their unread counts, the chat area on the right, the send limits, the dispatch
// of every family-server message that concerns chat, system tips, sounds, flashing and the
// timed send. The member panel and the settings and timed-send dialogs are reached through the
// group seams below.
#pragma once
#include <windows.h>

#include <map>

#include "common/MyLock.h"
#include "family/chat/ChatBase.h"
#include "family/protocol/FamilyProtocol.h"

class zqFamilyMain;

constexpr UINT TIMER_CHAT_TIMED_SEND = 1000;
constexpr DWORD kChatSendGapMs = 1000;
constexpr DWORD kChatSoundGapMs = 10000;

// One row of the chat list, made from "zqFamilyGroup_ItemMgr.xml". The controls belong to the
// list; the item only points at them.
struct ChatListItem {
    enum Child { Select, Icon, Name, UnreadBack, UnreadCount, Close, ChildCount };
    DuiLib::CControlUI* root = nullptr;
    DuiLib::CControlUI* child[ChildCount] = {};
    int chatId = 0;
};

// The private-chat logic: it holds what a private chat needs and nothing more.
struct zqChatSelfLogic {
    IMainLogicMode* mainMode = nullptr;
    ILogicModeMgr* manager = nullptr;
    HWND owner = nullptr;
    DuiLib::CPaintManagerUI* paintManager = nullptr;
    uint32_t targetUserId = 0;
};

class zqDlgChatManager : public zqChatBase {
public:
    zqDlgChatManager(zqFamilyMain* owner, IMainLogicMode* mainMode, ILogicModeMgr* manager,
                     FamilyDataStore* store = nullptr);
    ~zqDlgChatManager() override;

    // WindowImplBase
    LPCTSTR GetWindowClassName() const override { return L"zqFamilyGroup_chatManager"; }
    std::wstring GetSkinFile() override { return L"zqFamilyGroup_chatManager.xml"; }
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnWindowInit() override {}
    void Init() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled) override;
    void OnUIEventMsg(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // zqChatBase
    int GetCurChatID() override { return m_nCurrentChat; }
    bool SendChatMessage() override;
    void CloseCurChat() override;
    virtual DuiLib::CPaintManagerUI* GetChatPaintManager() { return &m_paintManager; }
    void OnChatRecordTrimmed(int chatId) override;

    // Offered to the other family windows.
    void CreateChatWindow();
    void OpenChatWindow();
    void HideChatWindow();
    bool IsChatWindowShown() const;
    void OpenChatItem(int chatId);
    void DeleteChatItem(int chatId);
    void SelectChat(int chatId);
    int GetUnreadTotal() const;
    void OnChatMessage(int chatId);
    void ShowSystemTip(const std::wstring& text, int chatId);
    void OnMemberRemoved(uint32_t userId);
    void SetTimedSend(bool on);
    void PlayChatSound();
    void PlayJoinSound();
    void DispatchFamilyMessage(NetMessageHead* head, void* body);
    // Everything of the chats goes (a reset of the family module): rows, unread counts, cache.
    void ResetChats();

    bool bEnableSelfChat = true;

    // For the tests and diagnostics.
    int UnreadOf(int chatId) const;
    const ChatListItem* FindRow(int chatId);
    size_t RowCount();
    DuiLib::CContainerUI* ChatList() const { return m_pChatList; }
    DuiLib::CControlUI* LeftPanel() const { return m_pLeftPanel; }
    DuiLib::CControlUI* GroupPanel() const { return m_pGroupPanel; }

protected:
    // The member panel and the dialogs of the family chat (the group panel's part). Notify
    // returns true when the notification goes no further.
    virtual void GroupInit() {}
    virtual bool GroupNotify(DuiLib::TNotifyUI&) { return false; }
    virtual void GroupOnFamilyMessage(NetMessageHead*, void*) {}
    virtual void GroupShowPanel() {}          // title, notice and member count of the family chat
    virtual void GroupShowMemberCount() {}
    virtual void SetupOpen() {}
    virtual void SetupHide() {}
    virtual void SetupRefresh() {}
    virtual HWND SetupWindow() { return m_hWnd; }
    virtual void TimedSendOpen() {}

private:
    void LayOut();
    void SizeWindow();
    void UpdateRow(int chatId);
    void UpdateUnreadDisplay(ChatListItem& item);
    void ReorderRows();
    void ShowPrivateTitle(uint32_t userId);
    void UpdateTimedSendImage();
    void OnTimedSendTick();
    void ChatSoundFrom(const char* key);
    bool OnRowEvent(void* param);
    bool OnCloseChatClick(void* param);
    bool OnSendClick(void* param);
    bool OnCloseClick(void* param);
    bool OnMinClick(void* param);
    bool OnMaxClick(void* param);
    bool OnRestoreClick(void* param);
    bool OnSetupClick(void* param);
    bool OnTimedSendClick(void* param);
    void OnChatText(const NetMessageHead& head, const uint8_t* body);
    void OnNoticeTexts(NetMessageHead* head, void* body);
    std::wstring MemberName(uint32_t userId);

    zqFamilyMain* m_pOwner;
    DuiLib::CContainerUI* m_pChatList = nullptr;
    DuiLib::CControlUI* m_pLeftPanel = nullptr;
    DuiLib::CContainerUI* m_pRightArea = nullptr;
    DuiLib::CControlUI* m_pGroupPanel = nullptr;
    DuiLib::CControlUI* m_pMaxButton = nullptr;
    DuiLib::CControlUI* m_pRestoreButton = nullptr;
    DuiLib::CControlUI* m_pSetupButton = nullptr;
    DuiLib::CControlUI* m_pTimedSendButton = nullptr;
    zqChatSelfLogic m_selfLogic;
    std::map<int, ChatListItem*> m_chatItems;
    std::map<int, int> m_unread;
    std::map<int, DWORD> m_lastSend;
    int m_nCurrentChat = 0;
    CMyCriticalSection m_chatLock;
    zq::UniqueIcon m_icon;
    DWORD m_lastChatSoundTick = 0;
    bool m_bChatSoundPlayed = false;
};
