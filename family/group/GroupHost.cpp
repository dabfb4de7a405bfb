/*
 * Gives the group dialogs one place for tips, menus, text conversion and the member count. Tips
 * and menus go to a replacement function when one is set in the shared seams, and otherwise to the
 * real calls.
 */
#include "family/group/GroupHost.h"

#include <cstring>

#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"
#include "family/ui/MenuWnd.h"
#include "logicbase/XCommonLogicFunc.h"

FamilyGroupSeams& GetFamilyGroupSeams() {
    static FamilyGroupSeams seams;
    return seams;
}

namespace familygroup {

void ShowTip(const wchar_t* text, HWND parent) {
    if (auto show = GetFamilyGroupSeams().showTip) show(text, parent, kTipMilliseconds);
    else XCommonLogicFunc::ShowParentCenterNormalTip(text, parent, kTipMilliseconds, 0, 0);
}

void OpenMenu(const wchar_t* skin, DuiLib::CControlUI* owner, POINT screen) {
    if (auto open = GetFamilyGroupSeams().openMenu) {
        open(skin, owner, screen);
        return;
    }
    auto* menu = new FamilyUi::CMenuWnd;   // frees itself with its window
    menu->SetSkinXml(skin);
    menu->Show(owner, screen.x, screen.y);
}

std::wstring AnsiToWide(const char* text) {
    // The length -1 makes the count include the final zero: "abc" gives 4, and the string is cut
    // back to 3. A result of 1 is empty text and 0 a failed conversion; both return an empty
    // string.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(size_t(n - 1));
    return out;
}

bool Utf8ToWide(const char* text, size_t n, std::wstring& out) {
    out.clear();
    const size_t length = strnlen(text, n);
    // An empty field is valid text, so callers do not fall back to the ANSI copy.
    if (length == 0) return true;
    std::u16string wide;
    if (!SystemFamilyCharset().Utf8ToWide(text, length, wide)) return false;
    out.assign(wide.begin(), wide.end());
    return true;
}

std::string WideToUtf8(const std::wstring& text) {
    return WideToUtf8Text(std::u16string(text.begin(), text.end()));
}

int CountJoinedMembers(FamilyDataStore& store) {
    int n = 0;
    for (const FamilyUserItem& m : store.GetMembers()) n += m.pending ? 0 : 1;
    return n;
}

}  // namespace familygroup
