// Room types, game and room texts, the game tree searches and the chat text helpers.
#include "logicbase/XCommonLogicFunc.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "logicbase/AnsiText.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/IMainLogicMode.h"

namespace {

// Puts the sender's VIP level behind a chat text; the text before it is the message. It holds
// '%', so it is only ever copied, never used as a format.
const wchar_t kVipMarker[] = L"#@$%#$@";
// The narrow twin of kVipMarker for the ANSI append functions. Both must hold the same seven
// characters, because kVipMarkerChars is measured here and also used to step over the marker in
// wide text.
const char kVipMarkerA[] = "#@$%#$@";
constexpr std::size_t kVipMarkerChars = sizeof(kVipMarkerA) - 1;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// An ANSI text field up to its terminator or its end, from the ANSI code page.
std::wstring AnsiField(const char* field, std::size_t size) {
    // A field filled to its last byte has no terminator, so the search is bounded by size and the
    // whole field is then the text.
    const void* end = std::memchr(field, '\0', size);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
    if (length == 0) return std::wstring();
    // The first call only measures. As an explicit length is passed, n counts no terminator and
    // the string gets exactly the converted characters.
    const int n = MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(length), &out[0], n);
    return out;
}

wchar_t* WriteText(const std::wstring& text, wchar_t* out) {
    zq::CopyWide(text, out, XCommonLogicFunc::kTextChars);
    return out;
}

// Null for a null room, for a room without a parent and for a parent of another node type.
SGameNameItem* GameNameParent(SGameRoomItem* room) {
    return room ? dynamic_cast<SGameNameItem*>(room->parent) : nullptr;
}

SGameTreeItem* FindGameNameNode(IMainLogicMode* mainMode, int nameId) {
    if (!mainMode || nameId < 0) return nullptr;
    SGameTreeItem* root = mainMode->GetGameTreeRoot();
    return root ? root->Find(kGameTreeKindName, nameId) : nullptr;
}

}  // namespace

// A null node is never before another node and every node is before a null one.
int GameNameSortBySortID(SGameTreeItem* a, SGameTreeItem* b) {
    if (!a || !b) return a && !b;
    return a->sortId > b->sortId;
}

int GameItemSortBySortID(SGameTreeItem* a, SGameTreeItem* b) {
    if (!a || !b) return a && !b;
    return a->sortId < b->sortId;
}

namespace XCommonLogicFunc {

namespace {
// Bits of a room type. One type may carry several of them, so the tests below mask bits and never
// compare the whole value.
constexpr unsigned int kRoomVip = 0x4;
constexpr unsigned int kRoomArena = 0x10;
constexpr unsigned int kRoomNoChat = 0x400;
constexpr unsigned int kRoomMatch = 0x1000;
constexpr unsigned int kRoomArena2 = 0x40000;
constexpr unsigned int kRoomU3D = 0x100000;
constexpr unsigned int kRoomPK = 0x4000000;
constexpr unsigned int kRoomTest = 0x10000000;
}  // namespace

bool IsVIPRoom(unsigned int type) { return (type & kRoomVip) != 0; }
bool IsMatchRoom(unsigned int type) { return (type & kRoomMatch) != 0; }
bool IsPKRoom(unsigned int type) { return (type & kRoomPK) != 0; }
bool IsU3DRoom(unsigned int type) { return (type & kRoomU3D) != 0; }
bool IsTestRoom(unsigned int type) { return (type & kRoomTest) != 0; }

int IsAutoSit(unsigned int type) {
    return (type & (kRoomArena | kRoomMatch | kRoomArena2)) != 0 ? 1 : 0;
}

// Refuses the same three bits that make IsAutoSit give 1, and the no-chat bit as well.
bool IsCanTalkRoom(unsigned int type) {
    return (type & (kRoomArena | kRoomNoChat | kRoomMatch | kRoomArena2)) == 0;
}

// Only arena, match and VIP bits count here: a type of 0x400 is still normal although
// IsCanTalkRoom refuses it.
bool IsNormalRoom(unsigned int type) {
    return (type & (kRoomArena | kRoomMatch | kRoomArena2 | kRoomVip)) == 0;
}

bool IsMatchGame(unsigned int gameId) { return gameId >= 10003302u && gameId <= 10003304u; }
// The upper bound is exclusive, so 40000299 is the last value accepted.
bool IsFishGameRoomType(int value) { return value >= 40000100 && value < 40000300; }
bool GetIsGamePlaying() { return false; }

bool IsShowResultInChatReg() {
    const std::string file = std::string(XClientCommon::GetAppPath()) + "\\config\\HallSetting.ini";
    // A missing key reads as 1 and gives true; a stored value other than 1 gives false.
    return GetPrivateProfileIntA("hallsetting", "IsShowResult", 1, file.c_str()) == 1;
}

bool PropIsClothes(IPCData::Prop::_PROP* prop) {
    if (!prop) return false;
    // Only the low 16 bits of the sub kind are compared, so 0x10003 counts as 3.
    const uint16_t sub = static_cast<uint16_t>(prop->nSubKind & 0xFFFF);
    return prop->nKind == 3 && (sub == 3 || sub == 4095);
}

bool PropIsBkImg(IPCData::Prop::_PROP* prop) {
    return prop && prop->nKind == 4 && static_cast<uint16_t>(prop->nSubKind & 0xFFFF) == 4;
}

// ------------------------------------------------------------------ texts
wchar_t* GetGameName(wchar_t* out, SGameNameItem* item) {
    if (!out || !item) return nullptr;
    return WriteText(AnsiField(item->record.szGameName, sizeof item->record.szGameName), out);
}

wchar_t* GetGameName(wchar_t* out, SGameRoomItem* item) {
    if (!out || !item) return nullptr;
    SGameNameItem* game = GameNameParent(item);
    // Without a game-name parent the result is null and out is left unwritten.
    return game ? GetGameName(out, game) : nullptr;
}

wchar_t* GetGameRoomName(wchar_t* out, SGameRoomItem* item) {
    if (!out || !item) return nullptr;
    SGameNameItem* game = GameNameParent(item);
    std::wstring text =
        game ? AnsiField(game->record.szGameName, sizeof game->record.szGameName) : std::wstring();
    text += L" > ";
    text += AnsiField(item->record.szRoomName, sizeof item->record.szRoomName);
    return WriteText(text, out);
}

wchar_t* GetRoomNameInfo(const wchar_t* gameName, unsigned int type, int baseScore,
                         wchar_t* out) {
    if (!out || !gameName) return nullptr;
    std::wstring text(gameName);
    if (text.size() > 5) {
        // If the fifth unit is the first half of a surrogate pair, the cut moves to 4 so that the
        // pair is not split. Otherwise a six-character name keeps five and gets the dots.
        const std::size_t cut = IsHighSurrogate(text[4]) ? 4 : 5;
        text.resize(cut);
        text += L"...";
    }
    const wchar_t* kind = L"普通场";
    // The order decides for types with several bits: 0x1004 has both the VIP and the match bit and
    // is shown as VIP. PK, U3D and test bits do not change the label.
    if (type & kRoomVip)
        kind = L"VIP场";
    else if (type & kRoomMatch)
        kind = L"比赛场";
    else if (type & (kRoomArena2 | kRoomArena))
        kind = L"竞技场";
    text += L"> ";
    text += kind;
    text += L"> 底分";
    text += std::to_wstring(baseScore);
    return WriteText(text, out);
}

wchar_t* GetChangeSkinBgImg(int n, wchar_t* out) {
    if (!out) return nullptr;
    return WriteText(L"hall\\Shading\\bg" + std::to_wstring(n) + L".jpg", out);
}

wchar_t* GetChangeSkinBgPix(int n, wchar_t* out) {
    if (!out) return nullptr;
    // The path of GetChangeSkinBgImg wrapped as an image attribute: 3 gives
    // file='hall\Shading\bg3.jpg'.
    return WriteText(L"file='hall\\Shading\\bg" + std::to_wstring(n) + L".jpg'", out);
}

// ------------------------------------------------------------------ the game tree
bool IsHaveGame(IMainLogicMode* mainMode, int nameId) {
    return FindGameNameNode(mainMode, nameId) != nullptr;
}

SGameNameItem* GetGameNameItemByNameID(IMainLogicMode* mainMode, int nameId) {
    return dynamic_cast<SGameNameItem*>(FindGameNameNode(mainMode, nameId));
}

int GameRoomCount(IMainLogicMode* mainMode, int nameId) {
    SGameTreeItem* node = FindGameNameNode(mainMode, nameId);
    // Counts every direct child, whatever its node type.
    return node ? static_cast<int>(node->children.size()) : 0;
}

SGameRoomItem* GetGameRoomItemByNameID(IMainLogicMode* mainMode, int nameId) {
    SGameTreeItem* node = FindGameNameNode(mainMode, nameId);
    if (!node || node->children.empty()) return nullptr;
    // Only the first child is looked at; if it is not a room, the result is null even when rooms
    // follow.
    return dynamic_cast<SGameRoomItem*>(node->children.front());
}

// ------------------------------------------------------------------ chat texts
namespace {
// The own VIP level's flag, empty for levels outside 1 to 10.
std::string OwnVipFlag() {
    const int level = XConfigData::Inst()->GetUserDetailInfo()->nVipLevel;
    if (level < 1 || level > 10) return std::string();
    // The 0 is a fixed part of the text, not padding: level 3 gives "#L_03" and level 10 gives
    // "#L_010" behind the marker.
    return std::string(kVipMarkerA) + "#L_0" + std::to_string(level);
}
}  // namespace

void AppendVipLevelFlag(char* text) {
    if (!text) return;
    const std::string flag = OwnVipFlag();
    // Needs up to 14 bytes from the text's terminator on: 7 for the marker, 6 for "#L_010" and the
    // new terminator. An empty flag just rewrites the terminator.
    std::memcpy(text + std::strlen(text), flag.c_str(), flag.size() + 1);
}

void AppendVipLevelFlag(char* text, std::size_t capacity) {
    if (!text || capacity == 0) return;
    const void* end = std::memchr(text, '\0', capacity);
    // No terminator within capacity means the text's end is unknown, so nothing is appended.
    if (!end) return;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
    const std::string flag = OwnVipFlag();
    // All or nothing, as a cut flag could be read as another level. A 10-byte text with level 3
    // needs 10 + 12 + 1 = 23 bytes.
    if (flag.empty() || length + flag.size() + 1 > capacity) return;
    std::memcpy(text + length, flag.c_str(), flag.size() + 1);
}

std::wstring GetLevelFlagFromString(const wchar_t* text) {
    if (!text || !*text) return std::wstring();
    const wchar_t* marker = std::wcsstr(text, kVipMarker);
    if (!marker) return std::wstring();
    const std::wstring flag(marker + kVipMarkerChars);
    // Five characters is the shortest complete flag, "#L_0" and one digit.
    if (flag.size() < 5) return std::wstring();
    return flag.substr(0, 99);
}

int GetVipLevelFromTalkMessage(const wchar_t* text) {
    const std::wstring flag = GetLevelFlagFromString(text);
    if (flag.find(L"#L_") == std::wstring::npos) return 0;
    // Skips "#L_" at the front of the flag, so "#L_010" is read from "010" as 10. Text that is not
    // a number reads as 0 and fails the range check below.
    const int level = _wtoi(flag.c_str() + 3);
    return level >= 1 && level <= 10 ? level : 0;
}

std::wstring GetMessageDataFromString(const wchar_t* text) {
    if (!text || !*text) return std::wstring();
    const wchar_t* marker = std::wcsstr(text, kVipMarker);
    if (!marker) return std::wstring();
    // A marker at the very start also gives an empty text, so the result alone does not tell that
    // case from a missing marker.
    return std::wstring(text, marker);
}

// Works on a copy of text: first optionally splits off the head, then collects what lies outside
// the segments. For "Tom<|x|>hi<|y|>" with an empty head, head becomes "Tom", out "hi" and length
// 2. Of n only zero matters, which makes the call do nothing.
void AnaysMsgContent(const wchar_t* text, int n, wchar_t* out, int& length, wchar_t* head) {
    if (!text || !out || n == 0 || length <= 0) return;
    const std::size_t capacity = static_cast<std::size_t>(length);
    std::wstring work(text);
    // The end of a segment is looked for after its start, so a "|>" before the first "<|" is
    // plain text.
    auto segmentEnd = [](const std::wstring& w, std::size_t start) {
        // The two characters of "<|" are skipped so that its bar cannot also serve as the bar of
        // "|>", as in "<|>". A missing start searches from 0, since adding 2 to npos would wrap
        // around.
        return w.find(L"|>", start == std::wstring::npos ? 0 : start + 2);
    };

    // A head that already holds text is kept, and no first segment is split off. The copy is
    // bounded by out's capacity, so head must be at least as large as out.
    if (head && head[0] == L'\0') {
        const std::size_t start = work.find(L"<|");
        if (start != std::wstring::npos && start > 0) {
            const std::size_t end = segmentEnd(work, start);
            if (end != std::wstring::npos) {
                zq::CopyWide(work.substr(0, start), head, capacity);
                work.erase(0, end + 2);
            }
        }
    }

    std::wstring result;
    bool taken = false;
    for (;;) {
        const std::size_t start = work.find(L"<|");
        const std::size_t end = segmentEnd(work, start);
        if (end == std::wstring::npos) {
            // Without any closed segment the whole text is the result. After one was taken, the
            // rest is not added.
            if (!taken) result = work;
            break;
        }
        result.append(work, 0, start);  // npos takes all of it
        taken = true;
        work.erase(0, end + 2);
        // With no "<|" left, the append above already took the whole remainder, "|>" included;
        // another round could add its tail twice.
        if (start == std::wstring::npos) break;
    }

    // The equal case is refused too because the terminator needs a place: a capacity of 10 takes
    // at most 9 characters. On this return out and length stay unchanged, but head may already be
    // filled.
    if (result.size() >= capacity) return;
    std::memcpy(out, result.c_str(), (result.size() + 1) * sizeof(wchar_t));
    length = static_cast<int>(result.size());
}

}  // namespace XCommonLogicFunc
