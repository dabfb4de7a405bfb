// The factory of zqHuxFamilyLogic.dll (module id 12). The object lives until the process ends.
#include <new>

#include "family/group/FamilyGroupModule.h"

extern "C" __declspec(dllexport) ILogicMode* CreateFamilyMode(ILogicModeMgr* manager, IMainLogicMode* mainMode) {
    return new (std::nothrow) zqFamilyGroupModule(manager, mainMode);
}
