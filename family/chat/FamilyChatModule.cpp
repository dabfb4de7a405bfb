/*
 * Passes the constructor arguments on to the base and the chat window, which then receives every
 * dispatched message.
 */
#include "family/chat/FamilyChatModule.h"

zqFamilyModule::zqFamilyModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store)
    : zqFamilyMain(manager, mainMode, store), m_chat(this, mainMode, manager, store) {}

void zqFamilyModule::ChatDispatch(int, NetMessageHead* head, void* body) { m_chat.DispatchFamilyMessage(head, body); }
