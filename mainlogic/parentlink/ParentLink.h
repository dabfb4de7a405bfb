// The parent link: the plain (never enciphered) messages between the hall process that started us
// and the main module. Wire records little-endian and packed; a NetMessageHead precedes each body.
// No Windows headers, so the stand-in hall, the fuzz target and the module share one definition.
//
// Bytes from the hall are read only through ParseHallMessage, which checks every length before
// it reads and hands back terminated texts; the hall is any process on the loopback port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logicbase/WebAddress.h"  // WebAddressScheme, IsHttpWebAddress
#include "logicbase/interfaces/NetMessageHead.h"

constexpr uint32_t kParentMainId = 0xFFFF0002;     // heartbeat, init, show, notices
constexpr uint32_t kParentWebMainId = 0xFFFF0003;  // web-page requests

enum ParentSubId : uint32_t {
    kParentSubHeartbeat = 1,   // to the hall, head only, every second
    kParentSubInit = 2,        // from the hall: SFAMILY_IPC_INIT_DATA
    kParentSubShow = 3,        // from the hall: SFAMILY_IPC_SHOW_DATA
    kParentSubChatNotice = 4,  // to the hall, head only: a chat message arrived while hidden
    kParentSubHasFamily = 5,   // to the hall: one byte, 1 when the user has a family
    kParentSubWeb = 6,         // from the hall (main kParentWebMainId): SFAMILY_IPC_WEB_DATA
};

// The timer of the heartbeat on the main window, and its period.
constexpr unsigned kParentHeartbeatTimer = 110;
constexpr unsigned kParentHeartbeatMs = 1000;
// The tick at which a hall that said nothing since the last reset ends the process.
constexpr int kParentMaxMissedHeartbeats = 5;

#pragma pack(push, 1)
struct SFAMILY_IPC_INIT_DATA {
    int32_t dwUserID;
    int32_t nVipLevel;
    char16_t szNickName[61];  // UTF-16; the hall may fill all 61 units without a terminator
    char szFamilySrvIP[20];   // dotted text; may come unterminated
    int32_t nFamilySrvPort;
    int32_t AreaID;
    int32_t AgencyID;
};

struct SFAMILY_IPC_SHOW_DATA {
    uint8_t bCommand;  // ShowCommand
    int32_t x;
    int32_t y;
};

struct SFAMILY_IPC_WEB_DATA {
    uint8_t bCommand;      // 1 shows the page; other values do nothing
    uint8_t reserved[8];   // not read
    char szTitle[512];     // UTF-8, may come unterminated
    char szUrl[512];       // may come unterminated
};
#pragma pack(pop)

static_assert(sizeof(char16_t) == 2, "nickname units are 16 bits");
static_assert(sizeof(SFAMILY_IPC_INIT_DATA) == 162, "init data is 162 bytes on the wire");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, dwUserID) == 0, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, nVipLevel) == 4, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, szNickName) == 8, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, szFamilySrvIP) == 130, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, nFamilySrvPort) == 150, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, AreaID) == 154, "init data layout");
static_assert(offsetof(SFAMILY_IPC_INIT_DATA, AgencyID) == 158, "init data layout");
static_assert(sizeof(SFAMILY_IPC_SHOW_DATA) == 9, "show data is 9 bytes, packed");
static_assert(offsetof(SFAMILY_IPC_SHOW_DATA, x) == 1, "show data layout");
static_assert(offsetof(SFAMILY_IPC_SHOW_DATA, y) == 5, "show data layout");
static_assert(sizeof(SFAMILY_IPC_WEB_DATA) == 1033, "web data is 1033 bytes on the wire");
static_assert(offsetof(SFAMILY_IPC_WEB_DATA, szTitle) == 9, "web data layout");
static_assert(offsetof(SFAMILY_IPC_WEB_DATA, szUrl) == 521, "web data layout");

// Whole message sizes, head included.
constexpr size_t kParentHeartbeatSize = sizeof(NetMessageHead);                       // 24
constexpr size_t kParentInitMessageSize = sizeof(NetMessageHead) + sizeof(SFAMILY_IPC_INIT_DATA);  // 186
constexpr size_t kParentShowMessageSize = sizeof(NetMessageHead) + sizeof(SFAMILY_IPC_SHOW_DATA);  // 33
constexpr size_t kParentWebMessageSize = sizeof(NetMessageHead) + sizeof(SFAMILY_IPC_WEB_DATA);    // 1057
constexpr size_t kParentHasFamilySize = sizeof(NetMessageHead) + 1;                   // 25
static_assert(kParentInitMessageSize == 186 && kParentShowMessageSize == 33 &&
              kParentWebMessageSize == 1057, "parent-link message sizes");

enum ShowCommand : uint8_t { kShowCmdHide = 0, kShowCmdShow = 1, kShowCmdQuit = 2 };

// ---------------------------------------------------------------- the command line
// The port of the hall's listener from the text the host handed on in "CmdLine.txt": a double
// quote, a decimal number and a vertical bar must open it (blanks before the number and a sign are
// read as the C library's %d reads them). Anything else, and any number outside 1..65535, gives 0:
// the link does not start and the process ends.
int ParseParentPort(const char* text, size_t length);

// ---------------------------------------------------------------- messages from the hall
enum class HallMessageKind {
    kOther,    // not one of the three hall messages: goes on to the server dispatch
    kInit,     // init data, fields in `init`
    kShow,     // show, hide or quit, fields in `show`
    kWeb,      // web-page request, fields in `web`
    kBadSize,  // one of the three by its ids, but its body is not of the record's size: dropped
               // (an init of the wrong size is logged by the caller with `messageSize`)
};

struct HallInit {
    int32_t userId = 0;
    int32_t vipLevel = 0;
    char16_t nickName[61] = {};   // always terminated: an unterminated name loses its 61st unit
    char familySrvIp[20] = {};    // always terminated: 19 characters at most
    int32_t familySrvPort = 0;
    int32_t areaId = 0;
    int32_t agencyId = 0;
    bool nickNameCut = false;     // the hall sent 61 units without a terminator
    bool familySrvIpCut = false;  // the hall sent 20 bytes without a terminator
};

struct HallShow {
    uint8_t command = 0;  // ShowCommand; other values do nothing
    int32_t x = 0;
    int32_t y = 0;
};

struct HallWeb {
    uint8_t command = 0;     // 1 shows the page
    std::string title;       // UTF-8 bytes, up to the first NUL within the 512 bytes
    std::string url;         // bytes up to the first NUL within the 512 bytes
    std::string scheme;      // the address's scheme, lower case; empty when it has none
    bool httpAddress = false;  // http or https: the only addresses a page may be opened with
};

struct HallMessage {
    HallMessageKind kind = HallMessageKind::kOther;
    uint32_t mainId = 0;
    uint32_t subId = 0;
    uint32_t messageSize = 0;  // the head's uMessageSize
    HallInit init;
    HallShow show;
    HallWeb web;
};

// Reads one message lent by the socket service: `bytes` holds the head and, behind it, the body;
// `length` is how many bytes may be read (at least the head's uMessageSize for a whole message).
// Fewer than 24 bytes, or a head claiming more than `length` or less than 24, is kOther with the
// ids left 0 when no head could be read: nothing past `length` is ever read.
HallMessage ParseHallMessage(const void* bytes, size_t length);

// ---------------------------------------------------------------- messages to the hall
// Handle code 0 and both reserved words 0, as the hall expects.
std::vector<uint8_t> BuildParentHeartbeat();
std::vector<uint8_t> BuildParentNotice(uint32_t subId);        // head only (sub 4)
std::vector<uint8_t> BuildParentHasFamily(uint8_t hasFamily);  // 25 bytes, sub 5

// ---------------------------------------------------------------- messages from the hall, built
// by the stand-in hall. Texts are copied as given, up to their field's size, and are terminated
// only when shorter than it, so a hall can send every field unterminated.
struct HallInitFields {
    int32_t userId = 0;
    int32_t vipLevel = 0;
    std::u16string nickName;   // up to 61 units
    std::string familySrvIp;   // up to 20 bytes
    int32_t familySrvPort = 0;
    int32_t areaId = 0;
    int32_t agencyId = 0;
};
std::vector<uint8_t> BuildHallInit(const HallInitFields& fields);
std::vector<uint8_t> BuildHallShow(uint8_t command, int32_t x, int32_t y);
std::vector<uint8_t> BuildHallWeb(uint8_t command, const std::string& title, const std::string& url);
// Any head and body: sizes a real hall never sends included. `messageSize` goes into the head
// unchanged; the body follows whatever its length.
std::vector<uint8_t> BuildRawMessage(uint32_t messageSize, uint32_t mainId, uint32_t subId,
                                     const std::vector<uint8_t>& body, uint32_t handleCode = 0);

// UTF-8 to UTF-16 for the hall's option texts; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
