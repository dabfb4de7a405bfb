// Records that cross the logic-mode interfaces inside one process: the logic message head, a
// module's description, the module ids, the logic message ids and the room record.
#pragma once
#include <windows.h>

#include <cstddef>

#include "logicbase/interfaces/NetMessageHead.h"

// A logic message is this head plus data, a data length and an optional out pointer; all lent
// for the synchronous call.
struct LogicMsgHead {
    int nLogicMsgID;
};
static_assert(sizeof(LogicMsgHead) == 4, "LogicMsgHead is one int");

// A module's description as the manager keeps it and passes to Initial.
struct LogicInfo {
    unsigned char bTopLevel;    // the module needs no parent module
    int nParentID;              // module whose paint manager and container it docks into
    unsigned char bRecvIpc;     // the module receives inter-process events
    int nLogicID;               // the module's id
    wchar_t szContainer[64];    // container control in the parent's skin; empty when not docked
};
static_assert(sizeof(wchar_t) == 2, "wide texts are UTF-16");
static_assert(sizeof(LogicInfo) == 144, "LogicInfo layout");
static_assert(offsetof(LogicInfo, nParentID) == 4, "LogicInfo layout");
static_assert(offsetof(LogicInfo, bRecvIpc) == 8, "LogicInfo layout");
static_assert(offsetof(LogicInfo, nLogicID) == 12, "LogicInfo layout");
static_assert(offsetof(LogicInfo, szContainer) == 16, "LogicInfo layout");

// Module ids fixed by the built-in module table.
constexpr int LOGIC_ID_MAIN = 1;
constexpr int LOGIC_ID_LOGIN = 2;
constexpr int LOGIC_ID_HALL = 3;
constexpr int LOGIC_ID_ROOM = 4;
constexpr int LOGIC_ID_PROP_SHOP = 5;
constexpr int LOGIC_ID_PROP_PACKET = 6;
constexpr int LOGIC_ID_VIP = 7;
constexpr int LOGIC_ID_MATCH = 8;
constexpr int LOGIC_ID_ACTIVITY = 11;
constexpr int LOGIC_ID_FAMILY = 12;

// Main id that registers a socket-message handler for every main id.
constexpr int NET_MSG_ALL_MAIN_IDS = -1;

// Logic message ids. The receiver reads the id, so one number may mean different things for
// different receivers (the main module's relays to modules 4 and 6 use 2 to 8 and 13).
constexpr int LMS_CLEAR_PROP_PACKET = 9;             // -> 6
constexpr int LMS_CLEAR_PROP_SHOP = 10;              // -> 5
constexpr int LMS_SEND_PROPS_TO_GAME = 12;           // -> 6, int
constexpr int LMS_GET_MATCH_ROOM_TYPE = 18;          // -> 8, out int
constexpr int LMS_HALL_CHANGE_USER = 19;             // -> every module
constexpr int LMS_GET_GAME_NAME = 24;                // -> 3, int; out wide game name
constexpr int LMS_IS_GAME_IPC_CONNECT = 25;          // -> 4, out bool
constexpr int LMS_NEED_GAME_SOCKET_CLOSE = 32;       // -> 1
constexpr int LMS_SET_GAME_IPC_CLOSE = 35;           // -> 4
constexpr int LMS_CHANGE_HALL_PART = 40;             // -> 3, int part
constexpr int LMS_GET_GAME_IPC_ID = 49;              // -> 4, out int
constexpr int LMS_GET_LOGIN_HWND = 50;               // -> 2, out HWND
constexpr int LMS_MAIN_WINDOW_STATE = 52;            // main -> 3, LogicMainWindowState
constexpr int LMS_FAMILY_HIDE_DETAIL = 53;           // main or hall -> 12
constexpr int LMS_FAMILY_NEW_CHAT_MSG = 57;          // 12 -> 1 and 3
constexpr int LMS_FAMILY_HAS_GROUP = 64;             // 12 -> 1 (3 in popup mode), int
constexpr int LMS_FAMILY_SHOW_WINDOW = 66;           // outside -> 12
constexpr int LMS_FAMILY_CHAT_OPENED = 67;           // 12 -> 3
constexpr int LMS_FAMILY_MEMBER_JOINED = 68;         // 12 -> 3, int 1
constexpr int LMS_FAMILY_LEFT = 69;                  // 12 -> 3, int 1
constexpr int LMS_FAMILY_AREA_INFO = 70;             // main -> 12, LogicFamilyAreaInfo
constexpr int LMS_NOTIFY_FAMILY_SET_SELF_CHAT = 71;  // main -> 12, one byte

// Data of LMS_MAIN_WINDOW_STATE: the main window's message.
struct LogicMainWindowState {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
static_assert(sizeof(LogicMainWindowState) == 12, "LMS_MAIN_WINDOW_STATE carries 12 bytes");

// Data of LMS_FAMILY_AREA_INFO.
struct LogicFamilyAreaInfo {
    int AreaID;
    int AgencyID;
};
static_assert(sizeof(LogicFamilyAreaInfo) == 8, "LMS_FAMILY_AREA_INFO carries 8 bytes");

// The room record of logic messages 5 to 8 to the room module: zeroed, then filled.
struct LogicRoomRecord {
    wchar_t szFirst[66];         // offset 0, terminator included
    int nValue;                  // offset 132
    int nKind;                   // offset 136
    unsigned char reserved1[12];
    wchar_t szSecond[504];       // offset 152, terminator included
    unsigned char bFlag;         // offset 1160
    unsigned char reserved2[7];
};
static_assert(sizeof(LogicRoomRecord) == 1168, "the room record is 1168 bytes");
static_assert(offsetof(LogicRoomRecord, nValue) == 132, "LogicRoomRecord layout");
static_assert(offsetof(LogicRoomRecord, nKind) == 136, "LogicRoomRecord layout");
static_assert(offsetof(LogicRoomRecord, szSecond) == 152, "LogicRoomRecord layout");
static_assert(offsetof(LogicRoomRecord, bFlag) == 1160, "LogicRoomRecord layout");
