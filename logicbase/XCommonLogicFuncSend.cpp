// One-line senders: server messages through the main module, window messages to its windows
// and logic messages to other modules through the manager.
#include <windows.h>

#include <cstdint>

#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "logicbase/interfaces/LogicRecords.h"

namespace XCommonLogicFunc {

namespace {

// Both numbers are keys for GetSocket only; the sends below pass the socket it returns, not these
// values.
constexpr int kServerZ = 1;      // the "z" server
constexpr int kServerGame = 2;   // the game-room server

// The shared user record starts zeroed, so this gives 0 until a user has been filled in.
// GetPropList relies on that 0 to stay quiet.
int32_t OwnUserId() { return XConfigData::Inst()->GetUserDetailInfo()->dwUserID; }

// The message is queued and the call returns before the window handles it, so callers learn
// nothing about the outcome. mainMode is used unchecked here; each caller tests it first.
void PostToMain(IMainLogicMode* mainMode, UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(mainMode->GetMainHwnd(), message, wParam, lParam);
}

// A logic message straight to the module the manager holds for the id.
void CallModule(ILogicModeMgr* manager, int moduleId, int messageId, void* data, int length,
                void* out) {
    if (!manager) return;
    ILogicMode* module = manager->GetLogic(moduleId);
    // With no module under this id the out slot keeps what the caller put there, which is how
    // GetMatchRoomType comes to return -1.
    if (!module) return;
    // The head sits on this stack frame, so the receiver may use the pointer only during the call.
    LogicMsgHead head = {messageId};
    module->OnLogicMsg(&head, data, length, out);
}

// Unlike CallModule, this leaves finding the module to the manager, so only a null manager is
// caught here. In that case too, out keeps the caller's default.
void SendToModule(ILogicModeMgr* manager, int moduleId, int messageId, void* data, int length,
                  void* out) {
    if (!manager) return;
    LogicMsgHead head = {messageId};
    manager->SendLogicMsg(moduleId, &head, data, length, out);
}

}  // namespace

// ------------------------------------------------------------------ server messages
void GetPropList(IMainLogicMode* mainMode) {
    if (!mainMode) return;
    const int32_t userId = OwnUserId();
    // Without a signed-in user there is no list to ask for, so no request goes out.
    if (userId == 0) return;
    mainMode->SendData(mainMode->GetSocket(kServerZ), &userId, sizeof userId, 140, 1, 0, 0);
}

void SendUpdateUserInfo(IMainLogicMode* mainMode) {
    if (!mainMode) return;
    int socket = mainMode->GetSocket(kServerGame);
    // -1 stands for no game-room connection; the request then goes through the "z" server instead.
    if (socket == -1) socket = mainMode->GetSocket(kServerZ);
    const int32_t userId = OwnUserId();
    mainMode->SendData(socket, &userId, sizeof userId, 113, 1, 0, 0);
    // The prop request follows on the "z" socket even when the user request above went to the
    // game-room server.
    GetPropList(mainMode);
}

// The caller picks the connection here, so no socket is looked up. The same number is also handed
// on as the sixth argument of SendData.
void GetUserInfor(unsigned int userId, unsigned int socket, IMainLogicMode* mainMode) {
    if (!mainMode) return;
    const uint32_t body = userId;
    mainMode->SendData(static_cast<int>(socket), &body, sizeof body, 149, 0,
                       static_cast<int>(socket), 0);
}

void SendUserOutMatch(int matchId, IMainLogicMode* mainMode) {
    // Match id 0 is accepted; only negative ids are dropped.
    if (!mainMode || matchId < 0) return;
    // The order is the message layout: match id first, then user id, four bytes each. Match 7 and
    // user 1001 go out as 07 00 00 00 E9 03 00 00.
    const int32_t body[2] = {matchId, OwnUserId()};
    mainMode->SendData(mainMode->GetSocket(kServerZ), body, sizeof body, 0x1000003, 13, 0, 0);
}

// ------------------------------------------------------------------ window messages
void GotoHallRecharge(IMainLogicMode* mainMode) {
    if (mainMode) PostToMain(mainMode, WM_HALL_RECHARGE, 0, 0);
}

void GotoHallBank(IMainLogicMode* mainMode) {
    if (mainMode) PostToMain(mainMode, WM_HALL_BANK, 0, 0);
}

void Change2Login(IMainLogicMode* mainMode) {
    if (mainMode) PostToMain(mainMode, WM_HALL_CHANGE_TO_LOGIN, 0, 0);
}

// Both values travel unchanged in meaning: a negative wParam is sign-extended when WPARAM is wider
// than int, so the receiver can cast it back.
void GameUpdateOver(IMainLogicMode* mainMode, int wParam, unsigned int lParam) {
    if (mainMode)
        PostToMain(mainMode, WM_HALL_GAME_UPDATE_OVER, static_cast<WPARAM>(wParam),
                   static_cast<LPARAM>(lParam));
}

int RefreashUserInfo(IMainLogicMode* mainMode) {
    if (!mainMode) return 0;
    PostToMain(mainMode, WM_HALL_REFRESH_USER, 0, 0);
    // 1 says that the main module was there and the post was tried, not that the user data has
    // been refreshed.
    return 1;
}

int GuidRechargeCommon(IMainLogicMode* mainMode) {
    if (!mainMode) return 0;
    PostToMain(mainMode, WM_HALL_RECHARGE_GUIDE, 0, 0);
    return 1;
}

int CloseGameRoom(IMainLogicMode* mainMode) {
    // This goes to the frame window, not to the main window that PostToMain uses.
    if (mainMode) PostMessageW(mainMode->GetFrameHwnd(), WM_HALL_CLOSE_GAME_ROOM, 0, 2);
    return 0;
}

int TrunGamePagePanel(IMainLogicMode* mainMode, int n) {
    if (mainMode)
        PostMessageW(mainMode->GetFrameHwnd(), WM_HALL_TURN_GAME_PAGE, static_cast<WPARAM>(n), 0);
    // The result is 0 with or without a main module, so callers cannot read success from it.
    return 0;
}

// ------------------------------------------------------------------ logic messages
void ClearPropPacketInfo(ILogicModeMgr* manager) {
    CallModule(manager, LOGIC_ID_PROP_PACKET, LMS_CLEAR_PROP_PACKET, nullptr, 0, nullptr);
}

void ClearPropShopInfo(ILogicModeMgr* manager) {
    CallModule(manager, LOGIC_ID_PROP_SHOP, LMS_CLEAR_PROP_SHOP, nullptr, 0, nullptr);
}

int SendPropsToGame(ILogicModeMgr* manager, int value) {
    // The address is that of the local parameter, so the module has to take the value before
    // OnLogicMsg returns.
    CallModule(manager, LOGIC_ID_PROP_PACKET, LMS_SEND_PROPS_TO_GAME, &value, sizeof value,
               nullptr);
    return 0;
}

// The caller chooses the message id; only the receiver, the login module, is fixed.
void SendTipMsg2Login(ILogicModeMgr* manager, int messageId, int value) {
    CallModule(manager, LOGIC_ID_LOGIN, messageId, &value, sizeof value, nullptr);
}

int GetMatchRoomType(ILogicModeMgr* manager) {
    // -1 is the answer when the manager or the match module is absent, or when the module writes
    // nothing.
    int type = -1;
    CallModule(manager, LOGIC_ID_MATCH, LMS_GET_MATCH_ROOM_TYPE, nullptr, 0, &type);
    return type;
}

int HallChangeUser(ILogicModeMgr* manager) {
    if (!manager) return 0;
    LogicMsgHead head = {LMS_HALL_CHANGE_USER};
    // A broadcast has no out slot, so the 1 below tells only that it was issued.
    manager->BroadcastLogicMsg(&head, nullptr, 0, nullptr);
    return 1;
}

void GetGameNameByNameID(ILogicModeMgr* manager, int nameId, wchar_t* out) {
    // No capacity is sent along with the buffer, so the caller must provide room for the full
    // name. With a null manager the buffer stays as it was.
    if (!out) return;
    SendToModule(manager, LOGIC_ID_HALL, LMS_GET_GAME_NAME, &nameId, sizeof nameId, out);
}

bool IsGameIPCConnect(ILogicModeMgr* manager) {
    // Stays false, meaning not connected, when nobody answers.
    bool connected = false;
    SendToModule(manager, LOGIC_ID_ROOM, LMS_IS_GAME_IPC_CONNECT, nullptr, 0, &connected);
    return connected;
}

void NeedGameSocketClose(ILogicModeMgr* manager) {
    SendToModule(manager, LOGIC_ID_MAIN, LMS_NEED_GAME_SOCKET_CLOSE, nullptr, 0, nullptr);
}

bool SetGameIPCConnectClose(ILogicModeMgr* manager) {
    SendToModule(manager, LOGIC_ID_ROOM, LMS_SET_GAME_IPC_CLOSE, nullptr, 0, nullptr);
    // True is returned even when the manager is null and nothing was sent.
    return true;
}

void ChangeHallPart(ILogicModeMgr* manager, int part) {
    SendToModule(manager, LOGIC_ID_HALL, LMS_CHANGE_HALL_PART, &part, sizeof part, nullptr);
}

int GetGameIPCID(ILogicModeMgr* manager) {
    // Preset so that callers can tell "no answer" from an id of 0.
    int id = -1;
    SendToModule(manager, LOGIC_ID_ROOM, LMS_GET_GAME_IPC_ID, nullptr, 0, &id);
    return id;
}

HWND GetLoginModeHwnd(ILogicModeMgr* manager) {
    HWND window = nullptr;
    SendToModule(manager, LOGIC_ID_LOGIN, LMS_GET_LOGIN_HWND, nullptr, 0, &window);
    return window;
}

}  // namespace XCommonLogicFunc
