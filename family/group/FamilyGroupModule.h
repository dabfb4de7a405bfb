// The family module object as the library hands it out: the family window with its chat
// window, whose member panel takes the member lists and VIP notices of the module.
#pragma once

#include "family/group/GroupChatWindow.h"
#include "family/module/FamilyMain.h"

class zqFamilyGroupModule : public zqFamilyMain {
public:
    // `store` null: the process's store.
    zqFamilyGroupModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);

    zqFamilyGroupChat& Chat() { return m_chat; }

protected:
    void ChatDispatch(int, NetMessageHead* head, void* body) override { m_chat.DispatchFamilyMessage(head, body); }
    void ChatCreate() override { m_chat.CreateChatWindow(); }
    void ChatOpen() override { m_chat.OpenChatWindow(); }
    void ChatHide() override { m_chat.HideChatWindow(); }
    void ChatStopTimedSend() override { m_chat.SetTimedSend(false); }
    void ChatSetSelfChat(bool enable) override { m_chat.bEnableSelfChat = enable; }
    void ChatAbortTransfers() override { m_chat.RecvManager().AbortUnfinished(); }
    int ChatUnreadTotal() override { return m_chat.GetUnreadTotal(); }

private:
    zqFamilyGroupChat m_chat;
};
