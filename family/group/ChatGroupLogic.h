// The member panel on the right of the family chat: the family's title, signature and notice,
// the member count and the member list with its icons and order, the master's answers to join
// requests, his kick and a member's leaving, and private chats opened from the list. It also
// handles the family server's membership messages that the chat window passes on.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "UIlib.h"
#include "common/MyLock.h"
#include "family/protocol/FamilyProtocol.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class FamilyDataStore;
class IGroupChatHost;
struct FamilyUserItem;

// One row of the member list, made from "zqFamilyGroup_ItemUser.xml". The controls belong to
// the list; the row only points at them. `root` is the list's item: in the list's virtual mode a
// shell that holds the row's place until it comes into view, when the skin is built into it (the
// children are null until then).
struct FamilyMemberItem {
    enum Child { Highlight, Vip, Role, Name, Select, MasterChat, Agree, Refuse, ChildCount };
    DuiLib::CControlUI* root = nullptr;
    DuiLib::CControlUI* child[ChildCount] = {};
    uint32_t userId = 0;
};

// One member while the list is ordered.
struct MemberSortKey {
    uint32_t userId;
    uint32_t memberKind;
    uint32_t pending;
    uint32_t vipLevel;
    uint8_t online;
};

// The panel's order of the stored members (given in store order): the master, the signed-in
// user when he is not the master, the pending applicants in store order, then everybody else
// online first, higher VIP first, lower user id first.
std::vector<uint32_t> OrderMemberIds(const std::vector<MemberSortKey>& members, uint32_t masterId, uint32_t me);

class zqChatGroupLogic {
public:
    // `store` null: the process's store.
    zqChatGroupLogic(IMainLogicMode* mainMode, ILogicModeMgr* manager, FamilyDataStore* store = nullptr);
    virtual ~zqChatGroupLogic();
    zqChatGroupLogic(const zqChatGroupLogic&) = delete;
    zqChatGroupLogic& operator=(const zqChatGroupLogic&) = delete;

    virtual int Reserved() { return 0; }
    // Looks the panel's controls up in the chat window's paint manager.
    virtual void Init(IGroupChatHost* owner, DuiLib::CPaintManagerUI* paintManager);
    // Every notification of the chat window, offered here first.
    virtual void Notify(DuiLib::TNotifyUI& msg);

    void AddMemberItem(uint32_t userId);
    void UpdateMemberItem(uint32_t userId);
    void RemoveMemberItem(uint32_t userId);
    void ClearMemberItems();
    void RefreshMembers();
    void OrderMembers();
    void HighlightMember(uint32_t userId);
    void ShowTitle();
    void ShowNotice();
    void ShowMemberCount();
    // A validated family message (body: uMessageSize - 24 bytes).
    void OnFamilyMessage(const NetMessageHead& head, const uint8_t* body);
    void OnVipChanged(uint32_t userId, uint32_t vipLevel);

    // For the tests and the chat window: the row with its controls, made now when it has not
    // come into view yet.
    const FamilyMemberItem* FindItem(uint32_t userId);
    size_t ItemCount();
    DuiLib::CContainerUI* MemberList() const { return m_pMemberList; }

private:
    bool OnRowEvent(void* param);
    bool OnMakeMemberRow(void* param);
    bool FillMemberItem(FamilyMemberItem& item, DuiLib::CControlUI* root);
    int MemberItemHeight();
    FamilyMemberItem* MadeItemLocked(uint32_t userId);
    void SendFamily(uint32_t sub, const std::vector<uint8_t>& body);
    void Tip(const wchar_t* text);
    void OpenPrivateChat(uint32_t userId);
    void AnswerJoin(uint32_t userId, bool agree);
    void OnJoinApply(const uint8_t* body);
    void OnJoinAnswer(const uint8_t* body);
    void OnKick(const NetMessageHead& head, const uint8_t* body);
    void OnMemberExited(uint32_t userId);
    void AfterOwnRemoval(uint32_t userId);
    // The own family and whether the signed-in user is its master.
    bool OwnFamily(FamilyGroupRecord& out);
    bool IsOwnMaster();
    void UpdateItemLocked(FamilyMemberItem& item, const FamilyUserItem& member, const FamilyGroupRecord& family);
    // Moves the list's rows into the order of `rows`.
    void PlaceRowsLocked(const std::vector<DuiLib::CControlUI*>& rows);

    IMainLogicMode* m_pMainMode;
    ILogicModeMgr* m_pManager;
    DuiLib::CControlUI* m_pRatingSwitch = nullptr;
    DuiLib::CContainerUI* m_pMemberList = nullptr;
    DuiLib::CRichEditUI* m_pNoticeView = nullptr;
    DuiLib::CControlUI* m_pCountLabel = nullptr;
    DuiLib::CControlUI* m_pNoNoticeLabel = nullptr;
    std::map<uint32_t, FamilyMemberItem*> m_memberItems;
    IGroupChatHost* m_pOwner = nullptr;
    DuiLib::CPaintManagerUI* m_pPaintManager = nullptr;
    CMyCriticalSection m_memberLock;
    FamilyDataStore* m_pStore;
    bool m_bVirtual = false;
    int m_itemHeight = -1;         // of the row skin, built once: 0 when it lacks a child, -1 not yet
    uint32_t m_highlightId = 0;    // what a row made later shows of the last highlight
};
