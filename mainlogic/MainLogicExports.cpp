// The factories of zqHuxMainLogic.dll (rows 1 and 3 of the module table) and the destroy path
// the manager calls before it frees the library: ILogicMode has no virtual destructor, so the
// object is deleted here, by the code that made it.
#include <new>

#include "mainlogic/XMainMode.h"
#include "mainlogic/hall/XGameHall.h"

#define ZQ_MAINLOGIC_EXPORT extern "C" __declspec(dllexport)

ZQ_MAINLOGIC_EXPORT IMainLogicMode* CreateMainMode(ILogicModeMgr* manager) {
    return new (std::nothrow) XMainMode(manager);
}

ZQ_MAINLOGIC_EXPORT ILogicMode* CreateGameHallMode(ILogicModeMgr* manager, IMainLogicMode* mainMode) {
    return new (std::nothrow) XGameHall(manager, mainMode);
}

ZQ_MAINLOGIC_EXPORT void DestroyLogicMode(ILogicMode* module) {
    if (!module) return;
    if (auto* hall = dynamic_cast<XGameHall*>(module)) {
        delete hall;
        return;
    }
    if (auto* main = dynamic_cast<XMainMode*>(module)) delete main;
}
