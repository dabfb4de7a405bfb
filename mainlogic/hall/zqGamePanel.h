// The game panel: a hidden child window of the main window, made at start-up, where the room
// connection posts its messages.
#pragma once

#include "logicbase/WindowImplBase.h"

struct IMainLogicMode;
struct ILogicModeMgr;

class zqGamePanel : public WindowImplBase {
public:
    zqGamePanel(IMainLogicMode* owner, ILogicModeMgr* manager);

    LPCTSTR GetWindowClassName() const override { return L"kwtb_game_main_panel"; }
    std::wstring GetSkinFile() override { return L"zqGameMainPanelFrame.xml"; }
    void OnWindowInit() override {}

private:
    int m_nValue;
    IMainLogicMode* m_pOwner;
    ILogicModeMgr* m_pLogicMgr;
};
