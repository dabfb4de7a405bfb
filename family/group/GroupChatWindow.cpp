#include "family/group/GroupChatWindow.h"

zqFamilyGroupChat::zqFamilyGroupChat(zqFamilyMain* owner, IMainLogicMode* mainMode, ILogicModeMgr* manager,
                                     FamilyDataStore* store)
    : zqDlgChatManager(owner, mainMode, manager, store), m_groupLogic(mainMode, manager, store),
      m_setup(mainMode, store), m_timeSend(store) {
    m_setup.SetHost(this);
    m_timeSend.SetHost(this);
}

// The panel takes the context menu of its rows and the choices of that menu; everything then
// goes on to the chat window's own handling.
bool zqFamilyGroupChat::GroupNotify(DuiLib::TNotifyUI& msg) {
    m_groupLogic.Notify(msg);
    return false;
}

void zqFamilyGroupChat::GroupOnFamilyMessage(NetMessageHead* head, void* body) {
    if (head) m_groupLogic.OnFamilyMessage(*head, static_cast<const uint8_t*>(body));
}

void zqFamilyGroupChat::GroupShowPanel() {
    m_groupLogic.ShowTitle();
    m_groupLogic.ShowNotice();
    m_groupLogic.ShowMemberCount();
}

void zqFamilyGroupChat::SetupHide() {
    if (m_setup.GetHWND() && IsWindow(m_setup.GetHWND())) m_setup.ShowWindow(false, false);
}
