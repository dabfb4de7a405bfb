// The family module object with its chat window: the module's chat seams go to the window,
// which lives as long as the module.
#pragma once

#include "family/chat/DlgChatManager.h"
#include "family/module/FamilyMain.h"

class zqFamilyModule : public zqFamilyMain {
public:
    // `store` null: the process's store.
    zqFamilyModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);

    zqDlgChatManager& Chat() { return m_chat; }

protected:
    void ChatDispatch(int socket, NetMessageHead* head, void* body) override;
    void ChatCreate() override { m_chat.CreateChatWindow(); }
    void ChatOpen() override { m_chat.OpenChatWindow(); }
    void ChatHide() override { m_chat.HideChatWindow(); }
    void ChatStopTimedSend() override { m_chat.SetTimedSend(false); }
    void ChatSetSelfChat(bool enable) override { m_chat.bEnableSelfChat = enable; }
    void ChatAbortTransfers() override { m_chat.RecvManager().AbortUnfinished(); }
    int ChatUnreadTotal() override { return m_chat.GetUnreadTotal(); }

private:
    zqDlgChatManager m_chat;
};
