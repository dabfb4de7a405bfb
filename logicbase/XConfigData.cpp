/*
 * Holds the client's process-wide state in one shared object: server settings, the signed-in user,
 * the clock offset, the chosen rooms, the grade table, the area filter and the notification
 * listeners. Setters and loaders fill it, and many getters hand out pointers into it, so callers
 * work on the live data and not on copies. Money names and filter rules are read from files beside
 * the executable. The filter answers need both the loaded rules and the area name, which may
 * arrive in either order. Skin and transparency calls are passed to the main module and do nothing
 * until SetMainLogicMode has supplied it.
 */
#include "XConfigData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <tinyxml.h>

#include "logicbase/SkinObserver.h"
#include "logicbase/interfaces/IMainLogicMode.h"

namespace {

// Folder of the process's own executable (the host program), without a trailing backslash.
std::string ExeFolder() {
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut, so its folder could not be relied on; an
    // empty string is returned instead.
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string folder(path, n);
    size_t cut = folder.find_last_of('\\');
    // C:\Hall\app.exe gives C:\Hall. Callers therefore begin what they append with a backslash.
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

// ANSI text to UTF-16, cut at maxChars characters.
std::wstring Widen(const char* text, size_t maxChars) {
    if (!text || !*text) return std::wstring();
    // Length -1 makes the count include the terminator: "abc" gives 4, the buffer gets 4 units,
    // and the resize below drops it to 3. A count of 1 is thus an empty text.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    // The limit counts UTF-16 units, so a character made of two units counts twice.
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

// The last byte is overwritten whatever it holds, so a completely filled 16-byte field keeps 15
// characters.
template <size_t N> void Terminate(char (&field)[N]) { field[N - 1] = '\0'; }

// TinyXML parses nested elements by recursion, so a file nested deep enough overflows the stack.
// The filter schema is three levels deep; anything beyond this bound is refused unparsed.
constexpr int kMaxFilterNesting = 64;

// True when no element of the text is nested deeper than limit. Comments, CDATA sections,
// declarations and quoted attribute values are skipped as the parser skips them.
bool NestingWithin(const std::string& text, int limit) {
    // Number of elements open at the current position; the scan jumps from one '<' to the next and
    // never builds a tree.
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        const char* skipTo = nullptr;
        if (text.compare(i, 4, "<!--") == 0) skipTo = "-->";
        else if (text.compare(i, 9, "<![CDATA[") == 0) skipTo = "]]>";
        else if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!')) skipTo = ">";
        if (skipTo) {
            i = text.find(skipTo, i + 1);
            // A section without an end swallows the rest of the text, so no further element can
            // add to the depth.
            if (i == std::string::npos) return true;
            i += std::strlen(skipTo);
            continue;
        }
        const bool closing = i + 1 < text.size() && text[i + 1] == '/';
        size_t end = i + 1;
        char quote = 0;
        // Finds the '>' that really closes the tag. In <Item AreaName="a>b"> the first '>' lies
        // between quotes and is passed over; otherwise the scan would resume in the middle of the
        // tag.
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= text.size()) return true;  // an unfinished tag: the parser refuses it anyway
        // Only an opening tag that is not self-closed adds a level:
        // <config><Item><FilterGame/></Item></config> reaches depth 2. With a limit of 64 the 65th
        // open element ends the scan. A stray closing tag at depth 0 is ignored, since a negative
        // count would hide later nesting.
        if (closing) {
            if (depth > 0) --depth;
        } else if (text[end - 1] != '/' && ++depth > limit) {
            return false;
        }
        i = end + 1;
    }
    return true;
}

// Appends the raw bytes to out. After a read error out may hold part of the file, so it is
// meaningful only when the result is true.
bool ReadWholeFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart, and
    // must be asked before the file is closed.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

XConfigData* XConfigData::Inst() {
    // Made once, thread-safely (the file-send workers read the user too), never destroyed.
    static XConfigData* instance = new XConfigData();
    return instance;
}

XConfigData::XConfigData()
    : m_pMainMode(nullptr),
      m_nSrvTimeOffset(0),
      m_nGameLoaderState(0),
      m_pSelect(nullptr),
      m_pCurRoom(nullptr),
      m_pNetCutRoom(nullptr) {
    std::memset(&m_serverMsg, 0, sizeof(m_serverMsg));
    // Until SetCenterSrvMsg replaces the record, GetencryptionType answers 2.
    m_serverMsg.nEncryptionType = 2;
    // The cast limits the clearing to the base part; the text arrays of the derived part are
    // cleared by name below, so its other members are not overwritten as raw bytes.
    std::memset(static_cast<SUserBaseInfo*>(&m_userInfo), 0, sizeof(SUserBaseInfo));
    std::memset(m_userInfo.szGameLoginText, 0, sizeof(m_userInfo.szGameLoginText));
    std::memset(m_userInfo.szPassWordTip, 0, sizeof(m_userInfo.szPassWordTip));
    std::memset(m_userInfo.szText1351, 0, sizeof(m_userInfo.szText1351));
    std::memset(m_userInfo.szWebLoginToken, 0, sizeof(m_userInfo.szWebLoginToken));
    // These starting values must come after the memset, which would turn them back into 0.
    m_userInfo.nInfo864 = 255;
    m_userInfo.nInfo868 = 255;
    m_userInfo.nMatchID = -1;
    m_userInfo.nInfo1216 = -1;
}

// The pointer is borrowed and never deleted here. Passing null switches off Broadcast and
// SetTransparent.
void XConfigData::SetMainLogicMode(IMainLogicMode* mainMode) { m_pMainMode = mainMode; }

const MoneyType* XConfigData::GetMoneyType() { return &m_moneyType; }

void XConfigData::LoadMoneyType() {
    const std::string file = ExeFolder() + "\\config\\HallSetting.ini";
    char value[260];
    // Each call reuses the one buffer, so a returned pointer holds its text only until the next
    // read. The assignments below copy it straight away.
    auto read = [&](const char* key) {
        value[0] = '\0';
        // The empty default makes a missing file or key give an empty name; a value longer than
        // 259 bytes is cut.
        GetPrivateProfileStringA("hallsetting", key, "", value, sizeof(value), file.c_str());
        return value;
    };
    m_moneyType.strMoney = Widen(read("Money"), 255);
    m_moneyType.strVirtualMoney = Widen(read("VirtualMoney"), 255);
    m_moneyType.strContestMoney = Widen(read("ContestMoney"), 255);
    m_moneyType.strExchangeBill = Widen(read("ExchangeBill"), 255);
    m_moneyType.strLevelName = Widen(read("LevelName"), 255);
    // This one stays in the ANSI code page, while the names above are widened to UTF-16.
    m_moneyType.strProductName = read("ProductName");
}

void XConfigData::SetCenterSrvMsg(CCenterHead::Message* msg) {
    // A null message keeps the record already held.
    if (!msg) return;
    // The whole record is copied, so the caller keeps ownership of msg, and the starting
    // encryption type is replaced as well.
    m_serverMsg = *msg;
    // The record comes off the wire: a text field may fill its array without a terminator.
    Terminate(m_serverMsg.szReserve4);
    Terminate(m_serverMsg.szZServerIP);
    Terminate(m_serverMsg.szReserve48);
    Terminate(m_serverMsg.szReserve72);
    Terminate(m_serverMsg.szHomePage);
    Terminate(m_serverMsg.szReserve172);
    Terminate(m_serverMsg.szReserve222);
    Terminate(m_serverMsg.szReserve272);
    Terminate(m_serverMsg.szReserve322);
    Terminate(m_serverMsg.szReserve372);
    Terminate(m_serverMsg.szReserve592);
    Terminate(m_serverMsg.szReserve642);
    Terminate(m_serverMsg.szReserve674);
    Terminate(m_serverMsg.szKWTBHomePage);
    Terminate(m_serverMsg.szFamilyServerIP);
    Terminate(m_serverMsg.szTanChuAddr);
    Terminate(m_serverMsg.szGameResVersion);

    wchar_t line[160];
    // The caller's record is left untouched and may lack a terminator, so its field is copied into
    // an array one byte longer before it is printed. The two texts in the line differ only when
    // the field was completely full.
    char argPopup[sizeof(msg->szTanChuAddr) + 1] = {0};
    std::memcpy(argPopup, msg->szTanChuAddr, sizeof(msg->szTanChuAddr));
    _snwprintf(line, sizeof(line) / sizeof(line[0]) - 1, L"openurl %S  %S", argPopup,
               m_serverMsg.szTanChuAddr);
    // _snwprintf adds no terminator when the output fills the space it was given, so the last
    // unit, kept out of that space, is set by hand.
    line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';
    OutputDebugStringW(line);
}

CCenterHead::Message* XConfigData::GetServerMsg() { return &m_serverMsg; }
// These getters return pointers into the stored record, so the text behind them changes with the
// next SetCenterSrvMsg.
char* XConfigData::GetHomePage() { return m_serverMsg.szHomePage; }
char* XConfigData::GetKWTBHomePage() { return m_serverMsg.szKWTBHomePage; }
char* XConfigData::GetTanChuAddr() { return m_serverMsg.szTanChuAddr; }
char* XConfigData::GetGameResVersion() { return m_serverMsg.szGameResVersion; }
int XConfigData::GetencryptionType() { return m_serverMsg.nEncryptionType; }

SUserDetailInfo* XConfigData::GetUserDetailInfo() { return &m_userInfo; }

void XConfigData::SetSrvTime(int64_t serverTime) {
    const uint32_t local = static_cast<uint32_t>(_time64(nullptr));
    // The offset is local minus server time: local 1000 and server 940 store 60. With the server
    // ahead at 1060 the unsigned difference wraps, and the cast turns it into -60.
    m_nSrvTimeOffset = static_cast<int32_t>(local - static_cast<uint32_t>(serverTime));
}

int64_t XConfigData::GetSrvTime() {
    // With the offset of 60, a local clock of 1010 gives 950. Before the first SetSrvTime the
    // offset is 0 and local time is returned. Changing the local clock afterwards shifts this
    // result too.
    return static_cast<int64_t>(_time64(nullptr)) - static_cast<int64_t>(m_nSrvTimeOffset);
}

void XConfigData::SetGameLoaderState(int state) { m_nGameLoaderState = state; }
int XConfigData::GetGameLoaderState() { return m_nGameLoaderState; }

// The room and selection pointers are borrowed from the game tree and never checked for life, so
// they must be replaced or cleared before their items are freed.
void XConfigData::SetSelect(SGameTreeItem* item) { m_pSelect = item; }
SGameTreeItem* XConfigData::GetSelect() { return m_pSelect; }
void XConfigData::SetCurRoom(SGameTreeItem* item) { m_pCurRoom = item; }
SGameTreeItem* XConfigData::GetCurRoom() { return m_pCurRoom; }
// Compares addresses, not contents. A null item is never the current room, even when no room is
// set.
bool XConfigData::IsCurRoom(SGameTreeItem* item) {
    return item && m_pCurRoom && item == m_pCurRoom;
}
bool XConfigData::IsEmptyRoom() { return m_pCurRoom == nullptr; }
void XConfigData::SetNetCutRoom(SGameTreeItem* item) { m_pNetCutRoom = item; }
SGameTreeItem* XConfigData::GetNetCutRoom() { return m_pNetCutRoom; }
// Drops all three borrowed pointers together, so none is left pointing into an old game list.
void XConfigData::InitGameListItem() {
    m_pSelect = nullptr;
    m_pCurRoom = nullptr;
    m_pNetCutRoom = nullptr;
}

void XConfigData::ClearGradeRelateList() { m_vecGrade.clear(); }

// Merges by nGradeKey: an entry with a known key replaces the old one and a new key is added, so
// keys stay unique and the last duplicate wins. Keys 1 and 3 held, with 2 and a new 3 arriving,
// end as 1, 2, 3.
void XConfigData::AddGradeRelateList(const std::vector<MSG_LEVEL_RELATE_GRADE_ITEM>& items) {
    for (const auto& item : items) {
        auto it = std::find_if(m_vecGrade.begin(), m_vecGrade.end(),
                               [&](const MSG_LEVEL_RELATE_GRADE_ITEM& g) {
                                   return g.nGradeKey == item.nGradeKey;
                               });
        if (it != m_vecGrade.end()) *it = item; else m_vecGrade.push_back(item);
    }
    // The order by key is what GetNextGradeInfoByLevel depends on, as it takes the neighbour in
    // the list for the next grade.
    std::stable_sort(m_vecGrade.begin(), m_vecGrade.end(),
                     [](const MSG_LEVEL_RELATE_GRADE_ITEM& a, const MSG_LEVEL_RELATE_GRADE_ITEM& b) {
                         return a.nGradeKey < b.nGradeKey;
                     });
}

std::vector<MSG_LEVEL_RELATE_GRADE_ITEM>* XConfigData::GetGradeRelateList() { return &m_vecGrade; }

bool XConfigData::GetGradeInfoByLevel(int level, MSG_LEVEL_RELATE_GRADE_ITEM& out) {
    for (const auto& g : m_vecGrade) {
        // Both bounds are inclusive. If ranges overlap, the lowest key wins; if none fits, out is
        // left unchanged.
        if (g.nMinLevel <= level && g.nMaxLevel >= level) {
            out = g;
            return true;
        }
    }
    return false;
}

bool XConfigData::GetNextGradeInfoByLevel(int level, MSG_LEVEL_RELATE_GRADE_ITEM& out) {
    for (size_t i = 0; i < m_vecGrade.size(); ++i) {
        const auto& g = m_vecGrade[i];
        if (g.nMinLevel <= level && g.nMaxLevel >= level) {
            // The top grade has no successor, and callers get the same false as for a level
            // outside every range. With grades 1-10 and 11-20, level 10 yields the second grade
            // and level 15 yields false.
            if (i + 1 >= m_vecGrade.size()) return false;
            out = m_vecGrade[i + 1];
            return true;
        }
    }
    return false;
}

// Adds the file's items to those already held. A missing, unreadable or malformed file adds
// nothing, and no error is reported.
void XConfigData::LoadFilterFunctionFile() {
    const std::string file = ExeFolder() + "\\FilterFunction.xml";
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;

    std::string text;
    // The depth check has to come before LoadFile, because the parser's recursion starts there.
    if (!ReadWholeFile(file, text) || !NestingWithin(text, kMaxFilterNesting)) return;
    TiXmlDocument doc;
    if (!doc.LoadFile(file.c_str())) return;
    TiXmlElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Value(), "config") != 0) return;
    if (!root->FirstChildElement("Item")) return;

    for (TiXmlElement* item = root->FirstChildElement("Item"); item;
         item = item->NextSiblingElement("Item")) {
        const char* area = item->Attribute("AreaName");
        if (!area) return;  // an item without an area ends the list here
        FilterItem filter;
        filter.strAreaName = Widen(area, 259);
        // An item with GameID 12 in a FilterGame child and Type 3 in a FilterKind child ends with
        // the lists {12} and {3}. Other child names and children without the attribute are
        // skipped; atoi reads a text that is not a number as 0.
        for (TiXmlElement* child = item->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (std::strcmp(child->Value(), "FilterGame") == 0) {
                if (const char* id = child->Attribute("GameID")) filter.vecGameID.push_back(atoi(id));
            } else if (std::strcmp(child->Value(), "FilterKind") == 0) {
                if (const char* type = child->Attribute("Type")) filter.vecFunType.push_back(atoi(type));
            }
        }
        m_vecFilter.push_back(std::move(filter));
    }
}

void XConfigData::SetMyAreaAddrName(std::wstring name) { m_strAreaName = std::move(name); }
bool XConfigData::IsHasGetMyAddrName() { return !m_strAreaName.empty(); }
// The filter queries answer false while data is still missing, so this is the way to tell "not
// filtered" from "not known yet".
bool XConfigData::IsFilterDataReady() { return !m_strAreaName.empty() && !m_vecFilter.empty(); }

bool XConfigData::IsFilterGameID(int gameId) {
    if (m_strAreaName.empty()) return false;
    for (const auto& f : m_vecFilter) {
        // The rule's area needs only to occur somewhere within the user's area name, so a rule for
        // a region also covers a longer name containing it. Several rules can apply, and one
        // listing the game is enough.
        if (m_strAreaName.find(f.strAreaName) == std::wstring::npos) continue;
        if (std::find(f.vecGameID.begin(), f.vecGameID.end(), gameId) != f.vecGameID.end()) return true;
    }
    return false;
}

// Works like IsFilterGameID, but searches the numbers read from the FilterKind children, hence the
// cast of the enum.
bool XConfigData::IsFilterFunType(enFilterFunType type) {
    if (m_strAreaName.empty()) return false;
    for (const auto& f : m_vecFilter) {
        if (m_strAreaName.find(f.strAreaName) == std::wstring::npos) continue;
        if (std::find(f.vecFunType.begin(), f.vecFunType.end(), static_cast<int32_t>(type)) !=
            f.vecFunType.end())
            return true;
    }
    return false;
}

void XConfigData::AddMsgNotify(enMsgNotifyType type, IBroadCallBackMsgNotify* listener) {
    // The list for a type is created on first use. The same listener added twice is called twice,
    // and the borrowed pointer must stay valid while it is in the list.
    m_mapNotify[static_cast<int>(type)].push_back(listener);
}

void XConfigData::BroadCastNotifyMsg(enMsgNotifyType type, unsigned int wParam, long lParam) {
    // find is used rather than the index operator, so a broadcast nobody listens to leaves no
    // empty list behind.
    auto it = m_mapNotify.find(static_cast<int>(type));
    if (it == m_mapNotify.end()) return;
    // A listener may register further listeners while it is called: walk a copy.
    const std::vector<IBroadCallBackMsgNotify*> listeners = it->second;
    // Listeners run one after another on the calling thread, in order of registration. One added
    // during the walk first hears the next broadcast of its type.
    for (IBroadCallBackMsgNotify* listener : listeners) {
        if (listener) listener->OnBroadCallBackMsg(type, wParam, lParam);
    }
}

void XConfigData::Broadcast(HWND window, bool shown) {
    // Without a main module or its observer the change is dropped, not kept for later.
    if (!m_pMainMode) return;
    ObserverImpl<int, SkinChangedParam>* observer = m_pMainMode->GetSkinObserver();
    if (!observer) return;
    SkinChangedParam param = {};
    param.nType = 0;
    param.hWnd = window;
    param.bShow = shown;
    observer->Broadcast(param);
}

void XConfigData::SetTransparent(bool transparent) {
    // The setting is not stored here, so a call made before the main module is set has no later
    // effect.
    if (m_pMainMode) m_pMainMode->SetTransparent(transparent);
}
