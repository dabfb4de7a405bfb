// What the member panel and the settings and timed-send dialogs need of the family chat window
// that holds them, and the system calls a test replaces (tips, menus).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class FamilyDataStore;
namespace DuiLib {
class CControlUI;
}

class IGroupChatHost {
public:
    virtual ~IGroupChatHost() = default;
    // The chat window: parent of the dialogs and of the panel's tips, and the window whose
    // client coordinates the panel's notifications carry.
    virtual HWND GetChatHwnd() = 0;
    // A system line in a chat (0 the family chat). The text is plain: the chat window turns it
    // into a system line, which escapes it as chat markup.
    virtual void ShowSystemTip(const std::wstring& text, int chatId) = 0;
    virtual void PlayJoinSound() = 0;
    // After a kick or a leave: the chat rows and the family list follow.
    virtual void OnMemberRemoved(uint32_t userId) = 0;
    virtual void OpenChatItem(int chatId) = 0;
    virtual void SelectChat(int chatId) = 0;
    // The private-chat row of a member, after his online state changed.
    virtual void UpdateChatItem(int chatId) = 0;
    virtual bool IsSelfChatEnabled() = 0;
    virtual void SetTimedSend(bool on) = 0;
};

// Null entries are the system's own behaviour.
struct FamilyGroupSeams {
    // XCommonLogicFunc::ShowParentCenterNormalTip
    void (*showTip)(const wchar_t* text, HWND parent, int milliseconds) = nullptr;
    // A CMenuWnd of the skin, opened at the screen point for the owner control.
    void (*openMenu)(const wchar_t* skin, DuiLib::CControlUI* owner, POINT screen) = nullptr;
};
FamilyGroupSeams& GetFamilyGroupSeams();

namespace familygroup {

constexpr int kTipMilliseconds = 3000;
void ShowTip(const wchar_t* text, HWND parent);
void OpenMenu(const wchar_t* skin, DuiLib::CControlUI* owner, POINT screen);

// The ANSI text of a terminated field, wide.
std::wstring AnsiToWide(const char* text);
// UTF-8 bytes (up to their first zero, at most n), wide; false when they are no valid UTF-8.
bool Utf8ToWide(const char* text, size_t n, std::wstring& out);
// Wide text as UTF-8; empty when it cannot be converted.
std::string WideToUtf8(const std::wstring& text);
// The stored members that are no pending applicants: applicants are not members yet.
int CountJoinedMembers(FamilyDataStore& store);

}  // namespace familygroup
