// Texts of the main module's message boxes and tips: "config\HallMsgConfig.ini" of the program
// folder, with a built-in Chinese default for every key.
#pragma once

#include <string>

// Section "LogicMsg" (the connection messages) or "GameRoomMsg" (the room connection's).
std::wstring HallMsgText(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText);
