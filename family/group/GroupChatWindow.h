// The family chat window with its member panel and its settings and timed-send dialogs: the
// chat window's group calls go to the panel and the dialogs, and the panel's calls back into
// the window go to the chat window's own operations.
#pragma once

#include "family/chat/DlgChatManager.h"
#include "family/group/ChatGroupLogic.h"
#include "family/group/DlgGroupSetUp.h"
#include "family/group/DlgTimeSend.h"
#include "family/group/GroupHost.h"

class zqFamilyGroupChat : public zqDlgChatManager, public IGroupChatHost {
public:
    zqFamilyGroupChat(zqFamilyMain* owner, IMainLogicMode* mainMode, ILogicModeMgr* manager,
                      FamilyDataStore* store = nullptr);

    zqChatGroupLogic& GroupLogic() { return m_groupLogic; }
    zqDlgGroupSetUp& SetUpDialog() { return m_setup; }
    zqDlgTimeSend& TimeSendDialog() { return m_timeSend; }

    // IGroupChatHost
    HWND GetChatHwnd() override { return m_hWnd; }
    void ShowSystemTip(const std::wstring& text, int chatId) override { zqDlgChatManager::ShowSystemTip(text, chatId); }
    void PlayJoinSound() override { zqDlgChatManager::PlayJoinSound(); }
    void OnMemberRemoved(uint32_t userId) override { zqDlgChatManager::OnMemberRemoved(userId); }
    void OpenChatItem(int chatId) override { zqDlgChatManager::OpenChatItem(chatId); }
    void SelectChat(int chatId) override { zqDlgChatManager::SelectChat(chatId); }
    // A private chat's row shows the member's name and role, nothing of his online state.
    void UpdateChatItem(int) override {}
    bool IsSelfChatEnabled() override { return bEnableSelfChat; }
    void SetTimedSend(bool on) override { zqDlgChatManager::SetTimedSend(on); }

protected:
    void GroupInit() override { m_groupLogic.Init(this, &m_paintManager); }
    bool GroupNotify(DuiLib::TNotifyUI& msg) override;
    void GroupOnFamilyMessage(NetMessageHead* head, void* body) override;
    void GroupShowPanel() override;
    void GroupShowMemberCount() override { m_groupLogic.ShowMemberCount(); }
    void SetupOpen() override { m_setup.ShowSetUp(); }
    void SetupHide() override;
    void SetupRefresh() override { m_setup.RefreshOption(); }
    HWND SetupWindow() override { return m_setup.GetHWND() ? m_setup.GetHWND() : m_hWnd; }
    void TimedSendOpen() override { m_timeSend.ShowTimeSend(); }

private:
    zqChatGroupLogic m_groupLogic;
    zqDlgGroupSetUp m_setup;
    zqDlgTimeSend m_timeSend;
};
