// The game hall mode (module 3): its skin is docked into the main window's "HallContainer". It
// holds the family panel's place ("rank_tab"), the hall's close button, and takes the centre
// server's reply.
#pragma once

#include "logicbase/SkinObserver.h"
#include "logicbase/XLogicModBase.h"

class XGameHall : public XLogicModBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    XGameHall(ILogicModeMgr* manager, IMainLogicMode* mainMode);

    int Reserved() override { return 0; }
    int OnSocketConnect(int, bool) override { return 0; }
    int OnSocketMessage(int socket, NetMessageHead* head, void* body) override;
    int OnSocketClose(int) override { return 1; }
    int OnLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    long OnTimer(UINT, bool&) override { return 0; }
    void OnWindowInit() override {}
    std::wstring GetSkinFile() override { return L"hall.xml"; }
    void Init() override;
    void Notify(DuiLib::TNotifyUI&) override {}
    LRESULT MessageHandler(UINT, WPARAM, LPARAM, bool&) override { return 0; }
    int Receive(SkinChangedParam) override { return 1; }

    DuiLib::CControlUI* GetRankContainer() const { return m_pRankTab; }

private:
    void AddRankSkin();
    bool OnCloseMainHall(void* param);

    DuiLib::CControlUI* m_pRankTab = nullptr;
};
