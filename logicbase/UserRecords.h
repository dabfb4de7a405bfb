// The user records that modules exchange besides the signed-in user (SUserBaseInfo): the
// server's record UserInfoStruct, and the three records the user is copied into for the game's
// inter-process link, the room list and the control panel. They are handed by pointer between
// libraries, so every field sits at a fixed byte offset; each record ends with its farthest
// field. Fields named after a number are carried, not interpreted here.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The user as the servers send it. The three texts are UTF-8; each runs at most up to the next
// field, and a text that fills its room carries no terminator.
struct UserInfoStruct {
    int32_t dwUserID;
    int32_t nInfo4;
    unsigned char reserved8[4];
    int32_t nInfo12;
    int32_t nMoney;
    int32_t nMoney2;
    int32_t nInfo24;
    int32_t nInfo28;
    unsigned char reserved32[4];
    int32_t nInfo36;
    char szName2[122];           // UTF-8
    int32_t nInfo162;
    uint8_t byInfo166;
    uint8_t byInfo167;
    uint8_t byInfo168;
    uint8_t byInfo169;
    uint8_t byInfo170;
    unsigned char reserved171[4];
    uint8_t byInfo175;
    char szNickName[85];         // UTF-8
    int32_t nLevel;
    unsigned char reserved265[188];
    int32_t nInfo453;            // also the area id
    unsigned char reserved457[8];
    int32_t nInfo465[10];
    int32_t nInfo505;
    int32_t nInfo509;
    int32_t nInfo513[20];
    char szText593[81];          // UTF-8
    int32_t nInfo674;
    int32_t nInfo678;
    unsigned char reserved682[105];
    int32_t nVipLevel;
    int32_t nInfo791;
    int32_t nInfo795;
    int32_t nInfo799;
};

namespace IPCData {

// The user as the game's inter-process link carries it.
struct SUserInfo {
    int32_t dwUserID;
    int32_t nInfo4;
    wchar_t szNickName[61];
    unsigned char reserved130[4];
    uint8_t byInfo134;
    int32_t nInfo135;
    int32_t nInfo139;
    unsigned char reserved143[4];
    int32_t nInfo147;
    int32_t nInfo151;
    wchar_t szText155[32];
    wchar_t szText219[61];
    wchar_t szText341[61];
    wchar_t szText463[61];
    int32_t nLevel;
    int32_t nInfo589;
    int32_t nInfo593;
    int32_t nInfo597;
    int32_t nInfo601;
    int32_t nMoney;
    int32_t nMoney2;
    int32_t nInfo613;
    unsigned char reserved617[4];
    int32_t nInfo621;            // 1 once filled
    int32_t nInfo625;
    int32_t nInfo629;
    int32_t nInfo633;
    int32_t nInfo637;
    int32_t nInfo641;
    int32_t nInfo645[10];
    int32_t nInfo685;
    int32_t nInfo689;
    int32_t nInfo693[20];
    int32_t nInfo773;
    int32_t nInfo777;
    wchar_t szName[61];          // the second name, or the name the caller gives
    int32_t nInfo903;
    int32_t nInfo907;
    int32_t nVipLevel;
    int32_t nInfo915;
    int32_t nInfo919;
    int32_t nInfo923;
};

namespace Prop {
// A prop as other modules describe it; only the kinds are read here.
struct _PROP {
    unsigned char reserved0[12];
    int32_t nKind;
    unsigned char reserved16[4];
    int32_t nSubKind;            // only the low 16 bits count
};
}  // namespace Prop

}  // namespace IPCData

// The user as the room list carries it.
struct ReSUserInfo {
    int32_t dwUserID;
    int32_t nInfo4;
    wchar_t szNickName[61];
    unsigned char reserved130[6];
    uint8_t byInfo136;
    unsigned char reserved137[7];
    int32_t nInfo144;
    int32_t nInfo148;
    unsigned char reserved152[4];
    int32_t nInfo156;
    int32_t nInfo160;
    wchar_t szText164[32];
    wchar_t szText228[61];
    wchar_t szText350[61];
    wchar_t szText472[61];
    unsigned char reserved594[2];
    int32_t nLevel;
    int32_t nInfo600;
    int32_t nInfo604;
    int32_t nInfo608;
    int32_t nInfo612;
    int32_t nMoney;
    int32_t nMoney2;
    int32_t nInfo624;
    int32_t nInfo628;            // 1 once filled
    int32_t nInfo632;
    int32_t nInfo636;
    int32_t nInfo640;
    int32_t nInfo644;
    int32_t nInfo648;
    int32_t nInfo652[10];
    int32_t nInfo692;
    int32_t nInfo696;
    int32_t nInfo700[20];
    int32_t nVipLevel;
    int32_t nInfo784;
    int32_t nInfo788;
    // The caller's name. Its width is not fixed by the senders; 61 units, as every other name.
    wchar_t szName[61];
};

// The user as the control panel carries it.
struct SUserControlInfo {
    int32_t dwUserID;
    int32_t nInfo4;
    int32_t nInfo8;
    int32_t nInfo12;
    int32_t nMoney;
    int32_t nMoney2;
    int32_t nAreaID;
    int32_t nInfo28;
    wchar_t szNickName[61];      // copied whole, 122 bytes
};

#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "wide texts are UTF-16");

#define ZQ_AT(type, field, off) static_assert(offsetof(type, field) == off, #type " layout")
ZQ_AT(UserInfoStruct, dwUserID, 0); ZQ_AT(UserInfoStruct, nInfo4, 4);
ZQ_AT(UserInfoStruct, nInfo12, 12); ZQ_AT(UserInfoStruct, nMoney, 16);
ZQ_AT(UserInfoStruct, nMoney2, 20); ZQ_AT(UserInfoStruct, nInfo24, 24);
ZQ_AT(UserInfoStruct, nInfo28, 28); ZQ_AT(UserInfoStruct, nInfo36, 36);
ZQ_AT(UserInfoStruct, szName2, 40); ZQ_AT(UserInfoStruct, nInfo162, 162);
ZQ_AT(UserInfoStruct, byInfo166, 166); ZQ_AT(UserInfoStruct, byInfo167, 167);
ZQ_AT(UserInfoStruct, byInfo168, 168); ZQ_AT(UserInfoStruct, byInfo169, 169);
ZQ_AT(UserInfoStruct, byInfo170, 170); ZQ_AT(UserInfoStruct, byInfo175, 175);
ZQ_AT(UserInfoStruct, szNickName, 176); ZQ_AT(UserInfoStruct, nLevel, 261);
ZQ_AT(UserInfoStruct, nInfo453, 453); ZQ_AT(UserInfoStruct, nInfo465, 465);
ZQ_AT(UserInfoStruct, nInfo505, 505); ZQ_AT(UserInfoStruct, nInfo509, 509);
ZQ_AT(UserInfoStruct, nInfo513, 513); ZQ_AT(UserInfoStruct, szText593, 593);
ZQ_AT(UserInfoStruct, nInfo674, 674); ZQ_AT(UserInfoStruct, nInfo678, 678);
ZQ_AT(UserInfoStruct, nVipLevel, 787); ZQ_AT(UserInfoStruct, nInfo791, 791);
ZQ_AT(UserInfoStruct, nInfo795, 795); ZQ_AT(UserInfoStruct, nInfo799, 799);
static_assert(sizeof(UserInfoStruct) == 803, "UserInfoStruct ends with its last field");

ZQ_AT(IPCData::SUserInfo, dwUserID, 0); ZQ_AT(IPCData::SUserInfo, nInfo4, 4);
ZQ_AT(IPCData::SUserInfo, szNickName, 8); ZQ_AT(IPCData::SUserInfo, byInfo134, 134);
ZQ_AT(IPCData::SUserInfo, nInfo135, 135); ZQ_AT(IPCData::SUserInfo, nInfo139, 139);
ZQ_AT(IPCData::SUserInfo, nInfo147, 147); ZQ_AT(IPCData::SUserInfo, nInfo151, 151);
ZQ_AT(IPCData::SUserInfo, szText155, 155); ZQ_AT(IPCData::SUserInfo, szText219, 219);
ZQ_AT(IPCData::SUserInfo, szText341, 341); ZQ_AT(IPCData::SUserInfo, szText463, 463);
ZQ_AT(IPCData::SUserInfo, nLevel, 585); ZQ_AT(IPCData::SUserInfo, nInfo589, 589);
ZQ_AT(IPCData::SUserInfo, nInfo593, 593); ZQ_AT(IPCData::SUserInfo, nInfo597, 597);
ZQ_AT(IPCData::SUserInfo, nInfo601, 601); ZQ_AT(IPCData::SUserInfo, nMoney, 605);
ZQ_AT(IPCData::SUserInfo, nMoney2, 609); ZQ_AT(IPCData::SUserInfo, nInfo613, 613);
ZQ_AT(IPCData::SUserInfo, nInfo621, 621); ZQ_AT(IPCData::SUserInfo, nInfo625, 625);
ZQ_AT(IPCData::SUserInfo, nInfo629, 629); ZQ_AT(IPCData::SUserInfo, nInfo633, 633);
ZQ_AT(IPCData::SUserInfo, nInfo637, 637); ZQ_AT(IPCData::SUserInfo, nInfo641, 641);
ZQ_AT(IPCData::SUserInfo, nInfo645, 645); ZQ_AT(IPCData::SUserInfo, nInfo685, 685);
ZQ_AT(IPCData::SUserInfo, nInfo689, 689); ZQ_AT(IPCData::SUserInfo, nInfo693, 693);
ZQ_AT(IPCData::SUserInfo, nInfo773, 773); ZQ_AT(IPCData::SUserInfo, nInfo777, 777);
ZQ_AT(IPCData::SUserInfo, szName, 781); ZQ_AT(IPCData::SUserInfo, nInfo903, 903);
ZQ_AT(IPCData::SUserInfo, nInfo907, 907); ZQ_AT(IPCData::SUserInfo, nVipLevel, 911);
ZQ_AT(IPCData::SUserInfo, nInfo915, 915); ZQ_AT(IPCData::SUserInfo, nInfo919, 919);
ZQ_AT(IPCData::SUserInfo, nInfo923, 923);
static_assert(sizeof(IPCData::SUserInfo) == 927, "SUserInfo ends with its last field");

ZQ_AT(ReSUserInfo, dwUserID, 0); ZQ_AT(ReSUserInfo, nInfo4, 4);
ZQ_AT(ReSUserInfo, szNickName, 8); ZQ_AT(ReSUserInfo, byInfo136, 136);
ZQ_AT(ReSUserInfo, nInfo144, 144); ZQ_AT(ReSUserInfo, nInfo148, 148);
ZQ_AT(ReSUserInfo, nInfo156, 156); ZQ_AT(ReSUserInfo, nInfo160, 160);
ZQ_AT(ReSUserInfo, szText164, 164); ZQ_AT(ReSUserInfo, szText228, 228);
ZQ_AT(ReSUserInfo, szText350, 350); ZQ_AT(ReSUserInfo, szText472, 472);
ZQ_AT(ReSUserInfo, nLevel, 596); ZQ_AT(ReSUserInfo, nInfo600, 600);
ZQ_AT(ReSUserInfo, nInfo604, 604); ZQ_AT(ReSUserInfo, nInfo608, 608);
ZQ_AT(ReSUserInfo, nInfo612, 612); ZQ_AT(ReSUserInfo, nMoney, 616);
ZQ_AT(ReSUserInfo, nMoney2, 620); ZQ_AT(ReSUserInfo, nInfo624, 624);
ZQ_AT(ReSUserInfo, nInfo628, 628); ZQ_AT(ReSUserInfo, nInfo632, 632);
ZQ_AT(ReSUserInfo, nInfo636, 636); ZQ_AT(ReSUserInfo, nInfo640, 640);
ZQ_AT(ReSUserInfo, nInfo644, 644); ZQ_AT(ReSUserInfo, nInfo648, 648);
ZQ_AT(ReSUserInfo, nInfo652, 652); ZQ_AT(ReSUserInfo, nInfo692, 692);
ZQ_AT(ReSUserInfo, nInfo696, 696); ZQ_AT(ReSUserInfo, nInfo700, 700);
ZQ_AT(ReSUserInfo, nVipLevel, 780); ZQ_AT(ReSUserInfo, nInfo784, 784);
ZQ_AT(ReSUserInfo, nInfo788, 788); ZQ_AT(ReSUserInfo, szName, 792);
static_assert(sizeof(ReSUserInfo) == 914, "ReSUserInfo ends with its last field");

ZQ_AT(SUserControlInfo, dwUserID, 0); ZQ_AT(SUserControlInfo, nInfo4, 4);
ZQ_AT(SUserControlInfo, nInfo8, 8); ZQ_AT(SUserControlInfo, nInfo12, 12);
ZQ_AT(SUserControlInfo, nMoney, 16); ZQ_AT(SUserControlInfo, nMoney2, 20);
ZQ_AT(SUserControlInfo, nAreaID, 24); ZQ_AT(SUserControlInfo, nInfo28, 28);
ZQ_AT(SUserControlInfo, szNickName, 32);
static_assert(sizeof(SUserControlInfo) == 154, "SUserControlInfo ends with its last field");

ZQ_AT(IPCData::Prop::_PROP, nKind, 12); ZQ_AT(IPCData::Prop::_PROP, nSubKind, 20);
static_assert(sizeof(IPCData::Prop::_PROP) == 24, "_PROP ends with its last field");
#undef ZQ_AT
