// Free functions the logic base gives every module: the front ends of the tip windows, the room
// and game helpers (room types, game and room names, the game tree, the user records, the VIP
// flag and segments of chat texts), and one-line senders of server, window and logic messages.
// All but the tip front ends are stateless and run on the UI thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/FastDelegate.h"
#include "logicbase/LogicBaseApi.h"
#include "logicbase/SkinObserver.h"
#include "logicbase/UserRecords.h"
#include "logicbase/interfaces/GameTreeRecords.h"

struct ILogicModeMgr;
struct IMainLogicMode;
struct SUserBaseInfo;

// Window messages the senders post; the main window passes them on to the client frame.
constexpr UINT WM_HALL_CLOSE_GAME_ROOM = 0x7E9;
constexpr UINT WM_HALL_REFRESH_USER = 0x7EB;
constexpr UINT WM_HALL_RECHARGE = 0x7EC;
constexpr UINT WM_HALL_BANK = 0x7ED;
constexpr UINT WM_HALL_CHANGE_TO_LOGIN = 0x7F0;
constexpr UINT WM_HALL_GAME_UPDATE_OVER = 0x7F1;
constexpr UINT WM_HALL_RECHARGE_GUIDE = 0x7FD;
constexpr UINT WM_HALL_TURN_GAME_PAGE = 0x7FE;

// Sort predicates of game-tree nodes for std::sort: descending and ascending by sort id. A null
// node sorts after every node, so the order stays strict.
ZQ_LOGICBASE_API int GameNameSortBySortID(SGameTreeItem* a, SGameTreeItem* b);
ZQ_LOGICBASE_API int GameItemSortBySortID(SGameTreeItem* a, SGameTreeItem* b);

namespace XCommonLogicFunc {

// ------------------------------------------------------------------ room types and game ids
ZQ_LOGICBASE_API bool IsVIPRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsMatchRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsPKRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsU3DRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsTestRoom(unsigned int type);
// 1 for arena and match rooms, where the server seats the player.
ZQ_LOGICBASE_API int IsAutoSit(unsigned int type);
ZQ_LOGICBASE_API bool IsCanTalkRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsNormalRoom(unsigned int type);
ZQ_LOGICBASE_API bool IsMatchGame(unsigned int gameId);
ZQ_LOGICBASE_API bool IsFishGameRoomType(int value);
ZQ_LOGICBASE_API bool GetIsGamePlaying();
// "IsShowResult" of [hallsetting] in "<program folder>\config\HallSetting.ini" (default 1) is 1.
ZQ_LOGICBASE_API bool IsShowResultInChatReg();
ZQ_LOGICBASE_API bool PropIsClothes(IPCData::Prop::_PROP* prop);
ZQ_LOGICBASE_API bool PropIsBkImg(IPCData::Prop::_PROP* prop);

// ------------------------------------------------------------------ texts
// Each writes into the caller's buffer, which must hold kTextChars wide characters: at most 255
// characters and the terminator, cut at a character boundary. A null buffer or item writes
// nothing and gives null; otherwise the buffer is returned. ANSI names are read from the
// ANSI code page, only within their record field.
constexpr std::size_t kTextChars = 256;
ZQ_LOGICBASE_API wchar_t* GetGameName(wchar_t* out, SGameNameItem* item);
// The game name of the room's parent; null when the parent is not a game-name node.
ZQ_LOGICBASE_API wchar_t* GetGameName(wchar_t* out, SGameRoomItem* item);
// "<game> > <room>", the game part empty when the room has no game-name parent.
ZQ_LOGICBASE_API wchar_t* GetGameRoomName(wchar_t* out, SGameRoomItem* item);
// "<game>> <kind>> 底分<score>", a game name over 5 characters cut to 5 and "...".
ZQ_LOGICBASE_API wchar_t* GetRoomNameInfo(const wchar_t* gameName, unsigned int type,
                                          int baseScore, wchar_t* out);
ZQ_LOGICBASE_API wchar_t* GetChangeSkinBgImg(int n, wchar_t* out);
ZQ_LOGICBASE_API wchar_t* GetChangeSkinBgPix(int n, wchar_t* out);

// ------------------------------------------------------------------ the main module's game tree
// Game-name nodes (kind 2) by id. A null main module, a missing tree or an id below 0 gives
// false, null or 0.
ZQ_LOGICBASE_API bool IsHaveGame(IMainLogicMode* mainMode, int nameId);
ZQ_LOGICBASE_API SGameNameItem* GetGameNameItemByNameID(IMainLogicMode* mainMode, int nameId);
ZQ_LOGICBASE_API int GameRoomCount(IMainLogicMode* mainMode, int nameId);
// The node's first child when it is a room node.
ZQ_LOGICBASE_API SGameRoomItem* GetGameRoomItemByNameID(IMainLogicMode* mainMode, int nameId);

// ------------------------------------------------------------------ user records
// From the server's record into the signed-in user's layout. The UTF-8 texts are read only up
// to the next field and cut at character boundaries to fit with their terminator; a text that
// cannot be converted leaves its field as it was.
ZQ_LOGICBASE_API void UserInfoFormat(UserInfoStruct* from, SUserBaseInfo* to);
// Into the records of the game link, the room list and the control panel. A non-null name
// replaces the name field (cut to 60 characters).
ZQ_LOGICBASE_API void UserInfoFormat_IPC(SUserBaseInfo* from, IPCData::SUserInfo& to,
                                         const wchar_t* name);
ZQ_LOGICBASE_API void UserInfoFormat_Rec(SUserBaseInfo* from, ReSUserInfo& to,
                                         const wchar_t* name);
ZQ_LOGICBASE_API void UserInfoFormat_GM(SUserBaseInfo* from, SUserControlInfo& to);

// ------------------------------------------------------------------ chat texts
// A chat text carries its sender's VIP level behind the marker "#@$%#$@" as "#L_0<level>". The
// sender declares it itself, so a receiver may show it but must not grant anything for it.
//
// Appends the own VIP level's flag (levels 1 to 10; other levels append nothing). The sized form
// appends nothing when the text, the flag and the terminator do not fit in capacity bytes; the
// unsized form trusts the caller's buffer and is kept for outside callers only.
ZQ_LOGICBASE_API void AppendVipLevelFlag(char* text);
ZQ_LOGICBASE_API void AppendVipLevelFlag(char* text, std::size_t capacity);
// Everything after the first marker (at most 99 characters) when at least 5 characters follow
// it; else empty.
ZQ_LOGICBASE_API std::wstring GetLevelFlagFromString(const wchar_t* text);
// The level 1 to 10 of the flag, else 0.
ZQ_LOGICBASE_API int GetVipLevelFromTalkMessage(const wchar_t* text);
// Removes "<|" ... "|>" segments. length is out's capacity in characters with the terminator:
// a shorter result is written and its length stored in length; a longer one writes nothing.
// An empty (not null) head receives the text before a first segment that does not start the
// text, at most length - 1 characters, and the text after that segment is worked on. Once a
// segment was taken, text after the last "|>" is dropped.
ZQ_LOGICBASE_API void AnaysMsgContent(const wchar_t* text, int n, wchar_t* out, int& length,
                                      wchar_t* head);

// ------------------------------------------------------------------ server and window messages
// All do nothing (and give 0) without a main module. The own user id and match id are the
// signed-in user's.
ZQ_LOGICBASE_API void GetPropList(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void SendUpdateUserInfo(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void GetUserInfor(unsigned int userId, unsigned int socket,
                                   IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void SendUserOutMatch(int matchId, IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void GotoHallRecharge(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void GotoHallBank(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void Change2Login(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API void GameUpdateOver(IMainLogicMode* mainMode, int wParam, unsigned int lParam);
ZQ_LOGICBASE_API int RefreashUserInfo(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API int GuidRechargeCommon(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API int CloseGameRoom(IMainLogicMode* mainMode);
ZQ_LOGICBASE_API int TrunGamePagePanel(IMainLogicMode* mainMode, int n);

// ------------------------------------------------------------------ logic messages
// Direct calls go to the module the manager holds for the id (nothing without one); the others
// go through the manager. Without a manager nothing is sent and the preset is the result.
ZQ_LOGICBASE_API void ClearPropPacketInfo(ILogicModeMgr* manager);
ZQ_LOGICBASE_API void ClearPropShopInfo(ILogicModeMgr* manager);
ZQ_LOGICBASE_API int SendPropsToGame(ILogicModeMgr* manager, int value);
ZQ_LOGICBASE_API void SendTipMsg2Login(ILogicModeMgr* manager, int messageId, int value);
ZQ_LOGICBASE_API int GetMatchRoomType(ILogicModeMgr* manager);
ZQ_LOGICBASE_API int HallChangeUser(ILogicModeMgr* manager);
// The hall writes the name into out (a null out sends nothing).
ZQ_LOGICBASE_API void GetGameNameByNameID(ILogicModeMgr* manager, int nameId, wchar_t* out);
ZQ_LOGICBASE_API bool IsGameIPCConnect(ILogicModeMgr* manager);
ZQ_LOGICBASE_API void NeedGameSocketClose(ILogicModeMgr* manager);
ZQ_LOGICBASE_API bool SetGameIPCConnectClose(ILogicModeMgr* manager);
ZQ_LOGICBASE_API void ChangeHallPart(ILogicModeMgr* manager, int part);
ZQ_LOGICBASE_API int GetGameIPCID(ILogicModeMgr* manager);

// kind 1: one button (result 0); 2: ok 0 / cancel 1; 3: ok 0 / cancel 1 / retry 2. A text that
// begins with "CY" shows the join button, whose press posts 0x80D to the parent instead.
ZQ_LOGICBASE_API HWND ShowMessageDialog(const wchar_t* text, HWND parent, int kind,
                                        fastdelegate::FastDelegate1<int> onResult, int x, int y);
ZQ_LOGICBASE_API HWND ShowMessageBottomTipDialog(const wchar_t* text, HWND parent, int kind,
                                                 fastdelegate::FastDelegate1<int> onResult, int x,
                                                 int y, const wchar_t* bottomText);
ZQ_LOGICBASE_API void HideMessageDialog();
// An auto-closing tip shown for milliseconds, placed at the offset (x, y).
ZQ_LOGICBASE_API HWND ShowNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y);
// The same, centred on the parent.
ZQ_LOGICBASE_API HWND ShowParentCenterNormalTip(const wchar_t* text, HWND parent, int milliseconds,
                                                int x, int y);
// A tip without a timer, shown or hidden.
ZQ_LOGICBASE_API HWND ShowNormalTip(const wchar_t* text, HWND parent, bool show);
// A bubble at the screen point (x, y); direction 0 down, 1 left, 2 right, 3 up.
ZQ_LOGICBASE_API void ShowBubbleTip(const wchar_t* text, HWND window, int direction, int x, int y);
ZQ_LOGICBASE_API void HideBubbelTip(HWND window, int direction);
ZQ_LOGICBASE_API void DelBubbleTip(HWND window);
ZQ_LOGICBASE_API void SetSkinObserver_Logic(ObserverImpl<int, SkinChangedParam>* observer);

// The login module's window: logic message 50 to module 2, whose out value (preset 0) is the
// window. Null without a manager or a login module.
ZQ_LOGICBASE_API HWND GetLoginModeHwnd(ILogicModeMgr* manager);

// The message part of a chat text: everything before the VIP marker "#@$%#$@". A null or empty
// text, or one without the marker, gives an empty text.
ZQ_LOGICBASE_API std::wstring GetMessageDataFromString(const wchar_t* text);

}  // namespace XCommonLogicFunc
