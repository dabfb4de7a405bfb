// The family module object as the library hands it out: the family window with its chat
// window, whose member panel takes the member lists and VIP notices of the module.
#pragma once

#include "family/chat/FamilyChatModule.h"
#include "family/group/GroupChatWindow.h"

class zqFamilyGroupModule : public zqFamilyChatModule<zqFamilyGroupChat> {
public:
    // `store` null: the process's store.
    zqFamilyGroupModule(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store = nullptr);
};
