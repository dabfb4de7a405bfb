/*
 * Turns the number of a login answer into text. Codes below 20 come straight from a fixed table.
 * For the higher codes a default text carrying the number is built first, a few codes replace it
 * with an INI text, and the result is cut to length. Numbers enter a text through one small
 * scanner, not through printf.
 */
#include "mainlogic/RoomLogin.h"

#include <cwchar>

#include "mainlogic/HallMsgText.h"

namespace {

constexpr size_t kMaxErrorText = 511;

const wchar_t* const kRoomLoginErrorTable[] = {
    L"未知错误",      L"登陆成功",     L"用户不存在",     L"用户密码错误",   L"用户帐号禁用",
    L"登陆 IP 禁止",  L"不是指定地址", L"会员游戏房间",   L"正在其他房间",   L"帐号正在使用",
    L"该房间人数已经满", L"部分用户列表", L"全部用户列表", L"房间加载中...", L"金币不够",
    L"游戏房间",      L"时间到期",     L"用户帐号禁用",   L"用户被GM禁用",   L"对不起，请重新登录大厅",
};
static_assert(sizeof kRoomLoginErrorTable / sizeof *kRoomLoginErrorTable == 20, "codes 0 to 19");

}  // namespace

const wchar_t* RoomLoginErrorText(uint32_t code) {
    // The unsigned type means one comparison covers the whole range: 19 gives the last entry, 20
    // gives null, which the caller must test for.
    return code < 20 ? kRoomLoginErrorTable[code] : nullptr;
}

std::wstring FormatWithNumber(const std::wstring& format, long long value) {
    std::wstring out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            const wchar_t next = format[i + 1];
            if (next == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            // Only the first %d or %u takes the number. Everything else is copied as it stands, a
            // lone % at the end included: "%d of %d %s" with 7 gives "7 of %d %s".
            if (!used && (next == L'd' || next == L'u')) {
                out += std::to_wstring(value);
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::wstring GetLoginErrorText(uint32_t code) {
    std::wstring text = FormatWithNumber(L"未知错误%d", code);
    const std::wstring key = L"ERR_W_LOGIN_TIP_" + std::to_wstring(code);
    if (code >= 801) {
        text = FormatWithNumber(HallMsgText(L"LogicMsg", key.c_str(), L"系统错误 %d"), code);
    } else if (code == 100) {
        text = HallMsgText(L"LogicMsg", key.c_str(), L"比赛房间已过期");
    } else if (code == 101) {
        text = HallMsgText(L"LogicMsg", key.c_str(), L"没有报名该场比赛，不可进入房间!");
    } else if (code == 102) {
        text = HallMsgText(L"LogicMsg", key.c_str(), L"您已报名比赛,不可以进入别的房间!");
    }
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    return text;
}
