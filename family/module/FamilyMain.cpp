/*
 * Runs the client side of the family feature: the family list, the login and reconnect cycle on
 * connection 3, creating and joining, and the hand-over to the detail, member and chat parts.
 * Initial registers for network messages and creates the window, and Init finds the controls. A
 * successful connect sends the login, and its reply clears old state and requests the lists.
 * OnSocketMessage validates messages before the handlers write them to the store, from which the
 * rows are then redrawn. m_items holds a record per listed family, m_madeItems those whose
 * controls exist, both under m_itemsLock.
 */
#include "family/module/FamilyMain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "family/group/GroupHost.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/protocol/FamilyValidator.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

using namespace DuiLib;

// Static because the mouse hook procedure is a plain callback without an object. The window handle
// also tells Initial that a family window already exists.
HWND zqFamilyMain::s_familyWindow = nullptr;
HHOOK zqFamilyMain::s_mouseHook = nullptr;

namespace {

constexpr int kTipMilliseconds = 3000;
constexpr DWORD kClickAfterDoubleClickMs = 200;
constexpr int kNameMaxChars = 7;
constexpr int kListHeight = 269;
constexpr size_t kShowWindowDataSize = 14;   // u8 show, 3 unread, int x, int y, u8 a, u8 b

// -1 stands for not read yet. Zero cannot serve for that, since it is the area's default when the
// file has no entry.
int g_areaId = -1;
int g_agentId = -1;

// Builds a full path on purpose: the profile functions look for a bare file name in the Windows
// directory. When the buffer is too small, GetCurrentDirectoryW returns the size it needs, so a
// result of MAX_PATH or more counts as no directory.
std::wstring WbConfigFile() {
    wchar_t dir[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    std::wstring path(dir, n < MAX_PATH ? n : 0);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + L"wbConfig.ini";
}

// The format must hold exactly one int conversion, and the finished text has to fit in 128
// characters with its terminator.
std::wstring Format(const wchar_t* format, int value) {
    wchar_t text[128];
    swprintf(text, 128, format, value);
    return text;
}

SUserDetailInfo* Me() { return XConfigData::Inst()->GetUserDetailInfo(); }
// Zero means that no user details are loaded. OnSocketConnect then sends no login, and OnOneGroup
// takes care not to match it with a master id of zero.
uint32_t MyUserId() { return Me() ? Me()->dwUserID : 0; }

// A control's OnNotify brings other notifications as well as clicks. The button handlers pass
// their parameter through here and do nothing when the result is null.
const TNotifyUI* ClickOf(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0 ? msg : nullptr;
}

}  // namespace

// One instance for the library, created at first use and returned by reference so that a caller
// can fill it in. An empty entry makes the code below use the real system call.
FamilyModuleSeams& GetFamilyModuleSeams() {
    static FamilyModuleSeams seams;
    return seams;
}

// Reads the file once and keeps the value, so a later change to the file goes unnoticed until
// ForgetFamilyAreaCache. The log line appears only on an actual read. A missing entry gives area
// 0, while the agent id below defaults to 1.
int GetFamilyAreaID() {
    if (g_areaId >= 0) return g_areaId;
    const std::wstring path = WbConfigFile();
    g_areaId = int(GetPrivateProfileIntW(L"Area", L"AreaID", 0, path.c_str()));
    XClientCommon::Print_Log("Family_", "GetFamilyAreaID----AreaID:%d,Path:%S", g_areaId, path.c_str());
    return g_areaId;
}

int GetFamilyAgentID() {
    if (g_agentId >= 0) return g_agentId;
    const std::wstring path = WbConfigFile();
    g_agentId = int(GetPrivateProfileIntW(L"WBID", L"ID", 1, path.c_str()));
    XClientCommon::Print_Log("Family_", "GetFamilyAgentID----iAgentID:%d,Path:%S", g_agentId, path.c_str());
    return g_agentId;
}

void ForgetFamilyAreaCache() {
    g_areaId = -1;
    g_agentId = -1;
}

// m_detail is built from m_pStore, so the class has to declare m_pStore before it: members are
// initialised in the order of their declaration, not of this list. A null store selects the shared
// instance.
zqFamilyMain::zqFamilyMain(ILogicModeMgr* manager, IMainLogicMode* mainMode, FamilyDataStore* store)
    : WindowImplBase(mainMode ? mainMode->GetSkinObserver() : nullptr),
      m_pManager(manager), m_pMainMode(mainMode), m_pStore(store ? store : FamilyDataStore::Inst()),
      m_detail(mainMode, m_pStore) {}

// The hook goes first, so no click reaches MouseHookProc while the rest is taken down. The static
// handle is cleared before the window is destroyed, so it never names a dead window. Deleting the
// records does not delete the controls they point to.
zqFamilyMain::~zqFamilyMain() {
    if (s_mouseHook) {
        UnhookWindowsHookEx(s_mouseHook);
        s_mouseHook = nullptr;
    }
    for (auto& entry : m_items) delete entry.second;
    m_items.clear();
    if (IsWindow(m_hWnd)) {
        if (s_familyWindow == m_hWnd) s_familyWindow = nullptr;
        DestroyWindow(m_hWnd);
    }
}

HWND zqFamilyMain::FamilyWindow() { return s_familyWindow; }

// When the mouse message being handled was made, not when it is handled: the double-click opens
// the chat window, which takes long enough that the click following it is handled well past the
// guard while it was given a few milliseconds after the double-click.
DWORD zqFamilyMain::InputTime() const {
    const auto time = GetFamilyModuleSeams().inputTime;
    return time ? time() : DWORD(GetMessageTime());
}

// m_bReconnecting mirrors whether the reconnect timer runs, and OnSocketConnect relies on it. That
// timer must therefore be started and stopped through this pair, not by calling the system
// directly.
void zqFamilyMain::SetTimerFor(UINT id, UINT ms) {
    if (id == TIMER_FAMILY_RECONNECT) m_bReconnecting = true;
    if (auto set = GetFamilyModuleSeams().setTimer) set(m_hWnd, id, ms);
    else if (m_hWnd) ::SetTimer(m_hWnd, id, ms, nullptr);
}

void zqFamilyMain::KillTimerFor(UINT id) {
    if (id == TIMER_FAMILY_RECONNECT) m_bReconnecting = false;
    if (auto kill = GetFamilyModuleSeams().killTimer) kill(m_hWnd, id);
    else if (m_hWnd) ::KillTimer(m_hWnd, id);
}

void zqFamilyMain::ShowTip(const wchar_t* text, HWND parent) {
    if (auto show = GetFamilyModuleSeams().showTip) show(text, parent, kTipMilliseconds, 0, 0);
    else XCommonLogicFunc::ShowNormalTip(text, parent, kTipMilliseconds, 0, 0);
}

void zqFamilyMain::SendFamily(uint32_t sub, const void* data, size_t length) {
    if (!m_pMainMode) return;
    m_pMainMode->SendData(m_pMainMode->GetSocket(3), data, int(length), int(FAMILY_MAIN_ID), int(sub), 0, 0);
}

// Calls the other module directly, on the same stack. Callers pass the address of a local
// variable, such as hasGroup or one, so the data is valid only until OnLogicMsg returns. A module
// that is not there is skipped without notice.
void zqFamilyMain::SendLogicTo(int target, int id, void* data, int length) {
    ILogicMode* module = m_pManager ? m_pManager->GetLogic(target) : nullptr;
    if (!module) return;
    LogicMsgHead head = {id};
    module->OnLogicMsg(&head, data, length, nullptr);
}

// ------------------------------------------------------------------ start

int zqFamilyMain::Initial(void*, void*, LogicInfo& info) {
    m_info = info;
    if (m_pManager) {
        m_pManager->RegNetMsg(m_info.nLogicID, int(FAMILY_MAIN_ID), this);
        m_pManager->RegNetMsg(m_info.nLogicID, int(VIP_MAIN_ID), this);
        m_pManager->RegNetMsg(m_info.nLogicID, int(IGNORED_MAIN_ID), this);
    }
    m_bPopupMode = m_pMainMode && m_pMainMode->IsPopupMode();
    // An existing family window is kept: this object then returns with its message registrations
    // made but creates no window of its own.
    if (s_familyWindow && IsWindow(s_familyWindow)) return 0;
    const HWND parent = m_pMainMode ? m_pMainMode->GetFrameHwnd() : nullptr;
    const DWORD style = m_bPopupMode ? 0x96C80000u : 0x56000000u;
    Create(parent, L"", style, 0, 0, 0, 0, 0);
    // A failed creation still returns 0, but leaves s_familyWindow null, so a later Initial can
    // try again.
    if (!m_hWnd) return 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    s_familyWindow = m_hWnd;
    if (m_bPopupMode) {
        // Limited to the current thread, the hook sees only mouse messages handled by it. Leaving
        // the popup for another program is noticed through the loss of focus or activation in
        // MessageHandler.
        s_mouseHook = SetWindowsHookExW(WH_MOUSE, MouseHookProc, nullptr, GetCurrentThreadId());
        if (!s_mouseHook) XClientCommon::DebugPrintf("SetWindowsHookEx失败");
    }
    return 0;
}

// Only posts a message, so that the hiding happens in MessageHandler and not inside the hook. Both
// the point and the window rectangle are in screen coordinates. Each path ends in CallNextHookEx,
// because other hooks must still get the event, and a negative code has to be passed on untouched.
LRESULT CALLBACK zqFamilyMain::MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == WM_LBUTTONDOWN && s_familyWindow && lParam) {
        const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        RECT rc;
        if (GetWindowRect(s_familyWindow, &rc) && !PtInRect(&rc, mouse->pt)) {
            ::PostMessageW(s_familyWindow, WM_FAMILY_CLICK_OUTSIDE, 0, 0);
        }
    }
    return CallNextHookEx(s_mouseHook, code, wParam, lParam);
}

void zqFamilyMain::Init() {
    m_bPopupMode = m_pMainMode && m_pMainMode->IsPopupMode();
    // In popup mode the controls are in this window's own skin, otherwise in the main mode's.
    // Without a manager each lookup gives null, which is why the code below tests every control
    // before using it.
    m_pLookupManager = m_bPopupMode ? &m_paintManager : (m_pMainMode ? m_pMainMode->GetPaintMgr() : nullptr);
    CPaintManagerUI* pm = m_pLookupManager;
    auto find = [pm](const wchar_t* name) { return pm ? pm->FindControl(name) : nullptr; };
    if (CControlUI* list = find(L"DeskListUI_GroupList")) {
        m_pGroupList = static_cast<CContainerUI*>(list->GetInterface(L"Container"));
    }
    m_pAddButton = find(L"ButtonUI_AddGroup");
    m_pCreatePanel = find(L"ver_CreateGroup");
    m_pRankPanel = find(L"VerticalLayoutUI_RankFamily");
    m_pNameEdit = find(L"EditUI_CrateGroup_Name");
    m_pTipPanel = find(L"ver_familygroup_tip");
    m_pTipText = find(L"TextUI_groupTip_desc");

    auto attach = [&](const wchar_t* name, bool (zqFamilyMain::*handler)(void*)) {
        if (CControlUI* control = find(name)) control->OnNotify += MakeDelegate(this, handler);
    };
    attach(L"ButtonUI_AddGroup", &zqFamilyMain::OnAddGroup);
    attach(L"ButtonUI_CreateGroup_close", &zqFamilyMain::OnCloseCreate);
    attach(L"ButtonUI_DoCreate", &zqFamilyMain::OnDoCreate);
    attach(L"ButtonUI_groupTip_close", &zqFamilyMain::OnCloseTip);
    if (m_bPopupMode) attach(L"ButtonUI_U3D_CloseMainHall", &zqFamilyMain::OnCloseMainHall);

    if (m_pAddButton) m_pAddButton->SetToolTip(L"创建家族");
    if (m_pGroupList) {
        if (auto* desk = static_cast<DeskListUI*>(m_pGroupList->GetInterface(L"DeskList"))) {
            desk->SetFixedColumns(1);
            // An area may hold 10,000 families: a row is made from the item skin only when it
            // comes into view.
            desk->SetVirtual(true);
            desk->OnMakeRow += MakeDelegate(this, &zqFamilyMain::OnMakeGroupRow);
        }
        // Fixed and maximum height are the same, so a long list scrolls instead of growing.
        m_pGroupList->SetFixedHeight(kListHeight);
        m_pGroupList->SetMaxHeight(kListHeight);
        if (CScrollBarUI* bar = m_pGroupList->GetVerticalScrollBar()) {
            bar->SetFixedWidth(19);
            bar->SetStateImage(L"button1", L"srollbar\\up.png", 76, 17);
            bar->SetStateImage(L"button2", L"srollbar\\down.png", 76, 17);
            bar->SetStateImage(L"thumb", L"srollbar\\thumb.png", 76, 40);
            bar->SetStateImage(L"bk", L"srollbar\\bk.png", 76, 17);
            bar->SetBkNormalImage(L"srollbar\\bk.png");
            bar->SetBkHotImage(L"srollbar\\bk.png");
            bar->SetBkPushedImage(L"srollbar\\bk.png");
        }
    }
    if (m_pNameEdit) {
        if (auto* edit = static_cast<CEditUI*>(m_pNameEdit->GetInterface(L"Edit"))) edit->SetMaxChar(kNameMaxChars);
    }
    if (m_pCreatePanel) m_pCreatePanel->SetVisible(false);
    if (m_pTipPanel) m_pTipPanel->SetVisible(false);
    // The create button stays hidden until AddButtonStep has learned from the store that the user
    // belongs to no family.
    if (m_pAddButton) m_pAddButton->SetVisible(false);
    ChatCreate();
    WindowImplBase::Init();
}

// ------------------------------------------------------------------ connection and login

int zqFamilyMain::OnSocketConnect(int socket, bool ok) {
    // Results of other connections arrive here too. Negative ids are turned away before the
    // comparison, so an unset id cannot match another unset one.
    if (!m_pMainMode || socket < 0 || socket != m_pMainMode->GetSocket(3)) return 0;
    if (!ok) {
        // The frame reports no close after a failed connect: without this a family server that
        // is down at start-up would never be tried again. A failed attempt of the running cycle
        // leaves it alone, or a server that stays down would be tried at every tick.
        if (m_bDisconnected && !m_bReconnecting) {
            m_nReconnectTicks = 0;
            SetTimerFor(TIMER_FAMILY_RECONNECT, 1000);
        }
        // The frame gives a failed socket's id to the next connection it makes (a game room's,
        // say): kept as the family socket, the cycle's close at 20 ticks would close that one.
        m_pMainMode->ClearSocket(3);
        return 0;
    }
    // Clearing the flag is enough to end a running cycle: the timer stops itself at its next tick
    // in OnReconnectTimer.
    m_bDisconnected = false;
    const uint32_t userId = MyUserId();
    // Without a user id no login can be sent. The connection stays open, but nothing is requested
    // on it.
    if (userId == 0) return 0;
    const FamilyBytes body = BuildLoginRequest(userId);
    SendFamily(FAMILY_SUB_LOGIN, body.data(), body.size());
    return 0;
}

// Open transfers are aborted before the state they belong to is cleared. With the tick count at 0,
// the first tick a second later already tries to connect. The blink timer stops here because there
// are no rows left to mark, and it starts again with the next login.
int zqFamilyMain::OnSocketClose(int socket) {
    if (!m_pMainMode || socket < 0 || socket != m_pMainMode->GetSocket(3)) return 0;
    XClientCommon::Print_Log("Family_", "zqFamilyMain::OnSocketClose");
    ChatAbortTransfers();
    ResetFamilyState();
    m_bDisconnected = true;
    m_nReconnectTicks = 0;
    SetTimerFor(TIMER_FAMILY_RECONNECT, 1000);
    KillTimerFor(TIMER_FAMILY_BLINK);
    return 0;
}

// One attempt per round of kReconnectEveryTicks. With 20 ticks of a second each, tick 1 connects,
// ticks 2 to 19 wait, and tick 20 closes the socket and sets the count to 0, so tick 21 connects
// again. The close gives up an attempt that has had no answer by then.
void zqFamilyMain::OnReconnectTimer() {
    if (!m_bDisconnected) {
        m_nReconnectTicks = 0;
        KillTimerFor(TIMER_FAMILY_RECONNECT);
        return;
    }
    if (m_nReconnectTicks == 0 && m_pMainMode) m_pMainMode->ConnectServer(0, 0, 3);
    if (++m_nReconnectTicks >= kReconnectEveryTicks) {
        if (m_pMainMode) m_pMainMode->CloseSocket(m_pMainMode->GetSocket(3), false);
        m_nReconnectTicks = 0;
    }
}

// A refused login is only logged. The connection stays up and no list is requested.
void zqFamilyMain::OnLoginRes(const NetMessageHead& head) {
    if (head.uHandleCode != 0) {
        XClientCommon::Print_Log("Family_", "zqFamilyMain::OnLoginRes  fail code:%d", int(head.uHandleCode));
        return;
    }
    OnLoginSucceeded();
}

// Old families and rows are cleared before the requests go out, so the replies fill an empty list.
// m_bFirstUserListPending makes OnGroupUserListRes report once per login whether there are
// members.
void zqFamilyMain::OnLoginSucceeded() {
    m_bFirstUserListPending = true;
    SetTimerFor(TIMER_FAMILY_BLINK, 500);
    ResetFamilyState();
    const uint32_t userId = MyUserId();
    const FamilyBytes cond = BuildCreateCondRequest(userId);
    SendFamily(FAMILY_SUB_CREATE_COND, cond.data(), cond.size());
    int area = m_nAreaID, agency = m_nAgencyID;
    // Ids received through LMS_FAMILY_AREA_INFO take precedence. Until such a message has come,
    // the values of the configuration file are used.
    if (!m_bHasRecvAreaInfo) {
        area = GetFamilyAreaID();
        agency = GetFamilyAgentID();
    }
    const FamilyBytes list = BuildListRequest(uint32_t(area), userId, uint32_t(agency));
    SendFamily(FAMILY_SUB_LIST, list.data(), list.size());
    XClientCommon::Print_Log("Family_", "login succ , start req list...AreaID:%d , AgencyID:%d  , m_bHasRecvAreaInfo: %d",
                             area, agency, int(m_bHasRecvAreaInfo));
}

// m_madeItems points to the same records as m_items, so both are emptied under one lock, or later
// updates would use deleted records. The highlight is reset as well, because OnMakeGroupRow would
// otherwise apply it to a row of the next list. The controls themselves go with RemoveAll.
void zqFamilyMain::ResetFamilyState() {
    MembersClear();
    ChatStopTimedSend();
    ChatHide();
    m_pStore->ClearAll();
    if (m_pTipPanel) m_pTipPanel->SetVisible(false);
    if (m_pCreatePanel) m_pCreatePanel->SetVisible(false);
    DetailHide();
    LockGuard guard(m_itemsLock);
    for (auto& entry : m_items) delete entry.second;
    m_items.clear();
    m_madeItems.clear();
    m_highlightId = 0;
    m_highlightJoin = false;
    if (m_pGroupList) m_pGroupList->RemoveAll();
}

// ------------------------------------------------------------------ dispatch

int zqFamilyMain::OnSocketMessage(int socket, NetMessageHead* head, void* body) {
    if (!head) return 0;
    const auto* bytes = static_cast<const uint8_t*>(body);
    // VIP changes are handled before the socket check, so they are taken from whichever connection
    // brings them. They still go through the validator.
    if (head->uMainID == VIP_MAIN_ID) {
        if (head->uAssistantID != VIP_SUB_LEVEL || !body) return 0;
        if (!IsFamilyMessageValid(*head, bytes)) {
            XClientCommon::Print_Log("Family_", "%s", FamilyDropLogLine(*head).c_str());
            return 0;
        }
        VipLevelChange change;
        if (ReadFixedBody(*head, bytes, change)) MembersVipChanged(change.uUserID, change.uVipLevel);
        return 0;
    }
    if (head->uMainID == IGNORED_MAIN_ID) return 0;
    if (!m_pMainMode || socket < 0 || socket != m_pMainMode->GetSocket(3)) return 0;
    if (head->uMainID != FAMILY_MAIN_ID) return 0;
    // Has to stay ahead of ChatDispatch and the switch: the handlers behind both read the body on
    // the strength of this check.
    if (!IsFamilyMessageValid(*head, bytes)) {
        XClientCommon::Print_Log("Family_", "%s", FamilyDropLogLine(*head).c_str());
        return 0;
    }
    // The chat part sees each valid family message first, including the ones handled below, so
    // both places can act on the same message.
    ChatDispatch(socket, head, body);
    switch (head->uAssistantID) {
    case FAMILY_SUB_GROUP_LIST:
        if (body) OnGroupListRes(*head, bytes);
        break;
    case FAMILY_SUB_USER_LIST:
        XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupUserListRes");
        if (body) OnGroupUserListRes(*head, bytes);
        break;
    case FAMILY_SUB_CREATE:
        // The message size counts the header too, so what remains must be exactly one group
        // record. OnOneGroup copies that many bytes without a check of its own.
        if (body && head->uMessageSize - sizeof(NetMessageHead) == sizeof(FamilyGroupRecord)) OnOneGroup(bytes);
        break;
    case FAMILY_SUB_JOIN:
        OnJoinResult(head->uHandleCode);
        break;
    case FAMILY_SUB_CREATE_COND:
        if (body) OnCreateCond(*head, bytes);
        break;
    case FAMILY_SUB_LOGIN:
        OnLoginRes(*head);
        break;
    case FAMILY_SUB_CREATE_RESULT:
        OnCreateResult(head->uHandleCode);
        break;
    default:
        break;
    }
    return 0;
}

void zqFamilyMain::OnGroupListRes(const NetMessageHead& head, const uint8_t* body) {
    const std::vector<FamilyGroupRecord> groups = ReadGroupList(head, body);
    XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupListRes GroupCount:%d", int(groups.size()));
    // One line per family, written together: an area's list holds up to 10,000 families, and
    // opening the log file once per line would cost more than the whole list.
    std::vector<std::string> lines;
    lines.reserve(groups.size());
    for (const FamilyGroupRecord& received : groups) {
        m_pStore->AddOrReplaceGroup(received);   // converts; the originals stay beside
        AddGroupItem(received.uGroupID);
        FamilyGroupRecord shown;
        // Read back from the store, because the log needs the converted name and not the bytes
        // that were received.
        if (m_pStore->GetGroup(received.uGroupID, shown)) {
            char line[128];
            std::snprintf(line, sizeof line, "zqFamilyMain::OnGroupListRes group list %d groupName:%s",
                          int(shown.uGroupID), shown.szGroupName);
            lines.emplace_back(line);
        }
    }
    XClientCommon::Print_LogLines("Family_", lines);
}

// The list can come in several parts, and each is merged into the store and shown at once. The
// code for the last part only adds a log line, so nothing may depend on the list being complete
// here.
void zqFamilyMain::OnGroupUserListRes(const NetMessageHead& head, const uint8_t* body) {
    XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupUserListRes 22");
    std::vector<FamilyUserItem> items;
    for (const FamilyUserRecord& record : ReadUserList(head, body)) items.push_back(MakeFamilyUserItem(record));
    m_pStore->MergeMembers(items);
    MembersRefresh();
    TopAndRefresh();
    AddButtonStep();
    if (m_bFirstUserListPending) {
        m_bFirstUserListPending = false;
        // Any member in the store counts, not just the user's own entry. The flag is dropped
        // before sending, so further parts of the same list do not report again.
        int hasGroup = m_pStore->GetMemberCount() > 0 ? 1 : 0;
        SendLogicTo(m_bPopupMode ? LOGIC_ID_HALL : LOGIC_ID_MAIN, LMS_FAMILY_HAS_GROUP, &hasGroup, sizeof hasGroup);
    }
    if (head.uHandleCode == kUserListLastPart) {
        XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupUserListRes GroupList_Finish");
    }
    FamilyUserItem me;
    if (m_pStore->GetMember(MyUserId(), me)) {
        XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupUserListRes Get My Info Success  uGroupID = %d",
                                 int(me.groupId));
    }
}

// Takes over only the ids and the two names; the other fields of the stored record stay zero. The
// body is a plain byte buffer, so it is copied into a record rather than cast, which avoids
// reading through a misaligned pointer.
void zqFamilyMain::OnOneGroup(const uint8_t* body) {
    FamilyGroupRecord received;
    std::memcpy(&received, body, sizeof received);
    FamilyGroupRecord kept = {};
    kept.uGroupID = received.uGroupID;
    kept.uMasterID = received.uMasterID;
    std::memcpy(kept.szMasterName, received.szMasterName, sizeof kept.szMasterName);
    std::memcpy(kept.szGroupName, received.szGroupName, sizeof kept.szGroupName);
    m_pStore->AddOrReplaceGroup(kept);
    AddGroupItem(kept.uGroupID);
    const uint32_t me = MyUserId();
    // The user is master of this family, so an entry is made from the local user details without
    // waiting for a member list. It must be in the store before TopAndRefresh and AddButtonStep,
    // which ask for the user's own family.
    if (kept.uMasterID == me && me != 0) {
        FamilyUserRecord master = {};
        master.uGroupID = kept.uGroupID;
        master.uUserID = me;
        std::memcpy(master.szName, kept.szMasterName, sizeof master.szName);
        master.uMemberKind = 1;
        master.uVipLevel = Me() ? uint32_t(Me()->nVipLevel) : 0;
        master.bOnline = 1;
        m_pStore->AddOrReplaceMember(MakeFamilyUserItem(master));
        MembersRefresh();
    }
    TopAndRefresh();
    AddButtonStep();
}

// ------------------------------------------------------------------ creation and joining

void zqFamilyMain::OnCreateCond(const NetMessageHead& head, const uint8_t* body) {
    FamilyCreateCond cond;
    // An unreadable body leaves the earlier condition in force.
    if (!ReadFixedBody(head, body, cond)) return;
    XClientCommon::Print_Log("Family_", "zqFamilyMain::OnConfigCreateFamilyMsgRes uVipLevel:%d,uLevel:%d",
                             int(cond.uVipLevel), int(cond.uLevel));
    m_pStore->SetCreateCondition(cond);
}

// The tip takes the place of the create panel, so the two are never left open together by this
// call.
void zqFamilyMain::ShowCreateTip(const wchar_t* text) {
    if (m_pCreatePanel) m_pCreatePanel->SetVisible(false);
    if (m_pTipPanel) m_pTipPanel->SetVisible(true);
    if (m_pTipText) m_pTipText->SetText(text);
}

// The VIP level is tested first, so a user who meets neither condition sees only the VIP text.
// With VIP 3 and a condition of 5, the tip names VIP5 and the create panel stays closed. Missing
// user details count as level 0.
bool zqFamilyMain::OnAddGroup(void* param) {
    if (!ClickOf(param)) return true;
    const int vip = Me() ? Me()->nVipLevel : 0;
    const int level = Me() ? Me()->nLevel : 0;
    const uint32_t needVip = m_pStore->GetVipLevel();
    const uint32_t needLevel = m_pStore->GetLevel();
    // Compared wide: a condition above INT_MAX is one nobody meets, not a negative one.
    if (int64_t(vip) < int64_t(needVip)) {
        ShowCreateTip(Format(L"VIP%d以上才能创建.", int(needVip)).c_str());
    } else if (int64_t(level) < int64_t(needLevel)) {
        ShowCreateTip(Format(L"等级Lv%d以上才能创建.", int(needLevel)).c_str());
    } else if (m_pCreatePanel) {
        m_pCreatePanel->SetVisible(true);
    }
    return true;
}

bool zqFamilyMain::OnCloseCreate(void* param) {
    if (ClickOf(param) && m_pCreatePanel) m_pCreatePanel->SetVisible(false);
    return true;
}

bool zqFamilyMain::OnCloseTip(void* param) {
    if (ClickOf(param) && m_pTipPanel) m_pTipPanel->SetVisible(false);
    return true;
}

bool zqFamilyMain::OnCloseMainHall(void* param) {
    if (!ClickOf(param)) return true;
    HideFamilyWindow();
    DetailHide();
    return true;
}

bool zqFamilyMain::OnDoCreate(void* param) {
    if (!ClickOf(param)) return true;
    const CDuiString typed = m_pNameEdit ? m_pNameEdit->GetText() : CDuiString();
    if (typed.IsEmpty()) {
        ShowTip(L"请输入家族名称！", m_hWnd);
        return true;
    }
    // The field's limit counts UTF-16 units and cuts a character outside the basic plane in half
    // when a pasted name runs over it. A half is no character, and would leave the whole name
    // unconvertible (an empty name sent): it is dropped.
    const std::wstring wide(typed.GetData());
    std::u16string name;
    // A high half followed by a low half is kept as a pair, and the index skips the second unit.
    // Six letters and a lone high half, filling the seven units of the field, are sent as the six
    // letters.
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = char16_t(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            name += c;
            name += char16_t(wide[++i]);
        } else if (c < 0xD800 || c > 0xDFFF) {
            name += c;
        }
    }
    // A name that consisted only of halves is empty by now and gets the same tip as an empty
    // field.
    if (name.empty()) {
        ShowTip(L"请输入家族名称！", m_hWnd);
        return true;
    }
    const std::string utf8 = WideToUtf8Text(name);
    const FamilyBytes body = BuildCreateRequest(MyUserId(), utf8);
    SendFamily(FAMILY_SUB_CREATE, body.data(), body.size());
    // The panel closes without waiting for the reply. A refusal arrives later through
    // OnCreateResult, and a new family as a group record in OnOneGroup.
    if (m_pCreatePanel) m_pCreatePanel->SetVisible(false);
    return true;
}

// Each code ends in a refusal or failure text, the unlisted ones with their number, so a success
// must not be routed here.
void zqFamilyMain::OnCreateResult(uint32_t code) {
    std::wstring text;
    switch (code) {
    case 2: text = L"不满足条件！"; break;
    case 3: text = L"已经创建了家族！"; break;
    case 4: text = L"已经加入家族！"; break;
    case 5: text = L"创建家族失败！已经存在相同的家族名！"; break;
    default: text = Format(L"创建家族失败！ code:%d", int(code)); break;
    }
    ShowTip(text.c_str(), m_pMainMode ? m_pMainMode->GetFrameHwnd() : nullptr);
}

// The request needs the master's id, which only the stored group has, so a family that is no
// longer in the store sends nothing. Highlighting group 0 hides the join button on the made rows
// in either case.
void zqFamilyMain::SendJoinRequest(uint32_t groupId) {
    FamilyGroupRecord group;
    if (m_pStore->GetGroup(groupId, group)) {
        const FamilyBytes body = BuildJoinRequest(MyUserId(), group.uMasterID, groupId);
        SendFamily(FAMILY_SUB_JOIN, body.data(), body.size());
    }
    HighlightGroup(0);
}

void zqFamilyMain::OnJoinResult(uint32_t code) {
    std::wstring text;
    switch (code) {
    // This only confirms that the request was passed on for the master to decide. Nothing in the
    // store changes here.
    case 1: text = L"您成功发送请求加入消息，请耐心等待族长通过！"; break;
    case 2: text = L"已经加入家族中"; break;
    case 3: text = L"家族不存在"; break;
    case 4: text = L"已经创建了家族"; break;
    case 6: text = L"该族人数已满,请加入其它家族"; break;
    default: text = Format(L"加入家族失败,code:%d", int(code)); break;
    }
    ShowTip(text.c_str(), m_pMainMode ? m_pMainMode->GetFrameHwnd() : nullptr);
}

// ------------------------------------------------------------------ list items

const FamilyGroupItem* zqFamilyMain::FindItem(uint32_t groupId) { return MadeItem(groupId); }

// The item of a family with its controls, making its row now when it has not come into view yet.
FamilyGroupItem* zqFamilyMain::MadeItem(uint32_t groupId) {
    LockGuard guard(m_itemsLock);
    auto it = m_items.find(groupId);
    if (it == m_items.end()) return nullptr;
    FamilyGroupItem* item = it->second;
    // child[0] shows whether the row has been built, because FillGroupItem sets either all the
    // children or none. MakeRow leads to OnMakeGroupRow, which fills this same record and locks
    // again on this thread, so m_itemsLock must be recursive.
    if (!item->child[0]) {
        auto* desk = m_pGroupList ? static_cast<DeskListUI*>(m_pGroupList->GetInterface(L"DeskList")) : nullptr;
        if (desk) desk->MakeRow(item->root);
    }
    // Tested again, since building the row may have failed. The lock ends with this return, so a
    // caller that uses the record has to hold m_itemsLock itself, as SetUnreadMark and
    // OnBlinkTimer do.
    return item->child[0] ? item : nullptr;
}

// Takes the seven children of a built item skin, sets them up, and tags `root` (the control the
// children's parent is) with the group id. False when a child is missing.
bool zqFamilyMain::FillGroupItem(FamilyGroupItem& item, CControlUI* root) {
    auto* container = root ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
    // The children are taken by position, so their order in the skin must follow the order of the
    // FamilyGroupItem constants. Further children behind them are allowed.
    bool complete = container && container->GetCount() >= FamilyGroupItem::ChildCount;
    for (int i = 0; complete && i < FamilyGroupItem::ChildCount; ++i) {
        item.child[i] = container->GetItemAt(i);
        complete = item.child[i] != nullptr;
    }
    if (!complete) {
        // A partly filled record would look like a finished row to the code that tests child[0],
        // and its pointers would dangle once the caller deletes the skin.
        for (CControlUI*& child : item.child) child = nullptr;
        return false;
    }
    item.child[FamilyGroupItem::Select]->OnNotify += MakeDelegate(this, &zqFamilyMain::OnGroupItemEvent);
    item.child[FamilyGroupItem::Join]->OnNotify += MakeDelegate(this, &zqFamilyMain::OnGroupItemEvent);
    item.child[FamilyGroupItem::Join]->SetVisible(false);
    item.child[FamilyGroupItem::Highlight]->SetVisible(false);
    item.child[FamilyGroupItem::NewMessage]->SetVisible(false);
    // OnGroupItemEvent reads the family id from the parent of the clicked control, which is this
    // root.
    root->SetTag(item.groupId);
    return true;
}

// The height of a row of the item skin, from one build of it: 0 when the skin is missing or
// lacks a child (no item is then shown), as every build of it would.
int zqFamilyMain::GroupItemHeight() {
    // A negative value means not measured yet. A good skin gives at least 1, even when it has no
    // fixed height, so 0 is free to mean a bad skin, and that result is remembered too instead of
    // building the skin again for each family.
    if (m_itemHeight >= 0) return m_itemHeight;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"zqFamilyGroup_ItemGroup.xml", static_cast<UINT>(0), nullptr, nullptr);
    FamilyGroupItem probe;
    const bool complete = FillGroupItem(probe, root);
    m_itemHeight = complete ? std::max(1, root->GetFixedHeight()) : 0;
    delete root;
    return m_itemHeight;
}

// A family that already has a row keeps it, and new values in the store reach it with its next
// update. In a virtual list only an empty shell is added here; otherwise the complete skin is
// built at once. When neither can be made, the family stays in the store but gets no row.
void zqFamilyMain::AddGroupItem(uint32_t groupId) {
    LockGuard guard(m_itemsLock);
    if (m_items.count(groupId) || !m_pGroupList) return;
    auto* desk = static_cast<DeskListUI*>(m_pGroupList->GetInterface(L"DeskList"));
    const bool later = desk && desk->IsVirtual();
    CControlUI* root = nullptr;
    auto* item = new FamilyGroupItem;
    item->groupId = groupId;
    if (later) {
        // A shell of the row's height holds the family's place (and the list's scroll range)
        // until the row comes into view; OnMakeGroupRow then builds the skin into it.
        const int height = GroupItemHeight();
        if (height > 0) {
            root = new CContainerUI;
            root->SetFixedHeight(height);
        }
    } else {
        CDialogBuilder builder;
        root = builder.Create(L"zqFamilyGroup_ItemGroup.xml", static_cast<UINT>(0), nullptr, nullptr);
        if (!FillGroupItem(*item, root)) {
            delete root;
            root = nullptr;
        }
    }
    if (!root) {
        XClientCommon::Print_Log("Family_", "zqFamilyMain::AddGroupItem bad item skin");
        delete item;
        return;
    }
    item->root = root;
    m_items[groupId] = item;
    // Only rows with controls belong in this list, because HighlightGroup and OnMemberRemoved use
    // the children of its entries without a test.
    if (!later) m_madeItems.push_back(item);
    m_pGroupList->Add(root);
    // For a shell this is the only place that sets the tag, and OnMakeGroupRow looks the family up
    // by it. A row built at once got the same tag in FillGroupItem.
    root->SetTag(groupId);
    UpdateGroupItem(groupId);
}

// Builds the skin as a child of the shell, so item.root remains the shell the list knows, while
// the buttons have the skin's own tagged root as their parent. A failed build leaves the shell
// blank but in place.
bool zqFamilyMain::OnMakeGroupRow(void* param) {
    auto* shell = static_cast<CControlUI*>(param);
    auto* into = shell ? static_cast<CContainerUI*>(shell->GetInterface(L"Container")) : nullptr;
    LockGuard guard(m_itemsLock);
    auto it = into ? m_items.find(uint32_t(shell->GetTag())) : m_items.end();
    // Refuses a tag without a family, a shell that is not this family's current root, and a row
    // that is already built. The last would otherwise get a second set of controls.
    if (it == m_items.end() || it->second->root != shell || it->second->child[0]) return true;
    FamilyGroupItem& item = *it->second;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"zqFamilyGroup_ItemGroup.xml", static_cast<UINT>(0), nullptr, nullptr);
    if (!FillGroupItem(item, root)) {
        delete root;
        return true;
    }
    into->Add(root);
    m_madeItems.push_back(&item);
    // What the row would show had it been made with the list: the last highlight, the texts.
    const bool hit = m_highlightId != 0 && item.groupId == m_highlightId;
    item.child[FamilyGroupItem::Join]->SetVisible(hit && m_highlightJoin);
    item.child[FamilyGroupItem::Highlight]->SetVisible(hit);
    UpdateGroupItem(item.groupId);
    return true;
}

void zqFamilyMain::UpdateGroupItem(uint32_t groupId) {
    LockGuard guard(m_itemsLock);
    auto it = m_items.find(groupId);
    // A row not made yet shows nothing: it is brought up to date when it is made.
    if (it == m_items.end() || !it->second->child[0]) return;
    FamilyGroupRecord group;
    if (!m_pStore->GetGroup(groupId, group)) return;
    FamilyGroupItem& item = *it->second;
    // The background alternates by the store's index, not by the place on screen: index 3 takes
    // the first picture and index 4 the second.
    const unsigned position = m_pStore->GetGroupIndex(groupId);
    item.root->SetBkImage(position % 2 ? L"FamilyGroup\\img_familylist_sel1.png"
                                       : L"FamilyGroup\\img_familylist_sel2.png");
    // Compared in 64 bits because having no family is a negative id. As a 32-bit unsigned value,
    // -1 would equal group id 4294967295.
    const bool own = int64_t(groupId) == int64_t(m_pStore->GetOwnGroupId());
    // Server texts become toolkit markup: escaped, so a name holding "<" shows as typed.
    const CDuiString name = EscapeMarkup(familygroup::AnsiToWide(group.szGroupName).c_str());
    std::wstring text = own ? L"<c #ffc200>" : L"<c #ffedb6>";
    text += name.GetData();
    text += L"</c>";
    item.child[FamilyGroupItem::Name]->SetText(text.c_str());
    item.child[FamilyGroupItem::Marker]->SetVisible(own);
}

// Every item that has its controls; one made later is brought up to date then. Each item's
// update depends on its own family only, so their order does not matter.
void zqFamilyMain::UpdateAllItems() {
    LockGuard guard(m_itemsLock);
    for (FamilyGroupItem* item : m_madeItems) UpdateGroupItem(item->groupId);
}

// Moves the row of the user's own family to the top of the list. This works for a shell too, since
// the root is moved and no controls are needed.
void zqFamilyMain::TopAndRefresh() {
    const int own = m_pStore->GetOwnGroupId();
    if (own >= 0 && m_pGroupList) {
        LockGuard guard(m_itemsLock);
        auto it = m_items.find(uint32_t(own));
        if (it != m_items.end()) m_pGroupList->SetItemIndex(it->second->root, 0);
    }
    UpdateAllItems();
}

void zqFamilyMain::AddButtonStep() {
    // A negative own id means no family, and only then may the user create one.
    if (m_pAddButton) m_pAddButton->SetVisible(m_pStore->GetOwnGroupId() < 0);
    UpdateAllItems();
}

// The choice is stored as well as applied, so that a row built later by OnMakeGroupRow shows the
// same state. Group 0 clears the highlight. The join button appears only on the highlighted row,
// and only while the user is in no family.
void zqFamilyMain::HighlightGroup(uint32_t groupId) {
    LockGuard guard(m_itemsLock);
    const bool inFamily = m_pStore->GetOwnGroupId() >= 0;
    m_highlightId = groupId;
    m_highlightJoin = !inFamily;
    for (FamilyGroupItem* item : m_madeItems) {
        const bool hit = groupId != 0 && item->groupId == groupId;
        item->child[FamilyGroupItem::Join]->SetVisible(hit && !inFamily);
        item->child[FamilyGroupItem::Highlight]->SetVisible(hit);
    }
}

bool zqFamilyMain::OnGroupItemEvent(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    if (!msg || !msg->pSender || !msg->sType) return true;
    const std::wstring type = msg->sType;
    const CDuiString sender = msg->pSender->GetName();
    CControlUI* parent = msg->pSender->GetParent();
    const uint32_t groupId = parent ? uint32_t(parent->GetTag()) : 0;
    if (sender == L"ButtonUI_Group_JoinGroup") {
        if (type == L"click") SendJoinRequest(groupId);
        return true;
    }
    if (sender != L"ButtonUI_Group_clickSelect") return true;
    // A double-click opens the chat for the user's own family only. On another family it just
    // records the time, which still suppresses the click that follows.
    if (type == L"dbclick") {
        m_lastDblClickTick = InputTime();
        if (int64_t(groupId) == int64_t(m_pStore->GetOwnGroupId())) {
            DetailHide();
            ChatOpen();
            SendLogicTo(LOGIC_ID_HALL, LMS_FAMILY_CHAT_OPENED, nullptr, 0);
        }
    } else if (type == L"click") {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
        // 0x00000010 is 32 ms, so that click is ignored. Without this guard the click after a
        // double-click would open the detail view over the chat.
        if (InputTime() - m_lastDblClickTick < kClickAfterDoubleClickMs) return true;
        HighlightGroup(groupId);
        POINT pt = msg->ptMouse;
        const int listLeft = m_pGroupList ? m_pGroupList->GetPos().left : 0;
        pt.x = listLeft + 10;
        const HWND mainWnd = m_pMainMode ? m_pMainMode->GetMainHwnd() : nullptr;
        // The popup converts the point from its own client area to the screen and then into the
        // main window's client area. In child mode it goes from the main window to the screen and
        // five pixels down. DetailOpen thus receives different coordinate spaces in the two modes.
        if (m_bPopupMode) {
            ClientToScreen(m_hWnd, &pt);
            if (mainWnd) ScreenToClient(mainWnd, &pt);
        } else {
            if (mainWnd) ClientToScreen(mainWnd, &pt);
            pt.y += 5;
        }
        DetailOpen(groupId, pt.x, pt.y);
    } else if (type == L"mouseenter") {
        HighlightGroup(groupId);
    }
    return true;
}

// This and the next two functions do nothing while there is no group panel, so the message
// handlers may call them at any time.
void zqFamilyMain::MembersClear() {
    if (m_pGroupPanel) m_pGroupPanel->ClearMemberItems();
}

void zqFamilyMain::MembersRefresh() {
    if (m_pGroupPanel) m_pGroupPanel->RefreshMembers();
}

void zqFamilyMain::MembersVipChanged(uint32_t userId, uint32_t vipLevel) {
    if (m_pGroupPanel) m_pGroupPanel->OnVipChanged(userId, vipLevel);
}

void zqFamilyMain::DetailHide() { m_detail.HideDetail(); }

void zqFamilyMain::DetailOpen(uint32_t groupId, int x, int y) { m_detail.ShowDetail(groupId, x, y); }

void zqFamilyMain::SetUnreadMark(int count) {
    const int own = m_pStore->GetOwnGroupId();
    LockGuard guard(m_itemsLock);
    // MadeItem builds the row if necessary, so the mark is set even on a family that has not been
    // scrolled into view.
    FamilyGroupItem* item = own >= 0 ? MadeItem(uint32_t(own)) : nullptr;
    if (item) item->child[FamilyGroupItem::NewMessage]->SetVisible(count > 0);
}

// Toggles the mark at each tick while there are unread messages, so with a 500 ms timer it is on
// for half a second and off for half a second. Once nothing is unread it has to be hidden
// explicitly, because the last toggle may have left it visible.
void zqFamilyMain::OnBlinkTimer() {
    const int own = m_pStore->GetOwnGroupId();
    LockGuard guard(m_itemsLock);
    FamilyGroupItem* item = own >= 0 ? MadeItem(uint32_t(own)) : nullptr;
    if (!item) return;
    CControlUI* mark = item->child[FamilyGroupItem::NewMessage];
    if (ChatUnreadTotal() < 1) {
        if (mark->IsVisible()) mark->SetVisible(false);
    } else {
        mark->SetVisible(!mark->IsVisible());
    }
}

void zqFamilyMain::OnMemberRemoved(uint32_t userId) {
    MembersRefresh();
    AddButtonStep();
    if (userId == MyUserId()) {
        {
            // Clears the mark on the made rows without asking for the own group id, which may no
            // longer name the family just left. The inner block releases the lock before
            // SendLogicTo calls into another module.
            LockGuard guard(m_itemsLock);
            for (FamilyGroupItem* item : m_madeItems) item->child[FamilyGroupItem::NewMessage]->SetVisible(false);
        }
        int one = 1;
        SendLogicTo(LOGIC_ID_HALL, LMS_FAMILY_LEFT, &one, sizeof one);
    }
}

// ------------------------------------------------------------------ logic messages, timers, hiding

int zqFamilyMain::OnLogicMsg(LogicMsgHead* head, void* data, int length, void*) {
    if (!head) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (head->nLogicMsgID) {
    case LMS_FAMILY_HIDE_DETAIL:
        DetailHide();
        break;
    case LMS_FAMILY_SHOW_WINDOW: {
        if (!bytes || length < int(kShowWindowDataSize)) break;
        const bool show = bytes[0] != 0;
        int x, y;
        // The position lies at bytes 4 and 8, behind the show byte and three unread ones. Copying
        // avoids any demand on the alignment of the data.
        std::memcpy(&x, bytes + 4, 4);
        std::memcpy(&y, bytes + 8, 4);
        const uint8_t a = bytes[12], b = bytes[13];
        // A nonzero a makes the message void here. A nonzero b addresses the chat instead of the
        // list window: show opens it, and hide does nothing.
        if (a != 0) break;
        if (b != 0) {
            if (show) {
                DetailHide();
                ChatOpen();
            }
            break;
        }
        if (!m_hWnd) break;
        ShowWindows(show, true);
        if (!show) DetailHide();
        // Tested after ShowWindows, so only a window that is really on screen is moved. Its size
        // and its place in the stacking order stay as they are.
        if (IsWindowVisible(m_hWnd)) SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        break;
    }
    case LMS_FAMILY_AREA_INFO: {
        if (!bytes || length < int(sizeof(LogicFamilyAreaInfo))) break;
        LogicFamilyAreaInfo area;
        std::memcpy(&area, bytes, sizeof area);
        m_nAreaID = area.AreaID;
        m_nAgencyID = area.AgencyID;
        // From here on OnLoginSucceeded uses these ids. Arriving after a login, they do not
        // request the list again but count from the next login.
        m_bHasRecvAreaInfo = true;
        break;
    }
    case LMS_NOTIFY_FAMILY_SET_SELF_CHAT:
        if (!bytes || length < 1) break;
        ChatSetSelfChat(bytes[0] != 0);
        XClientCommon::Print_Log("Family_", "LMS_NOTIFY_FAMILY_SET_SELF_CHAT  bEnableSelfChat = %d", int(bytes[0]));
        break;
    default:
        break;
    }
    return 0;
}

// Only hiding matters here: the detail and chat windows close with the mode, and becoming visible
// again does not reopen them.
void zqFamilyMain::ModeVisible(bool visible) {
    if (!m_hWnd || visible) return;
    DetailHide();
    ChatHide();
}

LRESULT zqFamilyMain::OnTimer(UINT nIDEvent, BOOL& bHandled) {
    if (nIDEvent == TIMER_FAMILY_RECONNECT) {
        OnReconnectTimer();
    } else if (nIDEvent == TIMER_FAMILY_BLINK) {
        OnBlinkTimer();
    } else {
        // Timers with other ids are reported as not handled, so that they remain available to
        // whoever set them.
        bHandled = FALSE;
        return 0;
    }
    bHandled = TRUE;
    return 0;
}

// Hiding tells every other skinned window to hide as well; a family window that is not shown
// (always so in child mode, where the list lives in the hall) must not hide the hall with it
// each time it loses the focus.
void zqFamilyMain::HideFamilyWindow() {
    if (m_hWnd && IsWindowVisible(m_hWnd)) ShowWindows(false, false);
}

// The focus moving into one of the popup's own children (the native edit of the name field) or
// the activation passing to a window it owns (its tip) is not the user leaving the popup.
static bool StaysWithin(HWND self, HWND other) {
    // other is null when the new window belongs to another program and Windows gives no handle for
    // it. That counts as leaving the popup.
    if (!self || !other) return false;
    if (other == self || ::IsChild(self, other)) return true;
    // IsChild finds nested child windows but not owned ones, so the chain of owners is followed
    // upwards. A tip owned by another tip that the popup owns still counts as staying.
    for (HWND owner = ::GetWindow(other, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER)) {
        if (owner == self) return true;
    }
    return false;
}

LRESULT zqFamilyMain::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // Left false on each path, so the messages seen here also go on to their normal handling.
    bHandled = false;
    // WM_KILLFOCUS names the window gaining the focus in wParam, WM_ACTIVATE names the other
    // window in lParam. For other messages the value means nothing, and the condition below does
    // not get as far as using it.
    const HWND other = uMsg == WM_KILLFOCUS ? HWND(wParam) : HWND(lParam);
    if (((uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || uMsg == WM_KILLFOCUS) &&
        !StaysWithin(m_hWnd, other)) {
        HideFamilyWindow();
        DetailHide();
        XClientCommon::DebugPrintf("XMainMode::MessageHandler WM_KILLFOCUS");
    } else if (uMsg == WM_FAMILY_CLICK_OUTSIDE) {
        // The hook posts its message for each outside click, even while the window is hidden.
        // Without this test such a click would close a detail view that is open on its own.
        if (m_hWnd && IsWindowVisible(m_hWnd)) {
            HideFamilyWindow();
            DetailHide();
        }
    }
    return 0;
}
