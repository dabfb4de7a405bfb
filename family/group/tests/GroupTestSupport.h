// What the group tests share: the process set-up, the recorded tips and menus, a recording main
// module, a recording chat window (the panel's host), a member panel on a headless
// toolkit tree, and messages as the family server writes them.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RecordingModes.h"
#include "StubMainMode.h"
#include "UIlib.h"
#include "family/group/ChatGroupLogic.h"
#include "family/group/GroupHost.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/LogicRecords.h"

namespace grouptest {

// Keeps the last backslash, so file names can be appended directly: C:\t\a.exe gives C:\t\.
// Without a backslash find_last_of returns npos, which plus 1 wraps to 0, and the result is empty.
inline std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

// Turns the slashes of the configured folder into backslashes and creates its last level only; the
// parent folders must exist. The result of the creation is ignored, since the folder may be there
// from an earlier run.
inline std::wstring ScreenFile(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_FAMILY_GROUP_SCREENS;
    for (auto& ch : folder) {
        if (ch == L'/') ch = L'\\';
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// ------------------------------------------------------------------ seams
struct Recorded {
    // One entry per tip, at the same index as its parent window in tipParents.
    std::vector<std::wstring> tips;
    std::vector<HWND> tipParents;
    // One entry per opened menu, at the same index as its screen point in menuPoints.
    std::vector<std::wstring> menus;
    std::vector<POINT> menuPoints;
};
inline Recorded& Rec() {
    static Recorded r;
    return r;
}
// Call this at the start of a test: it empties the record and routes tips and menus into it. The
// seams are plain function pointers, so the lambdas capture nothing and reach the record through
// Rec(). They stay installed for the whole process until something else replaces them.
inline void InstallSeams() {
    Rec() = Recorded();
    FamilyGroupSeams& s = GetFamilyGroupSeams();
    s.showTip = [](const wchar_t* text, HWND parent, int) {
        Rec().tips.push_back(text);
        Rec().tipParents.push_back(parent);
    };
    s.openMenu = [](const wchar_t* skin, DuiLib::CControlUI*, POINT pt) {
        Rec().menus.push_back(skin);
        Rec().menuPoints.push_back(pt);
    };
}

// ------------------------------------------------------------------ main module, manager
struct Sent {
    uint32_t main, sub;
    std::vector<uint8_t> body;
};

// Stands in for the main module and keeps what the code under test sends, in sending order. Tests
// set the public fields to choose the socket, the window mode and the frame window.
class FakeMain : public StubMainMode {
public:
    std::vector<Sent> sent;
    int familySocket = 7;
    bool popup = false;
    HWND frame = nullptr;
    int SendData(int socket, const void* data, int length, int mainId, int sub, int, int) override {
        // Sending on another socket fails the test but is still recorded, so later checks can run.
        EXPECT_EQ(socket, familySocket);
        const auto* p = static_cast<const uint8_t*>(data);
        // The bytes are copied because the sender's buffer may be gone once the call returns.
        sent.push_back({uint32_t(mainId), uint32_t(sub), std::vector<uint8_t>(p, p + length)});
        return length;
    }
    // Type 3 is the one the dialogs ask for when they send; another type gets -1, which then fails
    // the check in SendData.
    int GetSocket(int type) override { return type == 3 ? familySocket : -1; }
    bool IsPopupMode() override { return popup; }
    HWND GetFrameHwnd() override { return frame; }
    std::vector<uint32_t> Subs() const {
        std::vector<uint32_t> subs;
        for (auto& s : sent) subs.push_back(s.sub);
        return subs;
    }
};

// ------------------------------------------------------------------ the chat window
class FakeHost : public IGroupChatHost {
public:
    HWND hwnd = nullptr;
    bool selfChat = true;
    std::vector<std::pair<std::wstring, int>> systemTips;
    int joinSounds = 0;
    std::vector<uint32_t> removed;
    // One list for several kinds of call, so a test can check their order against each other, such
    // as opening a chat before selecting it.
    std::vector<std::string> calls;   // "open:ID", "select:ID", "row:ID", "timed:1"
    HWND GetChatHwnd() override { return hwnd; }
    void ShowSystemTip(const std::wstring& text, int chatId) override { systemTips.push_back({text, chatId}); }
    void PlayJoinSound() override { ++joinSounds; }
    void OnMemberRemoved(uint32_t userId) override { removed.push_back(userId); }
    void OpenChatItem(int id) override { calls.push_back("open:" + std::to_string(id)); }
    void SelectChat(int id) override { calls.push_back("select:" + std::to_string(id)); }
    void UpdateChatItem(int id) override { calls.push_back("row:" + std::to_string(id)); }
    bool IsSelfChatEnabled() override { return selfChat; }
    void SetTimedSend(bool on) override { calls.push_back(std::string("timed:") + (on ? "1" : "0")); }
};

// ------------------------------------------------------------------ records and messages
inline void SetMe(uint32_t id, int vip = 3) {
    // This record belongs to the process, so the values last into later tests until they are set
    // again.
    SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
    me->dwUserID = id;
    me->nVipLevel = vip;
    me->nLevel = 10;
}

// A family as the server sends it (texts given in UTF-8).
inline FamilyGroupRecord Group(uint32_t id, uint32_t master, const std::string& utf8Name = u8"龙腾四海",
                               const std::string& utf8Notice = u8"今晚八点集合", const std::string& utf8Sign = u8"一起玩") {
    FamilyGroupRecord g = {};
    g.uGroupID = id;
    g.uMasterID = master;
    // A fixed count, independent of the members a test stores. With 3 joined members stored, a
    // display of 12 comes from the record and one of 3 from a live count.
    g.uMemberCount = 12;
    PutUtf8Field(g.szGroupName, sizeof g.szGroupName, utf8Name);
    PutUtf8Field(g.szMasterName, sizeof g.szMasterName, u8"族长");
    PutUtf8Field(g.szNotice, sizeof g.szNotice, utf8Notice);
    PutUtf8Field(g.szSignature, sizeof g.szSignature, utf8Sign);
    return g;
}

struct M {
    uint32_t user;
    uint8_t online;
    uint32_t vip;
    uint32_t pending;
    std::string utf8Name;
};
// Builds a stored member from the short form. An empty name becomes "u" and the id, so user 5 is
// named "u5". The pending value is passed beside the record, not inside it.
inline FamilyUserItem Member(uint32_t group, const M& m) {
    FamilyUserRecord r = {};
    r.uGroupID = group;
    r.uUserID = m.user;
    PutUtf8Field(r.szName, sizeof r.szName, m.utf8Name.empty() ? "u" + std::to_string(m.user) : m.utf8Name);
    r.uVipLevel = m.vip;
    r.bOnline = m.online;
    return MakeFamilyUserItem(r, m.pending);
}

// A whole message: head and body in one buffer, as the socket service lends it.
struct Message {
    std::vector<uint8_t> bytes;
    // Both accessors point into bytes, so their results hold only while the message lives and its
    // buffer is not resized.
    NetMessageHead& head() { return *reinterpret_cast<NetMessageHead*>(bytes.data()); }
    // Null when nothing follows the head, so a handler meets a message without a body as a null
    // pointer.
    uint8_t* body() { return bytes.size() > sizeof(NetMessageHead) ? bytes.data() + sizeof(NetMessageHead) : nullptr; }
};
inline Message Msg(uint32_t sub, const std::vector<uint8_t>& body, uint32_t code = 0, uint32_t mainId = FAMILY_MAIN_ID) {
    return Message{MakeFamilyMessage(sub, body, code, mainId)};
}
// Gives the body alone; Msg puts the head in front of it.
inline std::vector<uint8_t> JoinApply(uint32_t user, uint32_t vip, const std::string& utf8Name) {
    FamilyJoinApply a = {};
    a.uUserID = user;
    a.uVipLevel = vip;
    PutUtf8Field(a.szName, sizeof a.szName, utf8Name);
    return BodyOf(a);
}

// ------------------------------------------------------------------ the member panel
// The panel on a headless toolkit tree that holds the chat window's panel controls.
class PanelTree {
public:
    DuiLib::CPaintManagerUI pm;
    // The skin is looked up under the resource path that the test environment sets, so a tree can
    // be built only after that set-up has run.
    explicit PanelTree(const wchar_t* skin = L"group_panel_test.xml") {
        DuiLib::CDialogBuilder builder;
        DuiLib::CControlUI* root = builder.Create(skin, static_cast<UINT>(0), nullptr, &pm);
        // An EXPECT does not stop the constructor, so the root is tested again before it is
        // attached.
        EXPECT_TRUE(root) << "panel skin";
        if (root) pm.AttachDialog(root);
        // There is no real window to take a size from, so the layout gets a fixed area of 200 by
        // 600.
        pm.SetClientSizeForTest(200, 600);
    }
};

// The ids of the list's rows, in list order.
inline std::vector<uint32_t> RowOrder(zqChatGroupLogic& panel) {
    // Relies on each row carrying its user id as its tag. A panel without a list gives an empty
    // result.
    std::vector<uint32_t> ids;
    DuiLib::CContainerUI* list = panel.MemberList();
    for (int i = 0; list && i < list->GetCount(); ++i) ids.push_back(uint32_t(list->GetItemAt(i)->GetTag()));
    return ids;
}

}  // namespace grouptest
