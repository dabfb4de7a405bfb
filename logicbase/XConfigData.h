// The process-wide configuration and login state of the client side: the main module, the
// currency names, the centre server's configuration record, the signed-in user, the server
// time, the rooms of the game tree, the level grades, the area filters and the typed
// notification listeners. Modules reach it through XConfigData::Inst().
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "logicbase/LogicBaseApi.h"

struct IMainLogicMode;
struct SGameTreeItem;

// ------------------------------------------------------------------ records with a fixed layout
#pragma pack(push, 1)

// One level range and the grade it gives; 43 bytes as the server sends it.
struct MSG_LEVEL_RELATE_GRADE_ITEM {
    int32_t nGradeKey;  // identity of the record and sort key
    int32_t nMinLevel;  // lowest level of the range, inclusive
    int32_t nMaxLevel;  // highest level of the range, inclusive
    char szRest[31];    // kept and copied whole
};
static_assert(sizeof(MSG_LEVEL_RELATE_GRADE_ITEM) == 43, "grade record is 43 bytes");

namespace CCenterHead {
// The body of the centre server's configuration reply (main id 102), 880 bytes.
struct Message {
    int32_t nReserve0;
    char szReserve4[20];
    char szZServerIP[20];        // "z" server, dotted IPv4 text
    int32_t nZServerPort;
    char szReserve48[20];
    int32_t nReserve68;
    char szReserve72[50];
    char szHomePage[50];         // GetHomePage
    char szReserve172[50];
    char szReserve222[50];
    char szReserve272[50];
    char szReserve322[50];
    char szReserve372[200];
    int32_t nReserve572;
    int32_t nEncryptionType;     // 2 until a record arrives
    int32_t nReserve580[3];
    char szReserve592[50];
    char szReserve642[32];
    char szReserve674[32];
    char szKWTBHomePage[50];     // brand home page, GetKWTBHomePage
    char szFamilyServerIP[20];   // family server, dotted IPv4 text
    int32_t nFamilyServerPort;
    char szTanChuAddr[50];       // popup page, GetTanChuAddr
    char szGameResVersion[50];   // GetGameResVersion
};
}  // namespace CCenterHead

static_assert(sizeof(CCenterHead::Message) == 880, "centre record is 880 bytes");
static_assert(offsetof(CCenterHead::Message, szReserve4) == 4, "layout");
static_assert(offsetof(CCenterHead::Message, szZServerIP) == 24, "layout");
static_assert(offsetof(CCenterHead::Message, nZServerPort) == 44, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve48) == 48, "layout");
static_assert(offsetof(CCenterHead::Message, nReserve68) == 68, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve72) == 72, "layout");
static_assert(offsetof(CCenterHead::Message, szHomePage) == 122, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve172) == 172, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve222) == 222, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve272) == 272, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve322) == 322, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve372) == 372, "layout");
static_assert(offsetof(CCenterHead::Message, nReserve572) == 572, "layout");
static_assert(offsetof(CCenterHead::Message, nEncryptionType) == 576, "layout");
static_assert(offsetof(CCenterHead::Message, nReserve580) == 580, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve592) == 592, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve642) == 642, "layout");
static_assert(offsetof(CCenterHead::Message, szReserve674) == 674, "layout");
static_assert(offsetof(CCenterHead::Message, szKWTBHomePage) == 706, "layout");
static_assert(offsetof(CCenterHead::Message, szFamilyServerIP) == 756, "layout");
static_assert(offsetof(CCenterHead::Message, nFamilyServerPort) == 776, "layout");
static_assert(offsetof(CCenterHead::Message, szTanChuAddr) == 780, "layout");
static_assert(offsetof(CCenterHead::Message, szGameResVersion) == 830, "layout");

// The signed-in user as modules outside the logic base read it: the 1240-byte base record
// first, then the detail fields. Field names after a number are carried, not interpreted here.
struct SUserBaseInfo {
    int32_t nInfo0;
    int32_t nMoney;              // first money amount
    int32_t nMoney2;             // second money amount
    int32_t nInfo12;
    char byReserve16[8];
    int32_t dwUserID;
    char byReserve28[4];
    uint8_t byInfo32;
    char byReserve33[7];
    int32_t nInfo40;
    int32_t nInfo44;
    char byReserve48[4];
    int32_t nInfo52;
    int32_t nInfo56;
    int32_t nLevel;
    int32_t nInfo64;
    wchar_t szName2[61];         // a second name text
    wchar_t szNickName[61];
    wchar_t szText312[32];
    wchar_t szText376[61];
    wchar_t szText498[61];
    wchar_t szText620[61];
    char byReserve742[122];
    int32_t nInfo864;            // starts at 255
    int32_t nInfo868;            // starts at 255
    int32_t nInfo872;
    int32_t nInfo876;
    int32_t nInfo880;
    int32_t nInfo884;
    int32_t nInfo888;
    int32_t nInfo892;
    int32_t nInfo896;
    int32_t nInfo900;
    int32_t nInfo904;
    char byReserve908[4];
    int32_t nInfo912;
    int32_t nInfo916[10];
    int32_t nInfo956;
    int32_t nInfo960;
    int32_t nInfo964[20];
    wchar_t szText1044[60];
    char byReserve1164[4];
    int32_t nInfo1168;
    int32_t nInfo1172;
    int32_t nLastRoomID;         // the room the user was in before
    char byReserve1180[8];
    int32_t nInfo1188;
    int32_t nVipLevel;
    int32_t nInfo1196;
    int32_t nInfo1200;
    char byReserve1204[4];
    int32_t nInfo1208;
    int32_t nMatchID;            // starts at -1
    int32_t nInfo1216;           // starts at -1
    char byReserve1220[8];
    int32_t nAreaID;
    int32_t nInfo1232;
    char byReserve1236[4];
};
#pragma pack(pop)

static_assert(sizeof(SUserBaseInfo) == 1240, "user base record is 1240 bytes");
#define ZQ_USER_AT(field, off) static_assert(offsetof(SUserBaseInfo, field) == off, "layout")
ZQ_USER_AT(nMoney, 4); ZQ_USER_AT(nMoney2, 8); ZQ_USER_AT(nInfo12, 12);
ZQ_USER_AT(byReserve16, 16); ZQ_USER_AT(dwUserID, 24); ZQ_USER_AT(byInfo32, 32);
ZQ_USER_AT(nInfo40, 40); ZQ_USER_AT(nInfo44, 44); ZQ_USER_AT(nInfo52, 52); ZQ_USER_AT(nInfo56, 56);
ZQ_USER_AT(nLevel, 60); ZQ_USER_AT(nInfo64, 64); ZQ_USER_AT(szName2, 68); ZQ_USER_AT(szNickName, 190);
ZQ_USER_AT(szText312, 312); ZQ_USER_AT(szText376, 376); ZQ_USER_AT(szText498, 498);
ZQ_USER_AT(szText620, 620); ZQ_USER_AT(byReserve742, 742); ZQ_USER_AT(nInfo864, 864);
ZQ_USER_AT(nInfo868, 868); ZQ_USER_AT(nInfo872, 872); ZQ_USER_AT(nInfo876, 876);
ZQ_USER_AT(nInfo880, 880); ZQ_USER_AT(nInfo884, 884); ZQ_USER_AT(nInfo888, 888);
ZQ_USER_AT(nInfo892, 892); ZQ_USER_AT(nInfo896, 896); ZQ_USER_AT(nInfo900, 900);
ZQ_USER_AT(nInfo904, 904); ZQ_USER_AT(nInfo912, 912); ZQ_USER_AT(nInfo916, 916);
ZQ_USER_AT(nInfo956, 956); ZQ_USER_AT(nInfo960, 960); ZQ_USER_AT(nInfo964, 964);
ZQ_USER_AT(szText1044, 1044); ZQ_USER_AT(nInfo1168, 1168); ZQ_USER_AT(nInfo1172, 1172);
ZQ_USER_AT(nLastRoomID, 1176); ZQ_USER_AT(nInfo1188, 1188); ZQ_USER_AT(nVipLevel, 1192);
ZQ_USER_AT(nInfo1196, 1196); ZQ_USER_AT(nInfo1200, 1200); ZQ_USER_AT(nInfo1208, 1208);
ZQ_USER_AT(nMatchID, 1212); ZQ_USER_AT(nInfo1216, 1216); ZQ_USER_AT(nAreaID, 1228);
ZQ_USER_AT(nInfo1232, 1232);
#undef ZQ_USER_AT

// One of the three lists kept for modules outside the logic base. Each keeps a 16-byte slot in
// the record, whatever the size of the container, so the offsets behind it never move.
struct SUserListSlot {
    std::vector<int32_t> items;
    char byPad[16 - sizeof(std::vector<int32_t>)];
};
static_assert(sizeof(SUserListSlot) == 16, "list slot is 16 bytes");

struct SUserDetailInfo : SUserBaseInfo {
    char szGameLoginText[50];    // sent verbatim with the game-room login
    char szPassWordTip[61];      // password tip text
    char szText1351[61];
    char szWebLoginToken[128];   // sent in the web-login address
    SUserListSlot listA;
    SUserListSlot listB;
    SUserListSlot listC;
};
// Offsets of the detail part, from the start of the record (the base adds no padding).
static_assert(sizeof(SUserDetailInfo) == 1588, "user record is 1588 bytes");

// ------------------------------------------------------------------ in-memory types
struct MoneyType {
    std::wstring strMoney;        // "Money"
    std::wstring strVirtualMoney; // "VirtualMoney"
    std::wstring strContestMoney; // "ContestMoney"
    std::wstring strExchangeBill; // "ExchangeBill"
    std::wstring strLevelName;    // "LevelName"
    std::string strProductName;   // "ProductName", unconverted
};

// One "Item" of "FilterFunction.xml".
struct FilterItem {
    std::wstring strAreaName;
    std::vector<int32_t> vecGameID;
    std::vector<int32_t> vecFunType;
};

// Values belong to the modules that use them; the logic base only compares and forwards them.
enum enMsgNotifyType : int {};
enum enFilterFunType : int {};

class IBroadCallBackMsgNotify {
public:
    virtual void OnBroadCallBackMsg(enMsgNotifyType type, unsigned int wParam, long lParam) = 0;
};

class ZQ_LOGICBASE_API XConfigData {
public:
    static XConfigData* Inst();

    XConfigData(const XConfigData&) = default;
    XConfigData& operator=(const XConfigData&) = default;

    void SetMainLogicMode(IMainLogicMode* mainMode);
    IMainLogicMode* GetMainLogicMode() const { return m_pMainMode; }

    const MoneyType* GetMoneyType();
    void LoadMoneyType();

    void SetCenterSrvMsg(CCenterHead::Message* msg);
    CCenterHead::Message* GetServerMsg();
    char* GetHomePage();
    char* GetKWTBHomePage();
    char* GetTanChuAddr();
    char* GetGameResVersion();
    int GetencryptionType();

    SUserDetailInfo* GetUserDetailInfo();

    void SetSrvTime(int64_t serverTime);
    int64_t GetSrvTime();

    void SetGameLoaderState(int state);
    int GetGameLoaderState();

    void SetSelect(SGameTreeItem* item);
    SGameTreeItem* GetSelect();
    void SetCurRoom(SGameTreeItem* item);
    SGameTreeItem* GetCurRoom();
    bool IsCurRoom(SGameTreeItem* item);
    bool IsEmptyRoom();
    void SetNetCutRoom(SGameTreeItem* item);
    SGameTreeItem* GetNetCutRoom();
    void InitGameListItem();

    void ClearGradeRelateList();
    void AddGradeRelateList(const std::vector<MSG_LEVEL_RELATE_GRADE_ITEM>& items);
    std::vector<MSG_LEVEL_RELATE_GRADE_ITEM>* GetGradeRelateList();
    bool GetGradeInfoByLevel(int level, MSG_LEVEL_RELATE_GRADE_ITEM& out);
    bool GetNextGradeInfoByLevel(int level, MSG_LEVEL_RELATE_GRADE_ITEM& out);

    void LoadFilterFunctionFile();
    void SetMyAreaAddrName(std::wstring name);
    bool IsHasGetMyAddrName();
    bool IsFilterDataReady();
    bool IsFilterGameID(int gameId);
    bool IsFilterFunType(enFilterFunType type);

    void AddMsgNotify(enMsgNotifyType type, IBroadCallBackMsgNotify* listener);
    void BroadCastNotifyMsg(enMsgNotifyType type, unsigned int wParam, long lParam);

    void Broadcast(HWND window, bool shown);
    void SetTransparent(bool transparent);

private:
    XConfigData();

    IMainLogicMode* m_pMainMode;
    MoneyType m_moneyType;
    CCenterHead::Message m_serverMsg;
    SUserDetailInfo m_userInfo;
    int32_t m_nSrvTimeOffset;
    int32_t m_nGameLoaderState;
    SGameTreeItem* m_pSelect;
    SGameTreeItem* m_pCurRoom;
    SGameTreeItem* m_pNetCutRoom;
    std::vector<MSG_LEVEL_RELATE_GRADE_ITEM> m_vecGrade;
    std::vector<FilterItem> m_vecFilter;
    std::wstring m_strAreaName;
    std::map<int, std::vector<IBroadCallBackMsgNotify*>> m_mapNotify;
};
