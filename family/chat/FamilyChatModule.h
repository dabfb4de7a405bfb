// The family module object with its chat window: the module's chat seams go to the window,
// which lives as long as the module. `ChatWindow` is the family chat window class
// (zqDlgChatManager, or a window derived from it that adds the member panel).
#pragma once

#include "family/chat/DlgChatManager.h"
#include "family/module/FamilyMain.h"

template <class ChatWindow>
class zqFamilyChatModule : public zqFamilyMain {
public:
    // `store` null: the process's store.
    zqFamilyChatModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store = nullptr)
        : zqFamilyMain(manager, mainMode, store), m_chat(this, mainMode, manager, store) {}

    ChatWindow& Chat() { return m_chat; }

protected:
    void ChatDispatch(int, NetMessageHead* head, void* body) override { m_chat.DispatchFamilyMessage(head, body); }
    void ChatCreate() override { m_chat.CreateChatWindow(); }
    void ChatOpen() override { m_chat.OpenChatWindow(); }
    void ChatHide() override { m_chat.HideChatWindow(); }
    void ChatStopTimedSend() override { m_chat.SetTimedSend(false); }
    void ChatSetSelfChat(bool enable) override { m_chat.bEnableSelfChat = enable; }
    void ChatAbortTransfers() override {
        m_chat.RecvManager().AbortUnfinished();
        m_chat.SendManager().OnFamilySocketClosed();
    }
    int ChatUnreadTotal() override { return m_chat.GetUnreadTotal(); }

    ChatWindow m_chat;
};

using zqFamilyModule = zqFamilyChatModule<zqDlgChatManager>;
