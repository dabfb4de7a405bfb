/*
 * Docks a module's control tree into the main window and supplies plain defaults for the
 * callbacks, so that a derived module overrides just those it needs. The constructor borrows the
 * main module's paint manager; Initial() builds the skin with it, registers this object there,
 * adds the root to the parent's container and then calls Init(). From then on Notify() and
 * MessageHandler() turn toolkit events into virtual calls, until the destructor withdraws the
 * registration.
 */
#include "logicbase/XLogicModBase.h"

#include <cstring>

#include "logicbase/XClientCommon.h"

using namespace DuiLib;

XLogicModBase::XLogicModBase(ILogicModeMgr* pLogicMgr, IMainLogicMode* pMainMode)
    : m_pPaintMgr(pMainMode ? static_cast<ILogicMode*>(pMainMode)->GetPaintMgr() : nullptr),
      m_pLogicMgr(pLogicMgr),
      m_pMainMode(pMainMode),
      m_pRoot(nullptr) {
    std::memset(&m_info, 0, sizeof(m_info));
}

// A module that goes must not stay a notifier or filter of the main window: the manager
// destroys the main module, and with it that paint manager, last.
XLogicModBase::~XLogicModBase() {
    if (m_pPaintMgr) {
        m_pPaintMgr->RemoveNotifier(this);
        m_pPaintMgr->RemovePreMessageFilter(this);
    }
}

int XLogicModBase::Reserved() { return 0; }
int XLogicModBase::OnSocketConnect(int, bool) { return 0; }
int XLogicModBase::OnSocketMessage(int, NetMessageHead*, void*) { return 0; }
int XLogicModBase::OnSocketClose(int) { return 0; }
int XLogicModBase::OnIPCConnect(int) { return 0; }
int XLogicModBase::OnIPCClose(int) { return 0; }
int XLogicModBase::OnIPCMessage(int, IPC_Head_t*, void*) { return 0; }
int XLogicModBase::OnLogicMsg(LogicMsgHead*, void*, int, void*) { return 0; }
void XLogicModBase::ModeVisible(bool show) {
    if (m_pRoot) m_pRoot->SetVisible(show);
}
void XLogicModBase::ClearAllData() {}
void XLogicModBase::CurStateChange(int) {}
CPaintManagerUI* XLogicModBase::GetPaintMgr() { return m_pPaintMgr; }
long XLogicModBase::OnTimer(UINT, bool& bHandled) {
    // Leaves the message to the other receivers; an override sets true only for a timer of its
    // own.
    bHandled = false;
    return 0;
}
void XLogicModBase::OnUIEventMsg(TNotifyUI&) {}
void XLogicModBase::Init() {}

int XLogicModBase::Initial(void*, void*, LogicInfo& info) {
    m_info = info;

    std::wstring skin = GetSkinFile();
    // Only the hall has a second skin: "hall.xml" would become "hall_small.xml", while a name
    // without ".xml" stays as it is.
    if (m_info.nLogicID == LOGIC_ID_HALL && m_pMainMode && m_pMainMode->IsSmallScreen()) {
        const size_t at = skin.find(L".xml");
        if (at != std::wstring::npos) skin.insert(at, L"_small");
    }

    CControlUI* root = nullptr;
    if (!skin.empty()) {
        CDialogBuilder builder;
        root = builder.Create(skin.c_str(), static_cast<UINT>(0), nullptr, m_pPaintMgr, nullptr);
    }

    // The checks come before the registration: a module that cannot dock must not go on
    // receiving the main window's notifications and timers.
    auto discard = [this](CControlUI* tree) {
        if (!tree) return;
        // The paint manager may hold pointers to controls of this tree and has to let go of them
        // before the tree is deleted.
        if (m_pPaintMgr) m_pPaintMgr->ReapObjects(tree);
        delete tree;
    };
    ILogicMode* parent = m_pLogicMgr ? m_pLogicMgr->GetLogic(m_info.nParentID) : nullptr;
    if (!parent) {
        XClientCommon::DebugPrintf("%d not find parent mode %d", m_info.nLogicID, m_info.nParentID);
        discard(root);
        return 1;
    }
    CPaintManagerUI* parentPaint = parent->GetPaintMgr();
    if (!parentPaint) {
        XClientCommon::DebugPrintf("%d %d not find paintmgrui", m_info.nLogicID, m_info.nParentID);
        discard(root);
        return 1;
    }

    if (m_pPaintMgr) {
        m_pPaintMgr->AddPreMessageFilter(this);
        m_pPaintMgr->AddNotifier(this);
    }

    if (root) {
        CControlUI* found = parentPaint->FindControl(m_info.szContainer);
        auto* container = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
        if (container) {
            // The container now owns the root and by default deletes it with itself, so m_pRoot is
            // a borrowed pointer and the destructor does not delete it.
            container->Add(root);
            found->SetVisible(true);
        } else {
            XClientCommon::DebugPrintf("%d %d not find parent container", m_info.nLogicID,
                                       m_info.nParentID);
        }
    }

    m_pRoot = root;
    // Comes last so that an override can already use m_info and m_pRoot; m_pRoot is null if no
    // skin was built.
    Init();
    return 0;
}

void XLogicModBase::Notify(TNotifyUI& msg) {
    if (msg.sType && wcscmp(msg.sType, L"windowinit") == 0) OnWindowInit();
    else OnUIEventMsg(msg);
}

LRESULT XLogicModBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_TIMER) {
        // Only the low 16 bits of the timer id get through: 65537 would arrive as 1, so ids have
        // to stay below 65536. OnTimer() reports through bHandled, as its return value is dropped.
        OnTimer(LOWORD(wParam), bHandled);
        return 0;
    }
    bHandled = false;
    return 0;
}
