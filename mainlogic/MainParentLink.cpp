// The link to the hall process that started us: read the hall's port from "CmdLine.txt",
// connect back, send a heartbeat every second, and act on the hall's init, show/hide/quit and
// web-page messages. The process ends when the link cannot start, on the hall's quit, or at the
// sixth heartbeat tick without a word from the hall. Nothing on this link is enciphered.
//
// The hall is any process on the loopback port: its messages are read only through
// ParseHallMessage, which checks every size before it reads.
#include "mainlogic/XMainMode.h"

#include <cstdio>
#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "mainlogic/parentlink/ParentLink.h"
#include "platform/cliframe/ISocketService.h"

namespace {

constexpr uint32_t kHeadSize = sizeof(NetMessageHead);

void LogSend(int socket, uint32_t mainId, uint32_t assistantId) {
    XClientCommon::DebugPrintf("发送消息信息 sockedid=%d,pNetHead->uMianid=%d,pNetHead->uA=%d", socket,
                               int(mainId), int(assistantId));
}

}  // namespace

void XMainMode::StartParentLink() {
    const std::string path = std::string(XClientCommon::GetAppPath()) + "\\CmdLine.txt";
    bool started = false;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char text[260] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, file);
        if (got > 0 && text[0] != '\0') m_nParentPort = ParseParentPort(text, strnlen(text, got));
        if (m_nParentPort > 0) {
            m_nParentSocket = Connect("127.0.0.1", m_nParentPort);
            m_nParentMissed = 0;
            // Without a socket no connect result will ever come: the link has not started.
            if (m_nParentSocket >= 0) {
                SetMainTimer(kTimerParent, kParentHeartbeatMs);
                started = true;
            }
        }
        std::fclose(file);
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path.c_str());
    }
    if (!started) StopParentLink();
}

void XMainMode::CloseParentSocket() {
    if (m_nParentSocket >= 0) {
        if (m_pSocketService) m_pSocketService->Close(m_nParentSocket, false);
        m_nParentSocket = -1;
    }
}

void XMainMode::StopParentLink() {
    KillMainTimer(kTimerParent);
    CloseParentSocket();
    QuitApp();
}

void XMainMode::OnParentHeartbeat() {
    ++m_nParentMissed;
    if (m_nParentMissed > kParentMaxMissedHeartbeats) {
        KillMainTimer(kTimerParent);
        KillMainTimer(kTimerParent);
        CloseParentSocket();
        QuitApp();
        return;
    }
    LogSend(m_nParentSocket, kParentMainId, kParentSubHeartbeat);
    NetMessageHead heartbeat = {uint32_t(kParentHeartbeatSize), kParentMainId, kParentSubHeartbeat, 0, 0, 0};
    SendPlainMsg(&heartbeat, m_nParentSocket, nullptr);
}

int XMainMode::SendParentNotice(uint32_t subId) {
    LogSend(m_nParentSocket, kParentMainId, subId);
    NetMessageHead notice = {kHeadSize, kParentMainId, subId, 0, 0, 0};
    SendPlainMsg(&notice, m_nParentSocket, nullptr);
    return 1;
}

int XMainMode::SendPlainMsg(NetMessageHead* head, int socket, const void* body) {
    if (!head) return -1;
    head->uReserve1 = 0;
    const uint32_t size = head->uMessageSize;
    uint8_t buffer[2044] = {};
    if (size < kHeadSize || size > sizeof buffer || (size > kHeadSize && !body)) {
        XClientCommon::DebugPrintf("SendPlainMsg refused: skid %d size %u", socket, size);
        return -1;
    }
    std::memcpy(buffer, head, kHeadSize);
    if (size > kHeadSize) std::memcpy(buffer + kHeadSize, body, size - kHeadSize);
    const int result = m_pSocketService ? m_pSocketService->Send(socket, buffer, int(size)) : -1;
    XClientCommon::DebugPrintf("未加密消息 mainid %d assid %d  skid %d  ceterid %d", int(head->uMainID),
                               int(head->uAssistantID), socket, m_nSocket[kSrvCenter]);
    if (!(head->uMainID == 1 && head->uAssistantID == 1)) LogSend(socket, head->uMainID, head->uAssistantID);
    return result;
}

bool XMainMode::OnParentMessage(NetMessageHead* head) {
    XClientCommon::DebugPrintf("family recevi skid %d msg %d %d", m_nParentSocket, int(head->uMainID),
                               int(head->uAssistantID));
    // Every message from the hall is a sign of life, a malformed one too.
    m_nParentMissed = 0;
    const HallMessage message = ParseHallMessage(head, head->uMessageSize);
    switch (message.kind) {
    case HallMessageKind::kInit:
        OnParentInit(message);
        return true;
    case HallMessageKind::kShow:
        OnParentShow(message);
        return true;
    case HallMessageKind::kWeb:
        if (message.web.command == 1) ShowWebPage(message.web.title.c_str(), message.web.url.c_str());
        return true;
    case HallMessageKind::kBadSize:
        if (message.mainId == kParentMainId && message.subId == kParentSubInit) {
            XClientCommon::DebugPrintf(
                "XMainMode::OnSocketMessage SFAMILY_IPC_INIT_DATA size error recvsize = %d , headSize = %d , mustSize=%d",
                int(message.messageSize), int(kHeadSize), int(sizeof(SFAMILY_IPC_INIT_DATA)));
        }
        return true;
    case HallMessageKind::kOther:
    default:
        // A heartbeat would be answered in a cipher frame and main 100 taken for a room socket:
        // neither belongs to the server dispatch when it comes from the hall.
        return head->uMainID == 1 || head->uMainID == 100;
    }
}

void XMainMode::OnParentInit(const HallMessage& message) {
    const HallInit& init = message.init;
    XConfigData* config = XConfigData::Inst();
    SUserDetailInfo* user = config->GetUserDetailInfo();
    user->dwUserID = init.userId;
    user->nVipLevel = init.vipLevel;
    static_assert(sizeof(user->szNickName) == sizeof(init.nickName), "nickname fields match");
    std::memcpy(user->szNickName, init.nickName, sizeof user->szNickName);
    CCenterHead::Message* server = config->GetServerMsg();
    static_assert(sizeof(server->szFamilyServerIP) == sizeof(init.familySrvIp), "address fields match");
    std::memcpy(server->szFamilyServerIP, init.familySrvIp, sizeof server->szFamilyServerIP);
    server->nFamilyServerPort = init.familySrvPort;
    if (init.nickNameCut) XClientCommon::DebugPrintf("family init: nickname without terminator, cut at 60 characters");
    if (init.familySrvIpCut) {
        XClientCommon::DebugPrintf("family init: family server address without terminator, cut to \"%s\"",
                                   init.familySrvIp);
    }

    LogicFamilyAreaInfo area = {init.areaId, init.agencyId};
    SendLogicTo(LOGIC_ID_FAMILY, LMS_FAMILY_AREA_INFO, &area, sizeof area, nullptr);
    if (GetSocket(kSrvFamily) == -1) ConnectServer(0, 0, kSrvFamily);
}

void XMainMode::OnParentShow(const HallMessage& message) {
    const HallShow& show = message.show;
    switch (show.command) {
    case kShowCmdHide:
        HideMainWindow();
        break;
    case kShowCmdShow:
        if (IsWindowVisible(m_hWnd)) {
            HideMainWindow();
            break;
        }
        ::BringWindowToTop(m_hWnd);
        {
            RECT client = {};
            GetClientRect(m_hWnd, &client);
        }
        XClientCommon::DebugPrintf("family show x = %d , y = %d", show.x, show.y);
        SetWindowPos(m_hWnd, HWND_TOPMOST, show.x, show.y, 0, 0, SWP_NOSIZE);
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        SetFocus(m_hWnd);
        SetActiveWindow(m_hWnd);
        ::BringWindowToTop(m_hWnd);
        SetForegroundWindow(m_hWnd);
        break;
    case kShowCmdQuit:
        StopParentLink();
        break;
    default:
        break;
    }
}
