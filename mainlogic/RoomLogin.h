// The game-room login: the messages the room connect posts to the main window for the room
// module, the login and previous-room bodies, and the texts of the login answers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Posted to the main window (wParam 0); the room module, outside this system, acts on them.
constexpr UINT WM_HALL_ENTER_ROOM_BEGIN = 0x7F8;   // lParam: the SGameRoomItem*, or null
constexpr UINT WM_HALL_ROOM_CONNECTING = 0x7FA;
constexpr UINT WM_HALL_ROOM_LOGIN_TIMEOUT = 0x7FB;
constexpr UINT WM_HALL_ENTER_ROOM = 0x84C;         // lParam: the SGameRoomItem*
constexpr UINT WM_HALL_ROOM_ERROR_OK = 0x7EA;

// Handle codes of a refused room login (main 100 sub 3) that are acted on.
constexpr uint32_t ERR_GR_IN_OTHER_ROOM = 8;
constexpr uint32_t ERR_GR_ACCOUNTS_IN_USE = 9;
constexpr uint32_t ERR_GR_NO_ENOUGH_MONEY = 14;
constexpr uint32_t ERR_GR_LAWLESS = 19;
constexpr uint32_t ERR_GR_WEALTH_LIMIT = 20;
constexpr uint32_t ERR_GR_LEVEL_LIMIT = 21;

constexpr int RECON_GAME_SRV_MAX_SECOND = 20;

#pragma pack(push, 1)
// Main 100 sub 5 to the room server.
struct SGameRoomLogin {
    int32_t nGameNameID;
    int32_t dwUserID;
    int32_t nFour;    // always 4
    int32_t nZero;    // always 0
    char szLoginText[50];
};
// Main 101 sub 4 to the "z" server: where was the user before?
struct SPrevRoomRequest {
    int32_t nOne;
    int32_t nOneToo;
    int32_t nRoomID;
    int32_t nZero;
};
#pragma pack(pop)
static_assert(sizeof(SGameRoomLogin) == 66, "room login body");
static_assert(offsetof(SGameRoomLogin, dwUserID) == 4 && offsetof(SGameRoomLogin, nFour) == 8 &&
                  offsetof(SGameRoomLogin, szLoginText) == 16,
              "room login body");
static_assert(sizeof(SPrevRoomRequest) == 16, "previous-room request body");

// The texts of codes 0 to 19; null beyond.
const wchar_t* RoomLoginErrorText(uint32_t code);

// The text of a code from 22 up (100, 101, 102 and 801 and above from the INI file's
// "LogicMsg" section, key "ERR_W_LOGIN_TIP_<code>", with built-in defaults); at most 511
// characters.
std::wstring GetLoginErrorText(uint32_t code);

// `format` with its %d (or %u) replaced by `value` and "%%" by "%": the format may come from an
// INI file, so no other conversion is ever run.
std::wstring FormatWithNumber(const std::wstring& format, long long value);
