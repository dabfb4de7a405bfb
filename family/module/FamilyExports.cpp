// The factory of zqHuxFamilyLogic.dll (module id 12). The object lives until the process ends.
#include <new>

#include "family/group/FamilyGroupModule.h"
#include "family/module/FamilyMain.h"
#include "family/store/FamilyDataStore.h"

extern "C" __declspec(dllexport) ILogicMode* CreateFamilyMode(ILogicModeMgr* manager, IMainLogicMode* mainMode) {
    return new (std::nothrow) zqFamilyGroupModule(manager, mainMode);
}

// For tests that run this very library in the real start (testing/support/FamilyHarness): the
// library's own seams and store, which a test cannot reach through the module's interfaces. Nothing
// in the system calls them; with the seams left empty the module behaves as it always does.
extern "C" __declspec(dllexport) FamilyModuleSeams* FamilyModuleTestSeams() { return &GetFamilyModuleSeams(); }
extern "C" __declspec(dllexport) FamilyDataStore* FamilyModuleTestStore() { return FamilyDataStore::Inst(); }
