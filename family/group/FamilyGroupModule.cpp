#include "family/group/FamilyGroupModule.h"

zqFamilyGroupModule::zqFamilyGroupModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store)
    : zqFamilyMain(manager, mainMode, store), m_chat(this, mainMode, manager, store) {
    AttachGroupPanel(&m_chat.GroupLogic());
}
