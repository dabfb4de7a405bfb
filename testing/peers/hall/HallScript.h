// The stand-in hall's script: steps such as "init@1 show:40,30@3 web:<title>|<url>@5 quit@20",
// from its command line or one or more per line of its standard input. Windows-free.
//
//   init[:key=value,...]     init data; keys user, vip, nick (UTF-8), ip, port, area, agency
//                            change the fields for this and every later init
//   show:X,Y   hide   quit   show command 1 at (X, Y), 0, 2
//   cmd:N[,X,Y]              show data with any command byte
//   web:TITLE|URL            web request, command 1; webcmd:N:TITLE|URL any command byte
//                            (TITLE and URL are UTF-8; %XX stands for a byte, so %20 for a blank)
//   raw:MAIN,SUB,LEN[,SIZE]  a head and LEN zero bytes; SIZE replaces the head's size
//   hex:BYTES                bytes as given (hex digits), written as they are
//   keepalive:echo|silent|N  answer each heartbeat, say nothing, or a message every N seconds
//   close                    close the link
//   shot:NAME                the program saves the screen as NAME.png in its screens folder
//   click:X,Y                the program clicks the left button at the screen point (X, Y)
//   dblclick:X,Y             a double-click there
//   drag:X,Y,X2,Y2           the left button pressed at (X, Y), moved to (X2, Y2) and released
//   move:NAME,X,Y            a shown top-level window of the host (class or title NAME, UTF-8,
//                            %XX a byte) is moved to the screen point (X, Y), its size kept
//   type:TEXT                the program types TEXT (UTF-8, %XX a byte) into the focused window
// "@T" (seconds, fractions allowed) runs a step T seconds after the link opened; without it the
// step runs when it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mainlogic/parentlink/ParentLink.h"

enum class KeepAliveMode { kEcho, kSilent, kEvery };

struct HallStep {
    enum Kind { kInit, kShow, kWeb, kRaw, kBytes, kKeepAlive, kClose, kShot, kClick, kType, kDoubleClick, kDrag, kMove } kind = kInit;
    int64_t atMs = -1;  // after the link opened; -1: at once
    // kInit: the fields this step changes (applied before it is sent).
    std::vector<std::pair<std::string, std::string>> initChanges;
    uint8_t command = 0;  // kShow, kWeb
    int32_t x = 0, y = 0;           // kShow, kClick, kDoubleClick, kDrag, kMove
    int32_t x2 = 0, y2 = 0;         // kDrag: where the button is released
    // kWeb; title is the file name of kShot, the text of kType and the window name of kMove
    std::string title, url;
    uint32_t mainId = 0, subId = 0, bodyLength = 0, messageSize = 0;  // kRaw
    bool sizeGiven = false;
    std::vector<uint8_t> bytes;  // kBytes
    KeepAliveMode keepAlive = KeepAliveMode::kEcho;
    int periodMs = 0;
};

// One step; false with a reason in `error` when it cannot be read.
bool ParseHallStep(const std::string& text, HallStep* step, std::string* error);
// Steps separated by blanks; false at the first that cannot be read.
bool ParseHallScript(const std::string& text, std::vector<HallStep>* steps, std::string* error);

// Applies one init change to the fields; false for an unknown key or a bad number.
bool ApplyInitChange(HallInitFields* fields, const std::string& key, const std::string& value);

// The bytes a message step sends (empty for keepalive and close).
std::vector<uint8_t> HallStepMessage(const HallStep& step, const HallInitFields& fields);

// One received message as the hall logs it: milliseconds, main id, sub id, size, body in hex.
std::string HallLogLine(uint64_t ms, const std::vector<uint8_t>& message);
