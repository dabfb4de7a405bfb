/*
 * Connects the hall to its skin and to the centre server, then works through callbacks. Init
 * registers for messages, docks the family skin, hooks the close button, subscribes to skin
 * changes and hides the main window. From then on a button click hides that window again, and
 * OnSocketMessage takes the centre record, stores it in XConfigData and retires socket slot 0.
 */
#include "mainlogic/hall/XGameHall.h"

#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"

using namespace DuiLib;

namespace {
constexpr uint32_t kCentreMainId = 102;
}

XGameHall::XGameHall(ILogicModeMgr* manager, IMainLogicMode* mainMode) : XLogicModBase(manager, mainMode) {}

void XGameHall::Init() {
    if (m_pLogicMgr) {
        m_pLogicMgr->RegNetMsg(m_info.nLogicID, 1, this);
        m_pLogicMgr->RegNetMsg(m_info.nLogicID, int(kCentreMainId), this);
    }
    AddRankSkin();
    if (CControlUI* close = m_pPaintMgr ? m_pPaintMgr->FindControl(L"ButtonUI_U3D_CloseMainHall") : nullptr) {
        close->OnNotify += MakeDelegate(this, &XGameHall::OnCloseMainHall);
    }
    if (m_pMainMode) {
        if (ObserverImpl<int, SkinChangedParam>* observer = m_pMainMode->GetSkinObserver()) {
            observer->AddReceiver(this);
        }
        ::ShowWindow(m_pMainMode->GetMainHwnd(), SW_HIDE);
    }
    OnWindowInit();
}

// The built tree has one owner at a time: the container once AddAt has run, this method until
// then.
void XGameHall::AddRankSkin() {
    if (!m_pPaintMgr) return;
    m_pRankTab = m_pPaintMgr->FindControl(L"rank_tab");
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"hall_rank_family.xml", static_cast<UINT>(0), nullptr, m_pPaintMgr);
    XClientCommon::DebugPrintf("XGameHall::AddBuilderUI  pRoot = %d  ,  pContainer = %d",
                               int(reinterpret_cast<intptr_t>(root)), int(reinterpret_cast<intptr_t>(m_pRankTab)));
    // A control that is not a container gives null here, which sends the built tree to the delete
    // branch.
    auto* container = m_pRankTab ? static_cast<CContainerUI*>(m_pRankTab->GetInterface(L"Container")) : nullptr;
    if (root && container) {
        XClientCommon::DebugPrintf("XGameHall::AddBuilderUI  111");
        root->SetVisible(true);
        container->AddAt(root, 0);
    } else if (root) {
        // The paint manager must forget the controls before they are deleted, or it would keep
        // pointers to freed ones.
        m_pPaintMgr->ReapObjects(root);
        delete root;
    }
}

bool XGameHall::OnCloseMainHall(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    // Returning true lets the event source go on to its other delegates.
    if (!msg || !msg->sType || wcscmp(msg->sType, L"click") != 0) return true;
    if (m_pMainMode) ::ShowWindow(m_pMainMode->GetMainHwnd(), SW_HIDE);
    if (m_pLogicMgr && m_pLogicMgr->GetLogic(LOGIC_ID_FAMILY)) {
        LogicMsgHead head = {LMS_FAMILY_HIDE_DETAIL};
        m_pLogicMgr->SendLogicMsg(LOGIC_ID_FAMILY, &head, nullptr, 0, nullptr);
    }
    return true;
}

int XGameHall::OnSocketMessage(int socket, NetMessageHead* head, void* body) {
    if (!m_pMainMode || !head || head->uMainID != kCentreMainId) return 0;
    // The sign is tested first, so a negative socket cannot match a slot holding the same value.
    if (socket < 0 || socket != m_pMainMode->GetSocket(0)) return 0;
    // Without the guard the unsigned subtraction would wrap: a claimed size of 10 less 24 would
    // become 4294967282 and pass the check below.
    const uint32_t bodySize = head->uMessageSize >= sizeof(NetMessageHead)
                                  ? head->uMessageSize - uint32_t(sizeof(NetMessageHead)) : 0;
    // The reply is the whole centre record: a shorter one would be read past its end.
    if (bodySize < sizeof(CCenterHead::Message) || !body) {
        XClientCommon::DebugPrintf("XGameHall centre reply size error recvsize = %u , mustSize=%u", bodySize,
                                   unsigned(sizeof(CCenterHead::Message)));
        return 0;
    }
    CCenterHead::Message record;
    std::memcpy(&record, body, sizeof record);
    // Stored before state 2 is set, so code run by the state change already finds the record.
    XConfigData::Inst()->SetCenterSrvMsg(&record);
    m_pMainMode->SetState(2);
    // Closing comes before clearing because the socket number is read from slot 0.
    m_pMainMode->CloseSocket(m_pMainMode->GetSocket(0), false);
    m_pMainMode->ClearSocket(0);
    return 0;
}
