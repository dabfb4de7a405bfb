// The user record copies: from the server's record into the signed-in user's layout, and from
// that into the records of the game link, the room list and the control panel.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "logicbase/AnsiText.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

namespace XCommonLogicFunc {

namespace {

// Length of the UTF-8 text in a field: up to its terminator or the field's end, without a
// character the field's end cut short.
std::size_t Utf8FieldLength(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
    std::size_t start = length;
    while (start > 0 && length - start < 4 &&
           (static_cast<unsigned char>(field[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0) return length;
    const unsigned char lead = static_cast<unsigned char>(field[start - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length - (start - 1) < need) length = start - 1;
    return length;
}

// The records are packed, so their fields are passed as a pointer and a size in bytes (a
// reference could not bind to them) and wide fields are moved with memcpy.
#define ZQ_FIELD(field) field, sizeof(field)
#define ZQ_COPY(to, from)                                                  \
    static_assert(sizeof(to) == sizeof(from), "fields of the same size"); \
    std::memcpy(to, from, sizeof(to))

// A UTF-8 field into a wide field: cleared, then at most its units - 1 units and a terminator,
// cut at a character boundary. A text that cannot be converted changes nothing.
void Utf8ToField(const char* source, std::size_t sourceSize, wchar_t* field, std::size_t bytes) {
    const std::size_t length = Utf8FieldLength(source, sourceSize);
    std::wstring text;
    if (length > 0) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(length), nullptr, 0);
        if (n <= 0) return;
        text.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(length), &text[0], n);
    }
    std::wstring cut(bytes / sizeof(wchar_t), L'\0');
    zq::CopyWide(text, &cut[0], cut.size());
    std::memcpy(field, cut.data(), bytes);
}

// A wide text into a field, up to and including its terminator: at most the field's units - 1
// units (whole characters) and a terminator.
void WideToField(const std::wstring& text, wchar_t* field, std::size_t bytes) {
    std::wstring cut(bytes / sizeof(wchar_t), L'\0');
    zq::CopyWide(text, &cut[0], cut.size());
    std::memcpy(field, cut.data(), (std::wcslen(cut.c_str()) + 1) * sizeof(wchar_t));
}

// A wide field into another of the same size; a source without a terminator gives its whole
// characters up to one unit less than the field.
void CopyWideField(const wchar_t* source, wchar_t* field, std::size_t bytes) {
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    std::memcpy(&text[0], source, bytes);
    text.resize(std::wcslen(text.c_str()));
    WideToField(text, field, bytes);
}

#define ZQ_COPY_TEXT(to, from)                                            \
    static_assert(sizeof(to) == sizeof(from), "fields of the same width"); \
    CopyWideField(from, ZQ_FIELD(to))

void CopyName(const wchar_t* name, wchar_t* field, std::size_t bytes) {
    if (name) WideToField(std::wstring(name), field, bytes);
}

}  // namespace

void UserInfoFormat(UserInfoStruct* from, SUserBaseInfo* to) {
    if (!from || !to) return;
    to->dwUserID = from->dwUserID;
    to->nInfo0 = from->nInfo4;
    to->nInfo900 = from->nInfo12;
    to->nMoney = from->nMoney;
    to->nMoney2 = from->nMoney2;
    to->nInfo888 = from->nInfo24;
    to->nInfo892 = from->nInfo28;
    to->nInfo896 = from->nInfo36;
    Utf8ToField(ZQ_FIELD(from->szName2), ZQ_FIELD(to->szName2));
    to->nInfo64 = from->nInfo162;
    to->nInfo864 = from->byInfo166;
    to->nInfo868 = from->byInfo167;
    to->nInfo876 = from->byInfo168;
    to->nInfo880 = from->byInfo169;
    to->nInfo884 = from->byInfo170;
    to->byInfo32 = from->byInfo175;
    Utf8ToField(ZQ_FIELD(from->szNickName), ZQ_FIELD(to->szNickName));
    to->nLevel = from->nLevel;
    to->nInfo912 = from->nInfo453;
    to->nAreaID = from->nInfo453;
    ZQ_COPY(to->nInfo916, from->nInfo465);
    to->nInfo956 = from->nInfo505;
    to->nInfo960 = from->nInfo509;
    ZQ_COPY(to->nInfo964, from->nInfo513);
    // 59 characters and the terminator: the field holds 60 units.
    Utf8ToField(ZQ_FIELD(from->szText593), ZQ_FIELD(to->szText1044));
    to->nInfo1168 = from->nInfo674;
    to->nInfo1172 = from->nInfo678;
    to->nVipLevel = from->nVipLevel;
    to->nInfo1196 = from->nInfo791;
    to->nInfo1200 = from->nInfo795;
    to->nInfo1208 = from->nInfo799;
    XClientCommon::log("userlevel: userinfoformat user(%d) update level %d",
                       static_cast<int>(to->dwUserID), static_cast<int>(to->nLevel));
}

namespace {

// The fields the game link and the room list share, in their own places.
template <class Record>
void CopyCommon(const SUserBaseInfo& from, Record& to) {
    to.dwUserID = from.dwUserID;
    to.nInfo4 = from.nInfo64;
    ZQ_COPY_TEXT(to.szNickName, from.szNickName);
    to.nLevel = from.nLevel;
    to.nMoney = from.nMoney;
    to.nMoney2 = from.nMoney2;
    to.nVipLevel = from.nVipLevel;
}

}  // namespace

void UserInfoFormat_IPC(SUserBaseInfo* from, IPCData::SUserInfo& to, const wchar_t* name) {
    if (!from) return;
    CopyCommon(*from, to);
    to.byInfo134 = from->byInfo32;
    to.nInfo135 = from->nInfo40;
    to.nInfo139 = from->nInfo44;
    to.nInfo147 = from->nInfo52;
    to.nInfo151 = from->nInfo56;
    ZQ_COPY_TEXT(to.szText155, from->szText312);
    ZQ_COPY_TEXT(to.szText219, from->szText376);
    ZQ_COPY_TEXT(to.szText341, from->szText498);
    ZQ_COPY_TEXT(to.szText463, from->szText620);
    to.nInfo589 = from->nInfo864;
    to.nInfo593 = from->nInfo868;
    to.nInfo597 = from->nInfo872;
    to.nInfo601 = from->nInfo876;
    to.nInfo613 = from->nInfo12;
    to.nInfo621 = 1;
    to.nInfo625 = from->nInfo888;
    to.nInfo629 = from->nInfo892;
    to.nInfo633 = from->nInfo896;
    to.nInfo637 = from->nInfo900;
    to.nInfo641 = from->nInfo912;
    ZQ_COPY(to.nInfo645, from->nInfo916);
    to.nInfo685 = from->nInfo956;
    to.nInfo689 = from->nInfo960;
    ZQ_COPY(to.nInfo693, from->nInfo964);
    to.nInfo773 = from->nInfo0;
    to.nInfo777 = from->nInfo1188;
    ZQ_COPY_TEXT(to.szName, from->szName2);
    to.nInfo903 = from->nInfo1168;
    to.nInfo907 = from->nInfo1172;
    to.nInfo915 = from->nInfo1196;
    to.nInfo919 = from->nInfo1200;
    to.nInfo923 = from->nInfo1208;
    CopyName(name, ZQ_FIELD(to.szName));
}

void UserInfoFormat_Rec(SUserBaseInfo* from, ReSUserInfo& to, const wchar_t* name) {
    if (!from) return;
    CopyCommon(*from, to);
    to.byInfo136 = from->byInfo32;
    to.nInfo144 = from->nInfo40;
    to.nInfo148 = from->nInfo44;
    to.nInfo156 = from->nInfo52;
    to.nInfo160 = from->nInfo56;
    ZQ_COPY_TEXT(to.szText164, from->szText312);
    ZQ_COPY_TEXT(to.szText228, from->szText376);
    ZQ_COPY_TEXT(to.szText350, from->szText498);
    ZQ_COPY_TEXT(to.szText472, from->szText620);
    to.nInfo600 = from->nInfo864;
    to.nInfo604 = from->nInfo868;
    to.nInfo608 = from->nInfo872;
    to.nInfo612 = from->nInfo876;
    to.nInfo624 = from->nInfo12;
    to.nInfo628 = 1;
    to.nInfo632 = from->nInfo888;
    to.nInfo636 = from->nInfo892;
    to.nInfo640 = from->nInfo896;
    to.nInfo644 = from->nInfo900;
    to.nInfo648 = from->nInfo912;
    ZQ_COPY(to.nInfo652, from->nInfo916);
    to.nInfo692 = from->nInfo956;
    to.nInfo696 = from->nInfo960;
    ZQ_COPY(to.nInfo700, from->nInfo964);
    to.nInfo784 = from->nInfo1196;
    to.nInfo788 = from->nInfo1200;
    CopyName(name, ZQ_FIELD(to.szName));
}

void UserInfoFormat_GM(SUserBaseInfo* from, SUserControlInfo& to) {
    if (!from) return;
    to.dwUserID = from->dwUserID;
    to.nInfo4 = from->nInfo864;
    to.nInfo8 = from->nInfo868;
    to.nInfo12 = from->nInfo876;
    to.nMoney = from->nMoney;
    to.nMoney2 = from->nMoney2;
    to.nAreaID = from->nAreaID;
    to.nInfo28 = from->nInfo1232;
    ZQ_COPY(to.szNickName, from->szNickName);
}

}  // namespace XCommonLogicFunc
