// The room server's answer to a login, the message boxes it opens and their results, and the
// reconnect ticks of a cut room connection and of the "z" server.
#include "mainlogic/XMainMode.h"

#include <cstring>

#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "mainlogic/HallMsgText.h"
#include "mainlogic/RoomLogin.h"
#include "platform/cliframe/ISocketService.h"

namespace {

// Added to the socket number, so each connection gets a timer id of its own: socket 3 gives timer
// 13.
constexpr UINT kLoginOkTimerOffset = 10;   // the room module's timer; it is not handled here
constexpr UINT kLoginOkTimerMs = 5000;
constexpr size_t kGameNameChars = 64;

// Formats into a zero-filled buffer of 512 characters and writes at most 511 of them, so a longer
// text is cut but still ends in a zero.
std::wstring Printf(const wchar_t* format, ...) {
    wchar_t text[512] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 511, format, args);
    va_end(args);
    return text;
}

// The length is bounded by max, so a fixed-size field filled to its last byte without a terminator
// is not read past its end. The wide copy belongs to the caller of charToTchar and is freed once
// the string holds its own.
std::wstring AnsiToWide(const char* text, size_t max) {
    wchar_t* wide = XClientCommon::charToTchar(std::string(text, strnlen(text, max)).c_str());
    std::wstring out(wide);
    delete[] wide;
    return out;
}

}  // namespace

// A message hook, when one is set, takes the place of the real dialog and gets the same text,
// owner, kind and result delegate. Callers that need no answer pass an empty delegate.
void XMainMode::ShowRoomBox(const std::wstring& text, int kind, fastdelegate::FastDelegate1<int> onResult) {
    if (GetMainModeSeams().showMessage) {
        GetMainModeSeams().showMessage(text.c_str(), GetFrameHwnd(), kind, onResult);
        return;
    }
    XCommonLogicFunc::ShowMessageDialog(text.c_str(), GetFrameHwnd(), kind, onResult, 0, 0);
}

void XMainMode::ShowRoomLostBox() {
    ShowRoomBox(HallMsgText(L"GameRoomMsg", L"OnSocketClose",
                            L"与服务器的链接断开，您必须重新登录房间，选择“确定”自动重新登录!"),
                3, fastdelegate::MakeDelegate(this, &XMainMode::OnRoomLostReply));
}

// ------------------------------------------------------------------ answers
void XMainMode::OnRoomLoginOk(int socket, int roomId) {
    // For an unknown room no timer starts and the state stays as it is, but the reconnect
    // bookkeeping below is cleared all the same.
    if (FindRoom(roomId)) {
        SetMainTimer(UINT(socket) + kLoginOkTimerOffset, kLoginOkTimerMs);
        // Coming back to the room that was cut leaves the current room and the state alone. This
        // test needs the flag and the room id, so it must run before both are reset below.
        if (!(m_bGameReconnect && roomId == m_nGameReconRoom)) {
            XConfigData* config = XConfigData::Inst();
            config->SetCurRoom(config->GetSelect());
            SetState(6);
        }
    }
    m_nGameReconTimes = 0;
    m_nGameReconRoom = 0;
    m_iGStatCnt = 0;
    m_nNetCutRoomId = 0;
    m_bGameReconnect = false;
    KillMainTimer(kTimerGameRecon);
}

void XMainMode::OnRoomLoginFail(int socket, int roomId, uint32_t code, const uint8_t* body,
                                uint32_t bodySize) {
    // Closed before the code is looked at, so the branch that connects to the same room again
    // starts with the refused connection already gone.
    CloseSocket(socket, false);
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    int32_t value = 0;
    // The answer may carry no body or fewer than four bytes; value then stays 0 and must not be
    // read as a room id or as levels. The copy avoids an unaligned read.
    const bool hasValue = body && bodySize >= sizeof value;
    if (hasValue) std::memcpy(&value, body, sizeof value);

    if (code == ERR_GR_WEALTH_LIMIT) {
        if (SGameRoomItem* room = FindRoom(roomId)) ShowWealthLimit(room->record.nWealthLimit);
    } else if (code == ERR_GR_IN_OTHER_ROOM || code == ERR_GR_LEVEL_LIMIT) {
        if (!hasValue) {
            // Without the room or the levels there is nothing to say but the code.
            ShowLoginError(code);
        } else if (code == ERR_GR_LEVEL_LIMIT) {
            // Both levels share one value: the user's in the high 16 bits, the room's minimum in
            // the low 16. 0x0005000A reads as level 5 against a required 10.
            const uint32_t levels = uint32_t(value);
            ShowRoomBox(Printf(L"您当前的等级为%d,此房间要大于等于%d等级以上才能进入！", int(levels >> 16),
                               int(levels & 0xFFFF)),
                        0, fastdelegate::FastDelegate1<int>());
        } else if (SGameRoomItem* previous = FindRoom(value)) {
            // Nothing in this system answers the game-name request: the name may stay empty.
            wchar_t gameName[kGameNameChars] = {};
            XCommonLogicFunc::GetGameNameByNameID(m_pLogicMgr, previous->record.nGameNameID, gameName);
            gameName[kGameNameChars - 1] = 0;
            const std::wstring roomName = AnsiToWide(previous->record.szRoomName, sizeof previous->record.szRoomName);
            // Stored before the box opens, because OnPrevRoomReply finds the room through this id.
            user->nLastRoomID = value;
            ShowRoomBox(Printf(L"您之前所在的游戏房间是：%s>%s", gameName, roomName.c_str()), 3,
                        fastdelegate::MakeDelegate(this, &XMainMode::OnPrevRoomReply));
        } else {
            // The previous room is not in the table, so there is no name to show; its id is kept
            // and the "z" server is asked about it instead of opening a box.
            user->nLastRoomID = value;
            RequestPrevRoom(value);
        }
    } else if (code >= 22) {
        // The order of the tests matters: the codes named above are taken out before this range,
        // and the branches below see only codes under 22.
        ShowLoginError(code);
    } else if (code == ERR_GR_NO_ENOUGH_MONEY) {
        XCommonLogicFunc::GuidRechargeCommon(this);
        // The one branch that leaves early, so the match notice at the end is not sent.
        return;
    } else if (code == ERR_GR_ACCOUNTS_IN_USE) {
        ConnectGameRoom(roomId);
        XClientCommon::DebugPrintf("ERR_GR_ACCOUNTS_IN_USE -> reConnect(RoomID=%d)", roomId);
    } else if (code == ERR_GR_LAWLESS) {
        // Set before the call, since ReconMainSrv with this flag clear only resets its counters
        // and stops its timer. Passing true drops the "z" connection and dials again at once.
        m_bIsMainRoomNetCut = true;
        ReconMainSrv(true);
        XClientCommon::DebugPrintf("m_bIsMainRoomNetCut is true  1");
        // OnRoomLostReply looks this id up when the player chooses to log in again, so it is set
        // before the box is shown.
        m_nNetCutRoomId = roomId;
        KillMainTimer(kTimerRoomLogin);
        ShowRoomLostBox();
    } else {
        ShowRoomBox(RoomLoginErrorText(code), 2, fastdelegate::MakeDelegate(this, &XMainMode::OnRoomErrorReply));
        KillMainTimer(kTimerRoomLogin);
    }
    XCommonLogicFunc::SendUserOutMatch(user->nMatchID, this);
}

void XMainMode::ShowWealthLimit(int limit) {
    const SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    // Two amounts near the int limit must not overflow the sum.
    const long long wealth = static_cast<long long>(user->nMoney) + user->nMoney2;
    ShowRoomBox(Printf(L"你身上的财富%lld大大超过了房间限制%d，是时候去更高级的场次过瘾了！", wealth, limit), 2,
                fastdelegate::FastDelegate1<int>());
}

void XMainMode::ShowLoginError(uint32_t code) {
    ShowRoomBox(GetLoginErrorText(code), 0, fastdelegate::FastDelegate1<int>());
}

// ------------------------------------------------------------------ box results
void XMainMode::OnRoomLostReply(int result) {
    // The reconnect state is reset whatever the answer, so a later cut starts counting from zero.
    // Result 0 enters the room again; any other closes it and turns the hall page.
    m_bGameReconnect = false;
    m_iGStatCnt = 0;
    m_nGameReconTimes = 0;
    if (result != 0) {
        XCommonLogicFunc::CloseGameRoom(this);
        XClientCommon::DebugPrintf("enter TrunGamePagePanel _hall_game pos on ReconGameSrv");
        XCommonLogicFunc::TrunGamePagePanel(this, 0);
        return;
    }
    // Looked up by id only now, so a room that has left the table meanwhile posts nothing. The
    // message carries the item's address, which must stay valid until it is handled.
    if (SGameRoomItem* room = FindRoom(m_nNetCutRoomId)) {
        PostMessage(WM_HALL_ENTER_ROOM, 0, reinterpret_cast<LPARAM>(room));
    }
}

void XMainMode::OnPrevRoomReply(int result) {
    if (result != 0) return;
    if (SGameRoomItem* room = FindRoom(XConfigData::Inst()->GetUserDetailInfo()->nLastRoomID)) {
        PostMessage(WM_HALL_ENTER_ROOM, 0, reinterpret_cast<LPARAM>(room));
    }
}

void XMainMode::OnRoomErrorReply(int result) {
    if (result == 0) PostMessage(WM_HALL_ROOM_ERROR_OK, 0, 0);
}

void XMainMode::RequestPrevRoom(int roomId) {
    SPrevRoomRequest request = {1, 1, roomId, 0};
    SendData(GetSocket(kSrvZ), &request, sizeof request, 101, 4, 0, 0);
}

// ------------------------------------------------------------------ reconnects
void XMainMode::ReconMainSrv(bool restart) {
    // Runs once per tick while the flag is set; once it is clear, the next tick ends the cycle.
    // The first call connects, the following calls wait, and the 21st brings the counter to 21,
    // closes the socket and resets it, so the 22nd connects again.
    if (!m_bIsMainRoomNetCut) {
        m_nMainReconTick = 0;
        m_nMainReconTimes = 0;
        KillMainTimer(kTimerMainRecon);
        return;
    }
    // Through CloseSocket, so that the table forgets the id: the socket service hands it to the
    // next connection, which the next try would otherwise close.
    if (restart) {
        XClientCommon::DebugPrintf("ReconMainSrv 关闭socket %d", GetSocket(kSrvZ));
        if (GetSocket(kSrvZ) >= 0) CloseSocket(GetSocket(kSrvZ), false);
        // A zero tick makes the test below connect within this same call.
        m_nMainReconTick = 0;
    }
    if (m_nMainReconTick == 0) {
        ConnectServer(0, 0, kSrvZ);
        ++m_nMainReconTimes;
    }
    ++m_nMainReconTick;
    if (m_nMainReconTick > 20) {
        XClientCommon::DebugPrintf("ReconMainSrv 2 关闭socket %d", GetSocket(kSrvZ));
        if (GetSocket(kSrvZ) >= 0) CloseSocket(GetSocket(kSrvZ), false);
        m_nMainReconTick = 0;
    }
}

void XMainMode::ClearRoomConnects() {
    ClearPending();
    m_lineTester.CloseAll();
}

void XMainMode::ReconGameSrv() {
    // Needs both the flag and a room id of at least 1; without either, the tick clears the
    // counters and stops its own timer.
    if (!(m_bGameReconnect && m_nGameReconRoom >= 1)) {
        m_iGStatCnt = 0;
        m_nGameReconTimes = 0;
        m_nGameReconRoom = 0;
        KillMainTimer(kTimerGameRecon);
        return;
    }
    // With no game running there is nothing to resume: the counters are set to their end values,
    // so this same call runs through to the lost-room box.
    if (!XCommonLogicFunc::GetIsGamePlaying()) {
        m_iGStatCnt = RECON_GAME_SRV_MAX_SECOND;
        m_nGameReconTimes = 2;
    }
    XClientCommon::DebugPrintf("reconnect to game srv cnt %d", m_iGStatCnt);
    if (m_iGStatCnt == 0) {
        // While the "z" connection is cut no room connection is tried, yet the round still counts
        // towards the two allowed.
        if (!m_bIsMainRoomNetCut) ConnectGameRoom(m_nGameReconRoom);
        ++m_nGameReconTimes;
    }
    ++m_iGStatCnt;
    if (m_iGStatCnt < RECON_GAME_SRV_MAX_SECOND) return;
    m_iGStatCnt = 0;
    ClearRoomConnects();
    // The first full round only drops its unfinished connections and lets the next tick start
    // another; the second goes on to the box.
    if (m_nGameReconTimes < 2) return;
    // The id is handed over before the box opens, because its reply handler reads m_nNetCutRoomId
    // and not the reconnect room.
    m_nNetCutRoomId = m_nGameReconRoom;
    m_bGameReconnect = false;
    m_iGStatCnt = 0;
    m_nGameReconTimes = 0;
    KillMainTimer(kTimerRoomLogin);
    KillMainTimer(kTimerGameRecon);
    XClientCommon::DebugPrintf("gameroomtest  start m_iGStatCnt >= RECON_GAME_SRV_MAX_SECOND 显示 房间断开连接");
    ShowRoomLostBox();
}
