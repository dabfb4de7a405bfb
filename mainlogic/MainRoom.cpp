// The game-room connection: a room connect races every proxy of the room, keeps the first whose
// server reports it connected (measured from its own request), logs in to the room on it and
// closes the rest. The room module that shows the room is outside this system; it learns of
// the connect from the messages posted to the main window.
#include "mainlogic/XMainMode.h"

#include <algorithm>
#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "mainlogic/HallMsgText.h"
#include "mainlogic/RoomLogin.h"

namespace {
constexpr UINT kLineTestPeriodMs = 300;
constexpr UINT kRoomLoginTimeoutMs = 10000;
constexpr UINT kProxyTimeoutMs = 30000;
constexpr int kProxyTimerOffset = 20;
// The record holds 21 entries: at most 20 addresses and their zero.
constexpr size_t kMaxProxies = 20;
}  // namespace

int XMainMode::ConnectGameRoom(int roomId) {
    if (GetIsMRoomNetCut()) {
        ReconMainSrv(true);
        m_nNetCutRoomId = roomId;
        KillMainTimer(kTimerRoomLogin);
        ShowRoomLostBox();
        return 0;
    }
    ClearPending();
    m_lineTester.CloseAll();
    SetState(5);
    SGameRoomItem* room = FindRoom(roomId);
    if (room) {
        const int gameSocket = GetSocket(kSrvGameRoom);
        if (gameSocket != -1 && !(m_bGameReconnect && roomId == m_nGameReconRoom)) CloseSocket(gameSocket, false);
        m_lineTester.StartRound(m_pSocketService, GetMainModeSeams().tickCount);
        const size_t slots = std::min(kMaxProxies, kRoomProxySlots);
        for (size_t i = 0; i < slots && room->record.uProxyAddr[i] != 0; ++i) {
            const int socket = m_lineTester.Add(room->record.uProxyAddr[i], room->record.nPort);
            if (socket >= 0) {
                m_lstRoomLogin.push_back({socket, roomId});
                SetMainTimer(UINT(socket + kProxyTimerOffset), kProxyTimeoutMs);
            }
        }
        if (m_lineTester.AttemptCount() == 0) XClientCommon::DebugPrintf("no porxy srv,connet to real srv ip");
        SetMainTimer(kTimerLineTest, kLineTestPeriodMs);
        // Not one connect could start: nothing will ever report, so the round ends now.
        if (m_lineTester.AttemptCount() > 0 && m_lineTester.AllDone()) EndLineTestRound();
    }
    PostMessage(WM_HALL_ENTER_ROOM_BEGIN, 0, reinterpret_cast<LPARAM>(room));
    PostMessage(WM_HALL_ROOM_CONNECTING, 0, 0);
    SetMainTimer(kTimerRoomLogin, kRoomLoginTimeoutMs);
    return 0;
}

bool XMainMode::GetIsMRoomNetCut() { return m_bIsMainRoomNetCut; }
bool XMainMode::IsInGameRoom() { return m_bGameReconnect; }

SGameRoomItem* XMainMode::FindRoom(int roomId) {
    return dynamic_cast<SGameRoomItem*>(m_gameTreeRoot.Find(kGameTreeKindRoom, roomId));
}

int XMainMode::PendingRoomOf(int socket) const {
    for (const RoomLoginEntry& entry : m_lstRoomLogin) {
        if (entry.socket == socket) return entry.roomId;
    }
    return -1;
}

// The socket's time-out goes with its entries: a winner's would otherwise fire every 30 s for
// the life of the process.
void XMainMode::RemovePending(int socket) {
    const size_t before = m_lstRoomLogin.size();
    m_lstRoomLogin.remove_if([socket](const RoomLoginEntry& e) { return e.socket == socket; });
    if (m_lstRoomLogin.size() != before) KillMainTimer(UINT(socket + kProxyTimerOffset));
}

void XMainMode::ClearPending() {
    for (const RoomLoginEntry& entry : m_lstRoomLogin) KillMainTimer(UINT(entry.socket + kProxyTimerOffset));
    m_lstRoomLogin.clear();
}

// Every attempt has finished: the winner logs in; without one the user is told.
void XMainMode::EndLineTestRound() {
    KillMainTimer(kTimerLineTest);
    m_lineTester.EndRound();
    if (m_lineTester.FastestSocket() >= 0) {
        BeginLonginGameSvr(m_lineTester.FastestSocket());
        return;
    }
    ShowConnectTimeout();
}

void XMainMode::ShowConnectTimeout() {
    m_lineTester.CloseOthers();
    ClearPending();
    ShowRoomBox(HallMsgText(L"LogicMsg", L"connecttimeout", L"与服务器连接超时"), 0,
                fastdelegate::FastDelegate1<int>());
}

// ------------------------------------------------------------------ the line test
void XMainMode::OnLineTestConnected(int socket) {
    m_lineTester.OnConnected(socket, false);
    if (!m_lineTester.Active() || !m_lineTester.AllDone()) return;
    KillMainTimer(kTimerLineTest);
    m_lineTester.EndRound();
    if (m_lineTester.FastestSocket() >= 0) BeginLonginGameSvr(m_lineTester.FastestSocket());
}

void XMainMode::OnLineTestConnectFailed(int socket) {
    if (!m_lineTester.OnConnected(socket, true)) return;
    RemovePending(socket);
    if (m_lineTester.AllDone()) EndLineTestRound();
}

void XMainMode::OnLineTestTimer() {
    m_lineTester.CheckTimeouts();
    if (!m_lineTester.Active() || !m_lineTester.AllDone()) return;
    KillMainTimer(kTimerLineTest);
    if (m_lineTester.FastestSocket() >= 0) {
        m_lineTester.EndRound();
        BeginLonginGameSvr(m_lineTester.FastestSocket());
    }
}

// Runs for every timer of the main window; only a proxy still waiting for its login has one.
void XMainMode::OnProxyTimeoutCheck(int socket) {
    if (PendingRoomOf(socket) == -1) return;
    KillMainTimer(UINT(socket + kProxyTimerOffset));
    m_lineTester.MarkDone(socket);
    RemovePending(socket);
    if (m_lineTester.Active() && m_lineTester.AllDone()) EndLineTestRound();
}

// ------------------------------------------------------------------ the login
void XMainMode::BeginLonginGameSvr(int socket) {
    XClientCommon::DebugPrintf("gameroomtest  start BeginLonginGameSvr ");
    if (PendingRoomOf(socket) != -1) {
        m_nRoomSocket = m_nSocket[kSrvGameRoom] = socket;
        SendLoginGameServer(socket);
    } else {
        CloseSocket(socket, false);
    }
    for (int other : m_lineTester.ListOthers()) RemovePending(other);
    m_lineTester.CloseOthers();
    // The winner is the room connection's now: a later round must not close it by its id.
    m_lineTester.Clear();
}

void XMainMode::SendLoginGameServer(int socket) {
    const int roomId = PendingRoomOf(socket);
    if (roomId == -1) {
        XClientCommon::DebugPrintf("socket=%d发送登录的房间不存在", socket);
        return;
    }
    SGameRoomItem* room = FindRoom(roomId);
    if (!room) return;
    const SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    SGameRoomLogin login = {};
    login.nGameNameID = room->record.nGameNameID;
    login.dwUserID = int32_t(user->dwUserID);
    login.nFour = 4;
    login.nZero = 0;
    // Copied with its terminator, and never logged: it is the user's credential for the room.
    std::memcpy(login.szLoginText, user->szGameLoginText,
                strnlen(user->szGameLoginText, sizeof login.szLoginText - 1));
    SendData(socket, &login, sizeof login, 100, 5, 0, 0);
    SecureZeroMemory(&login, sizeof login);
    XClientCommon::DebugPrintf("gameroomtest  start SendLoginGameServer ");
}

void XMainMode::OnRoomMessage(int socket, NetMessageHead* head, void* body) {
    XCommonLogicFunc::HideMessageDialog();
    if (m_nRoomSocket < 0) CloseSocket(socket, false);
    const int roomId = PendingRoomOf(socket);
    XClientCommon::DebugPrintf("roomlogin _GameRoomID(%d)", roomId);
    if (roomId == -1) return;
    // The answer ends the wait whatever it says; a new connect (code 9) starts it again. The
    // entries go first, so that a new round's sockets are never taken for this one's.
    KillMainTimer(kTimerRoomLogin);
    RemovePending(socket);
    if (head->uAssistantID == 3) {
        OnRoomLoginFail(socket, roomId, head->uHandleCode, static_cast<const uint8_t*>(body),
                        head->uMessageSize - sizeof(NetMessageHead));
    } else {
        OnRoomLoginOk(socket, roomId);
    }
}
