// The network half of the main module: sends (plain or in cipher frames), sockets by server
// type, inter-process ports, the dispatch of every server message, the centre and "z" servers,
// and the main window's timers.
//
// The send operations are also called from the family module's file-send workers: they keep
// their buffers on the stack and read only the key text, which is set once in Initial.
#include "mainlogic/XMainMode.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ipc/IpcHead.h"
#include "ipc/IpcModule.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XIniFileFunc.h"
#include "mainlogic/HallMsgText.h"
#include "mainlogic/PacketCipher.h"
#include "platform/cliframe/IIpcLinkService.h"
#include "platform/cliframe/ISocketService.h"

namespace {

constexpr uint32_t kHeadSize = sizeof(NetMessageHead);
constexpr int kIpcStagingSize = 4088;
// Bodies this module reads, at their smallest.
constexpr uint32_t kServerTimeReplySize = 571;   // int64 at +563
constexpr uint32_t kNobleRankBlockSize = 372;

// Main id 1 with assistant id 1 is the keep-alive that OnConnectMessage answers; the send
// functions leave it out of their log.
bool IsHeartbeat(uint32_t mainId, uint32_t assistantId) { return mainId == 1 && assistantId == 1; }

void LogSend(int socket, uint32_t mainId, uint32_t assistantId) {
    XClientCommon::DebugPrintf("发送消息信息 sockedid=%d,pNetHead->uMianid=%d,pNetHead->uA=%d", socket,
                               int(mainId), int(assistantId));
}

// A text of a fixed field of a record from outside, up to its first NUL or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen stops at the array's end, so a field filled to its last byte without a NUL is not
    // read past.
    return std::string(field, strnlen(field, N));
}

}  // namespace

// ------------------------------------------------------------------ inter-process ports
int XMainMode::CreateIpcServer() {
    if (!m_pIpcModule) return -1;
    const int port = m_pIpcModule->CreateServer();
    m_vecIpcPorts.push_back(port);
    return port;
}

int XMainMode::ResetIpcServer(int port) {
    // Ports made by CreateIpcServer are reset by the IPC module. Any other port is closed on the
    // link service if that service knows it, and the result is 0 even when neither side does.
    for (int p : m_vecIpcPorts) {
        if (p == port) return m_pIpcModule ? m_pIpcModule->ResetServer(port) : -1;
    }
    if (m_pIpcLinkService && m_pIpcLinkService->Has(port)) m_pIpcLinkService->Close(port);
    return 0;
}

int XMainMode::SendIpcMsg(int port, const void* body, int length, int mainId, int subId,
                          int handleCode) {
    // The size in the head covers head and body together, which is what SendIpcData checks and
    // copies by. A length that makes the total too small or larger than the staging buffer is
    // refused there.
    IPC_Head_t head = {length + IPC_HEAD_SIZE, mainId, subId, handleCode, 1};
    XClientCommon::DebugPrintf("发送IPC消息：大消息号=%d, 小消息号=%d, wHandleCode=%d, 长度=%d", mainId,
                               subId, handleCode, length + IPC_HEAD_SIZE);
    return SendIpcData(port, &head, body);
}

int XMainMode::SendIpcData(int port, IPC_Head_t* head, const void* body) {
    // The staging buffer bounds what may go: a bigger message is refused, never sent cut.
    if (!head || head->wDataSize < IPC_HEAD_SIZE || head->wDataSize > kIpcStagingSize ||
        (head->wDataSize > IPC_HEAD_SIZE && !body)) {
        XClientCommon::DebugPrintf("SendIpcData refused: port %d, size %d", port,
                                   head ? int(head->wDataSize) : -1);
        return -1;
    }
    uint8_t buffer[kIpcStagingSize];
    const int size = head->wDataSize;
    // Head and body are joined in one buffer because both the module and the link service take a
    // single block.
    std::memcpy(buffer, head, IPC_HEAD_SIZE);
    if (size > IPC_HEAD_SIZE) std::memcpy(buffer + IPC_HEAD_SIZE, body, size - IPC_HEAD_SIZE);
    for (int p : m_vecIpcPorts) {
        if (p == port) {
            if (m_pIpcModule) m_pIpcModule->SendIpcData(port, buffer, size);
            break;
        }
    }
    // Tried whether or not the port was in the module's list. The return of 0 below means that the
    // message passed the size checks, not that somebody received it.
    if (m_pIpcLinkService && m_pIpcLinkService->Has(port)) m_pIpcLinkService->Send(port, buffer, size);
    return 0;
}

bool XMainMode::CloseIpcServer(int port) {
    bool listed = false;
    for (auto it = m_vecIpcPorts.begin(); it != m_vecIpcPorts.end();) {
        if (*it == port) {
            // erase gives the iterator to go on with, so the loop advances by itself only when
            // nothing was removed. If the port is listed twice, both entries go.
            it = m_vecIpcPorts.erase(it);
            listed = true;
        } else {
            ++it;
        }
    }
    bool closed = false;
    if (listed && m_pIpcModule) closed = m_pIpcModule->Close(port) >= 0;
    // With a link service present, its answer alone is the result; the module's close decides only
    // when there is no link service.
    if (m_pIpcLinkService) return m_pIpcLinkService->Has(port) && m_pIpcLinkService->Remove(port);
    return listed && closed;
}

int XMainMode::QueryIpcLinkService() { return m_pIpcLinkService ? m_pIpcLinkService->Query() : -1; }

// ------------------------------------------------------------------ sends
int XMainMode::SendMsg(int socket, NetMessageHead* head, const void* body) {
    if (!head) return -1;
    // This changes the caller's own head, before it is copied into the outgoing buffer.
    head->uReserve1 = 0;
    const uint32_t size = head->uMessageSize;
    // The plaintext buffer holds 2044 bytes: a bigger message is refused, never sent cut, and a
    // size below the head would read a body that is not there.
    if (size < kHeadSize || size > kMaxCipherPlaintext || (size > kHeadSize && !body)) {
        XClientCommon::DebugPrintf("发送消息被拒绝 sockedid=%d,mainid=%d,assid=%d,size=%u", socket,
                                   int(head->uMainID), int(head->uAssistantID), size);
        return -1;
    }
    if (!m_pSocketService) return -1;
    uint8_t plain[kMaxCipherPlaintext];
    std::memcpy(plain, head, kHeadSize);
    if (size > kHeadSize) std::memcpy(plain + kHeadSize, body, size - kHeadSize);

    int result;
    // Main id 102 on the centre socket is the one case sent in plain form. The test compares with
    // the socket slot, so the slot must be filled before the first such message goes out;
    // OnConnectMessage keeps that order.
    if (head->uMainID == 102 && socket == m_nSocket[kSrvCenter]) {
        result = m_pSocketService->Send(socket, plain, int(size));
        XClientCommon::DebugPrintf("未加密消息 mainid %d assid %d  skid %d  ceterid %d", int(head->uMainID),
                                   int(head->uAssistantID), socket, m_nSocket[kSrvCenter]);
    } else {
        uint8_t frame[kMaxCipherFrameSize] = {};
        size_t cipherLength = 0;
        // The whole message, head included, is enciphered, so the receiver learns the ids only
        // after deciphering. The frame gets its own head in front, and what goes to the socket is
        // the cipher length plus that head.
        if (!BuildCipherFrame(plain, size, m_strEnSeri.data(), m_strEnSeri.size(), frame, sizeof frame,
                              &cipherLength) ||
            cipherLength + kCipherFrameHeadSize > kMaxCipherFrameSize) {
            return -1;
        }
        result = m_pSocketService->Send(socket, frame, int(cipherLength + kCipherFrameHeadSize));
        // Wipes the message text from the stack after the send. SecureZeroMemory is used because a
        // plain memset of a buffer that is not read again may be optimised away.
        SecureZeroMemory(plain, size);
    }
    if (!IsHeartbeat(head->uMainID, head->uAssistantID)) LogSend(socket, head->uMainID, head->uAssistantID);
    return result;
}

int XMainMode::SendEmptyMsg(int socket, int mainId, int assistantId, int handleCode, int) {
    if (!IsHeartbeat(uint32_t(mainId), uint32_t(assistantId))) LogSend(socket, uint32_t(mainId), uint32_t(assistantId));
    return SendData(socket, nullptr, 0, mainId, assistantId, handleCode, 0);
}

int XMainMode::SendData(int socket, const void* data, int length, int mainId, int assistantId,
                        int handleCode, int) {
    // A negative length must stop here: cast to unsigned and added to the head size, -1 would wrap
    // to one byte less than a head. The upper bound is only a first filter, since SendMsg applies
    // the same limit to head and body together, so the largest body that goes out is the limit
    // minus the head.
    if (length < 0 || length > int(kMaxCipherPlaintext)) {
        XClientCommon::DebugPrintf("发送消息被拒绝 sockedid=%d,mainid=%d,assid=%d,length=%d", socket, mainId,
                                   assistantId, length);
        return -1;
    }
    NetMessageHead head = {uint32_t(length) + kHeadSize, uint32_t(mainId), uint32_t(assistantId),
                           uint32_t(handleCode), 0, 0};
    const int result = SendMsg(socket, &head, data);
    // Success is flattened to 1, so callers can test for failure but do not get the socket
    // service's own result.
    return result < 0 ? result : 1;
}

// ------------------------------------------------------------------ sockets
int XMainMode::ConnectByAddress(uint32_t address, int port) {
    return m_pSocketService ? m_pSocketService->ConnectAddress(address, port) : -1;
}

int XMainMode::Connect(const char* ip, int port) {
    const int socket = m_pSocketService && ip ? m_pSocketService->Connect(ip, port) : -1;
    XClientCommon::DebugPrintf("发送连接请求 sockedid=%d,szServerIP=%s,uPort=%d", socket, ip ? ip : "", port);
    return socket;
}

int XMainMode::CloseSocket(int socket, bool notify) {
    XClientCommon::DebugPrintf("关闭 Socket:%d , bNotify = %d", socket, notify ? 1 : 0);
    if (m_pSocketService) m_pSocketService->Close(socket, notify);
    for (int type = 0; type < kSrvTypeCount; ++type) {
        // Empties the first slot holding this id, so later sends and comparisons do not use a
        // closed socket. The slot's server type is returned, or kSrvTypeCount when the socket
        // belonged to none.
        if (m_nSocket[type] == socket) {
            m_nSocket[type] = -1;
            return type;
        }
    }
    return kSrvTypeCount;
}

int XMainMode::GetSocket(int serverType) {
    if (serverType < 0 || serverType >= kSrvTypeCount) {
        XClientCommon::DebugPrintf("require invalid srvtyp %d", serverType);
        return -1;
    }
    // A value of -1 means that the slot has no connection.
    return m_nSocket[serverType];
}

void XMainMode::ClearSocket(int serverType) {
    if (serverType < 0 || serverType >= kSrvTypeCount) {
        XClientCommon::DebugPrintf("require invalid srvtyp %d", serverType);
        return;
    }
    m_nSocket[serverType] = -1;
}

int XMainMode::ConnectServer(int, int, int serverType) {
    if (serverType < 0 || serverType >= kSrvTypeCount) {
        XClientCommon::DebugPrintf("connect invalid srvtyp %d", serverType);
        return -1;
    }
    switch (serverType) {
    case kSrvCenter:
        ConnectCenterServer();
        return 0;
    case kSrvZ: {
        // Stopped before the limit is tested, so that no retry timer is left running once the
        // attempts are used up.
        KillMainTimer(kTimerZRetry);
        // Allows four attempts in a row. With no reply they start at about 0, 4, 8 and 12 seconds,
        // and the timer at 16 seconds ends here. The server time reply in OnMainSrvMessage sets
        // the count back to 0. Giving up also returns 0, so the result does not tell whether a
        // connect was started.
        if (m_nZConnectCnt >= 4) return 0;
        ++m_nZConnectCnt;
        // A retry replaces an attempt that got no reply: the old socket is closed, not orphaned.
        if (m_nSocket[kSrvZ] >= 0) CloseSocket(m_nSocket[kSrvZ], false);
        SetMainTimer(kTimerZRetry, 4000);
        SetState(3);
        CCenterHead::Message* centre = XConfigData::Inst()->GetServerMsg();
        const std::string ip = FieldText(centre->szZServerIP);
        XClientCommon::log(L"detestnet: 连接z服务器 IP:%S 端口:%d", ip.c_str(), int(centre->nZServerPort));
        m_nSocket[kSrvZ] = Connect(ip.c_str(), centre->nZServerPort);
        return 0;
    }
    case kSrvFamily: {
        CCenterHead::Message* centre = XConfigData::Inst()->GetServerMsg();
        const std::string ip = FieldText(centre->szFamilyServerIP);
        XClientCommon::DebugPrintf("detestnet: 连接家族服务器 IP:%s 端口:%d", ip.c_str(),
                                   int(centre->nFamilyServerPort));
        XClientCommon::log("detestnet: 连接家族服务器 IP:%s 端口:%d", ip.c_str(), int(centre->nFamilyServerPort));
        m_nSocket[kSrvFamily] = Connect(ip.c_str(), centre->nFamilyServerPort);
        return 0;
    }
    default:
        return -1;
    }
}

// ------------------------------------------------------------------ the centre server
void XMainMode::ReportCenterFailure(const wchar_t* defaultText) {
    // Set before the dialog is shown: in state 0 OnSocketConnectResultFalse no longer counts
    // failed candidates, so late failures do not bring up a second dialog.
    SetState(0);
    const std::wstring text = HallMsgText(L"LogicMsg", L"connectbsvrfail", defaultText);
    XCommonLogicFunc::ShowMessageDialog(text.c_str(), XCommonLogicFunc::GetLoginModeHwnd(m_pLogicMgr), 0,
                                        fastdelegate::FastDelegate1<int>(), 0, 0);
    XClientCommon::OpenWebUrl(nullptr, "maintainmsg", false, true, false);
}

void XMainMode::ConnectCenterServer() {
    // Starts a connect to each candidate without waiting; the first to report in becomes the
    // centre server in OnConnectMessage. The loop ends early once the centre slot is filled or the
    // state is no longer 1.
    for (CenterSrvCandidate& candidate : m_vecCenterSrv) {
        candidate.socket = Connect(candidate.address.c_str(), candidate.port);
        if (m_nSocket[kSrvCenter] != -1 || m_nState != 1) break;
        if (candidate.socket < 0) ++m_nCenterFailCnt;
    }
    // Connects that fail at once are counted here and later ones in OnSocketConnectResultFalse, in
    // the same counter. With three candidates, one refused here and two failing later, the report
    // comes from there. An empty list gives 0 >= 0 and is reported right away.
    if (m_nCenterFailCnt >= int(m_vecCenterSrv.size())) ReportCenterFailure(L"连接B服务器失败");
}

void XMainMode::OnSocketConnectResultFalse(int socket) {
    std::srand(unsigned(std::time(nullptr)));
    if (m_nState == 1 || m_nState == 2) {
        for (CenterSrvCandidate& candidate : m_vecCenterSrv) {
            if (candidate.socket == socket) {
                // Forgetting the id keeps a second failure event for the same socket from being
                // counted again.
                candidate.socket = -1;
                ++m_nCenterFailCnt;
                break;
            }
        }
        if (m_nCenterFailCnt >= int(m_vecCenterSrv.size())) {
            for (CenterSrvCandidate& candidate : m_vecCenterSrv) candidate.socket = -1;
            ReportCenterFailure(L"家族连接B服务器失败");
        }
    }
    if (socket == m_nSocket[kSrvZ]) {
        // After a cut of the main room connection the next reconnect is put off by a varying
        // amount: rand() % 4 is 0 to 3, so the tick is set to 17 to 20. Without a cut only the
        // state goes back to 2.
        if (!m_bIsMainRoomNetCut) SetState(2);
        else m_nMainReconTick = 20 - std::rand() % 4;
    } else if (m_nSocket[kSrvCenter] >= 0 && socket == m_nSocket[kSrvCenter]) {
        XClientCommon::log("detestnet: ConnectCenterServer had fail, b Server has close");
    }
}

// ------------------------------------------------------------------ socket events
int XMainMode::OnSocketConnect(int socket, bool ok) {
    // Nothing is done on success because a connection counts as usable only when the server's own
    // message arrives, main id 1 with assistant id 2 or 3, handled in OnConnectMessage.
    if (ok) return 0;
    // Losing the parent connection ends the program, so neither the line test nor the server slots
    // are told. The test for >= 0 keeps an unset parent socket of -1 from matching a failed
    // connect that is also -1.
    if (m_nParentSocket >= 0 && socket == m_nParentSocket) {
        XClientCommon::DebugPrintf("XMainMode::OnSocketConnectResultFalse family connect fail");
        KillMainTimer(kTimerParent);
        CloseParentSocket();
        QuitApp();
        return 0;
    }
    OnLineTestConnectFailed(socket);
    OnSocketConnectResultFalse(socket);
    return 0;
}

int XMainMode::OnSocketClose(int socket) {
    XClientCommon::DebugPrintf("收到%d关闭消息事件", socket);
    // The socket service gives a closed socket's id to the next connection: from now on that id
    // is some server's, never the hall's. The heartbeat timer stays, so the silence still ends
    // the process.
    if (m_nParentSocket >= 0 && socket == m_nParentSocket) m_nParentSocket = -1;
    return 0;
}

int XMainMode::OnSocketMessage(int socket, NetMessageHead* head, void* body) {
    // A size below the head would make the unsigned subtraction for bodySize wrap to a huge
    // number, and the size checks further on would then pass.
    if (!head || head->uMessageSize < kHeadSize) return 0;
    // The parent socket is asked first; messages that OnParentMessage does not take go on to the
    // normal dispatch.
    if (m_nParentSocket >= 0 && socket == m_nParentSocket && OnParentMessage(head)) return 0;

    const uint32_t bodySize = head->uMessageSize - kHeadSize;
    const auto* bytes = static_cast<const uint8_t*>(body);
    switch (head->uMainID) {
    case 1:
        OnConnectMessage(socket, head);
        break;
    case 100:
        // Main id 100 is shared by several servers, so the socket decides: ignored from the centre
        // and family servers, handled by OnMainSrvMessage from the z server, and treated as a room
        // message from any other socket.
        if (socket == m_nSocket[kSrvCenter] || socket == m_nSocket[kSrvFamily]) break;
        if (socket == m_nSocket[kSrvZ]) OnMainSrvMessage(socket, head, bytes, bodySize);
        else OnRoomMessage(socket, head, body);
        break;
    case 120:
        KeepLastMessage(socket, head, bytes, bodySize);
        break;
    default:
        break;
    }
    return 0;
}

void XMainMode::OnConnectMessage(int socket, NetMessageHead* head) {
    if (head->uAssistantID == 1) {
        // Answers a keep-alive with the same ids and no body.
        SendData(socket, nullptr, 0, 1, 1, 0, 0);
        return;
    }
    if (head->uAssistantID != 2 && head->uAssistantID != 3) return;
    if (m_nParentSocket >= 0 && socket == m_nParentSocket) return;

    if (m_nState == 1) {
        // The first server to report in wins. With candidates on sockets 5, 6 and 7 and a message
        // from 6, the slot becomes 6, sockets 5 and 7 are closed, and all three candidate ids go
        // back to -1, so a later event cannot match them.
        if (m_nSocket[kSrvCenter] == -1) {
            bool matched = false;
            for (CenterSrvCandidate& candidate : m_vecCenterSrv) {
                if (candidate.socket == socket) {
                    m_nSocket[kSrvCenter] = socket;
                    matched = true;
                } else if (candidate.socket >= 0) {
                    CloseSocket(candidate.socket, false);
                }
                candidate.socket = -1;
            }
            if (!matched) m_nSocket[kSrvCenter] = socket;
            if (socket == m_nSocket[kSrvCenter]) {
                // The first request to the centre server: on a mixed server it carries the area id
                // under assistant id 1, otherwise it is empty under assistant id 0.
                if (XClientCommon::IsMixedSrv() > 0) {
                    int32_t area = XClientCommon::GetAreaID();
                    SendData(socket, &area, sizeof area, 102, 1, 0, 0);
                } else {
                    SendData(socket, nullptr, 0, 102, 0, 0, 0);
                }
            }
        } else {
            CloseSocket(socket, false);
        }
    }
    // A socket in none of the three slots may be a proxy of the running line test, which needs
    // this moment to measure its time.
    if (socket != m_nSocket[kSrvCenter] && socket != m_nSocket[kSrvZ] && socket != m_nSocket[kSrvFamily]) {
        OnLineTestConnected(socket);
    }
}

void XMainMode::OnMainSrvMessage(int, NetMessageHead* head, const uint8_t* body, uint32_t bodySize) {
    m_nSocket[kSrvCenter] = -1;
    if (head->uAssistantID == 5) {
        // The eight-byte time starts at offset 563, so the body must reach 563 + 8 = 571 bytes. A
        // shorter one is dropped before any retry state is touched.
        if (bodySize < kServerTimeReplySize) {
            XClientCommon::DebugPrintf("XMainMode::OnMainSrvMessage sub 5 size error recvsize = %u , mustSize=%u",
                                       bodySize, kServerTimeReplySize);
            return;
        }
        int64_t serverTime = 0;
        // Copied bytewise because offset 563 is not aligned for a 64-bit read.
        std::memcpy(&serverTime, body + 563, sizeof serverTime);
        SetServerTime(serverTime);
        // This reply proves that the z connection works, so the retry count, its timer and the
        // reconnect state are all reset; a later loss starts again with the full number of
        // attempts.
        m_nZConnectCnt = 0;
        KillMainTimer(kTimerZRetry);
        m_bIsMainRoomNetCut = false;
        m_nMainReconTimes = 0;
        m_nMainReconTick = 0;
        m_iGStatCnt = 0;
    } else if (head->uAssistantID == 11) {
        // SetGuanjueData receives only a pointer, so the length has to be checked before the call.
        if (bodySize < kNobleRankBlockSize) {
            XClientCommon::DebugPrintf("XMainMode::OnMainSrvMessage sub 11 size error recvsize = %u , mustSize=%u",
                                       bodySize, kNobleRankBlockSize);
            return;
        }
        SetGuanjueData(body);
    }
}

void XMainMode::KeepLastMessage(int socket, const NetMessageHead* head, const uint8_t* body,
                                uint32_t bodySize) {
    // Holds only the latest message; the next one overwrites it. Head and body are copied, so the
    // record does not depend on the receive buffer.
    m_lastMessage.socket = socket;
    m_lastMessage.head = *head;
    m_lastMessage.body.assign(body, body + bodySize);
}

// ------------------------------------------------------------------ timers
void XMainMode::SetMainTimer(UINT id, UINT ms) {
    if (GetMainModeSeams().setTimer) GetMainModeSeams().setTimer(m_hWnd, id, ms);
    else ::SetTimer(m_hWnd, id, ms, nullptr);
}

void XMainMode::KillMainTimer(UINT id) {
    if (GetMainModeSeams().killTimer) GetMainModeSeams().killTimer(m_hWnd, id);
    else ::KillTimer(m_hWnd, id);
}

LRESULT XMainMode::OnTimer(UINT nIDEvent, BOOL& bHandled) {
    bHandled = TRUE;
    switch (nIDEvent) {
    case kTimerReserved63:
        // Windows timers repeat until killed, so the one-shot cases kill their own id, while the
        // line test, reconnect and parent cases leave that to the functions they call.
        KillMainTimer(kTimerReserved63);
        break;
    case kTimerLineTest:
        OnLineTestTimer();
        break;
    case kTimerZRetry:
        // Killed before the call, since ConnectServer arms the same timer for the next attempt;
        // killing it afterwards would end the retries after one.
        KillMainTimer(kTimerZRetry);
        ConnectServer(0, 0, kSrvZ);
        break;
    case kTimerMainRecon:
        ReconMainSrv(false);
        break;
    case kTimerGameRecon:
        ReconGameSrv();
        break;
    case kTimerRoomLogin:
        PostMessage(WM_MAIN_ROOM_LOGIN_TIMEOUT, 0, 0);
        KillMainTimer(kTimerRoomLogin);
        break;
    case kTimerShowLogin:
        XClientCommon::DebugPrintf("logintest on timer show login mode");
        if (ILogicMode* login = m_pLogicMgr ? m_pLogicMgr->GetLogic(LOGIC_ID_LOGIN) : nullptr) {
            login->ModeVisible(true);
        }
        KillMainTimer(kTimerShowLogin);
        break;
    case kTimerParent:
        OnParentHeartbeat();
        break;
    default:
        bHandled = FALSE;
        break;
    }
    // Runs for every timer id, including those handled above. Id 25 arrives as index 5 and id 7 as
    // -13, so the callee has to cope with indexes outside the proxy range.
    OnProxyTimeoutCheck(int(nIDEvent) - 20);
    return 0;
}
