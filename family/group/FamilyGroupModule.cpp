/*
 * Connects the chat window's member panel to the family module at construction.
 */
#include "family/group/FamilyGroupModule.h"

zqFamilyGroupModule::zqFamilyGroupModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store)
    : zqFamilyChatModule(manager, mainMode, store) {
    AttachGroupPanel(&m_chat.GroupLogic());
}
