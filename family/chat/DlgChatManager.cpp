#include "family/chat/DlgChatManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "family/chat/ChatPhases.h"
#include "family/chat/ChatSeams.h"
#include "family/markup/IncomingText.h"
#include "family/markup/MarkupBuilders.h"
#include "family/module/FamilyMain.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"
#include "family/transfer/FileChunkReceive.h"
#include "family/ui/ChatHelpers.h"
#include "family/ui/MenuWnd.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/LogicRecords.h"

using namespace DuiLib;
using markup::Text;

namespace {

constexpr int kNarrowWidth = 658;
constexpr int kWideWidth = 776;
constexpr int kWindowHeight = 547;
constexpr int kTipMs = 3000;

SUserDetailInfo* Me() { return XConfigData::Inst()->GetUserDetailInfo(); }
uint32_t MyUserId() { return Me() ? uint32_t(Me()->dwUserID) : 0; }
std::wstring MyNickName() { return Me() ? std::wstring(Me()->szNickName) : std::wstring(); }

const TNotifyUI* ClickOf(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0 ? msg : nullptr;
}

std::wstring AnsiToWide(const char* text, int bytes) {
    if (!text || bytes <= 0) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, bytes, &out[0], n);
    return out;
}

std::wstring AnsiField(const char* field, size_t size) { return AnsiToWide(field, int(strnlen(field, size))); }

std::wstring Format(const wchar_t* format, int value) {
    wchar_t buffer[128];
    swprintf(buffer, 128, format, value);
    return buffer;
}

std::wstring Escaped(const std::wstring& text) { return EscapeMarkup(text.c_str()).GetData(); }

}  // namespace

zqDlgChatManager::zqDlgChatManager(zqFamilyMain* owner, IMainLogicMode* mainMode, ILogicModeMgr* manager,
                                   FamilyDataStore* store)
    : zqChatBase(mainMode, manager, store), m_pOwner(owner) {
    m_selfLogic.mainMode = mainMode;
    m_selfLogic.manager = manager;
}

zqDlgChatManager::~zqDlgChatManager() {
    // The workers report to this window: they stop before any of it goes.
    StopTransfers();
    LockGuard guard(m_chatLock);
    for (auto& entry : m_chatItems) delete entry.second;
    m_chatItems.clear();
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Rows removed since the last message loop turn wait for the manager's cleanup; it
        // runs now, while the window and everything the rows point at still exist.
        ::SendMessageW(m_hWnd, DuiLib::UIMSG_DELAYEDCLEAN, 0, 0);
        DestroyWindow(m_hWnd);
    }
}

// ------------------------------------------------------------------ creation

void zqDlgChatManager::CreateChatWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) return;
    Create(nullptr, L"", 0x10CF0000, 0);
    if (!m_hWnd) return;
    CenterWindow_s();
    if (m_pMaxButton) m_pMaxButton->SetVisible(true);
    if (m_pRestoreButton) m_pRestoreButton->SetVisible(false);
    SizeWindow();
    ::ShowWindow(m_hWnd, SW_HIDE);
    m_bShown = false;
    Store().AddListener(m_hWnd);
    m_selfLogic.owner = m_hWnd;
    m_selfLogic.paintManager = &m_paintManager;
    // The capture folder is made afresh only under a program folder we know for sure.
    wchar_t exe[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    const size_t slash = folder.find_last_of(L'\\');
    if (n > 0 && n < MAX_PATH && slash != std::wstring::npos && folder.size() > 3 && folder[1] == L':' &&
        folder[2] == L'\\') {
        folder = folder.substr(0, slash + 1) + L"ZqImGrablet\\Family\\";
        XClientCommon::DelDirectory(folder.c_str());
        XClientCommon::CreateDir(folder.c_str());
    }
}

void zqDlgChatManager::Init() {
    auto container = [&](const wchar_t* name) {
        CControlUI* c = m_paintManager.FindControl(name);
        return c ? static_cast<CContainerUI*>(c->GetInterface(L"Container")) : nullptr;
    };
    m_pRightArea = container(L"ver_right_chatArea");
    if (m_pRightArea) {
        CDialogBuilder builder;
        if (CControlUI* area = builder.Create(L"zqFamilyGroup_chat.xml", static_cast<UINT>(0), nullptr, &m_paintManager)) {
            m_pRightArea->Add(area);
        }
    }
    zqChatBase::Init();
    struct Wiring {
        const wchar_t* name;
        bool (zqDlgChatManager::*handler)(void*);
    };
    const Wiring wiring[] = {
        {L"ButtonUI_CloseChatWnd", &zqDlgChatManager::OnCloseChatClick},
        {L"ButtonUI_SendMsg", &zqDlgChatManager::OnSendClick},
        {L"btn_close", &zqDlgChatManager::OnCloseClick},
        {L"btn_min", &zqDlgChatManager::OnMinClick},
        {L"btn_max", &zqDlgChatManager::OnMaxClick},
        {L"btn_restore", &zqDlgChatManager::OnRestoreClick},
        {L"btn_setup", &zqDlgChatManager::OnSetupClick},
        {L"ButtonUI_OnTimeSend", &zqDlgChatManager::OnTimedSendClick},
    };
    for (const Wiring& w : wiring) {
        if (CControlUI* c = m_paintManager.FindControl(w.name)) c->OnNotify += MakeDelegate(this, w.handler);
    }
    m_pMaxButton = m_paintManager.FindControl(L"btn_max");
    m_pRestoreButton = m_paintManager.FindControl(L"btn_restore");
    m_pSetupButton = m_paintManager.FindControl(L"btn_setup");
    m_pTimedSendButton = m_paintManager.FindControl(L"ButtonUI_OnTimeSend");
    if (m_pSetupButton) m_pSetupButton->SetToolTip(L"设置");
    if (m_pTimedSendButton) m_pTimedSendButton->SetVisible(false);
    m_pChatList = container(L"DeskListUI_Mgr_MyChatList");
    m_pLeftPanel = m_paintManager.FindControl(L"mgr_hor_left_list");
    m_pGroupPanel = m_paintManager.FindControl(L"hor_group_chat_right");
    GroupInit();
    if (m_pMaxButton) m_pMaxButton->SetVisible(true);
    if (m_pRestoreButton) m_pRestoreButton->SetVisible(false);
    SizeWindow();
    if (m_pSetupButton) m_pSetupButton->SetVisible(false);
    std::wstring icon = FamilyUi::GetAppDir() + L"clientres\\FamilyGroup\\family_group.ico";
    for (auto& c : icon) if (c == L'/') c = L'\\';
    m_icon.reset(static_cast<HICON>(LoadImageW(nullptr, icon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE)));
    if (m_icon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon.get()));
    UpdateTimedSendImage();
}

LRESULT zqDlgChatManager::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 0;
}

// ------------------------------------------------------------------ showing

void zqDlgChatManager::OpenChatWindow() {
    CreateChatWindow();
    if (!m_hWnd) return;
    std::wstring title = XClientCommon::GetProudectName();
    title += L"家族";
    SetWindowTextW(m_hWnd, title.c_str());
    ShowWindows(true, true);
    OpenChatItem(0);
    std::vector<int> withUnread;
    for (const auto& entry : m_unread) {
        if (entry.second > 0) withUnread.push_back(entry.first);
    }
    for (int id : withUnread) OpenChatItem(id);
    int select = 0;
    for (int id : withUnread) {
        if (id >= 0) {
            select = id;
            break;
        }
    }
    SelectChat(select);
    LayOut();
    SetForegroundWindow(m_hWnd);
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    FamilyGroupRecord own;
    const bool master = Store().GetOwnMasterGroup(own);
    if (m_pSetupButton) m_pSetupButton->SetVisible(master);
    if (m_pTimedSendButton) m_pTimedSendButton->SetVisible(master);
    if (master) UpdateTimedSendImage();
}

void zqDlgChatManager::HideChatWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) ShowWindows(false, false);
    SetupHide();
}

bool zqDlgChatManager::IsChatWindowShown() const { return m_hWnd && IsWindow(m_hWnd) && IsWindowVisible(m_hWnd); }

// ------------------------------------------------------------------ layout

void zqDlgChatManager::SizeWindow() {
    if (!m_hWnd) return;
    const int width = RowCount() < 2 ? kNarrowWidth : kWideWidth;
    m_paintManager.SetMinInfo(width, kWindowHeight);
    RECT rc = {};
    GetWindowRect(m_hWnd, &rc);
    SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, width, kWindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void zqDlgChatManager::LayOut() {
    if (!m_pLeftPanel || !m_hWnd) return;
    const bool wide = RowCount() > 1;
    if (m_pLeftPanel->IsVisible() == wide) return;
    m_pLeftPanel->SetVisible(wide);
    const int width = wide ? kWideWidth : kNarrowWidth;
    m_paintManager.SetMinInfo(width, kWindowHeight);
    if (m_pRestoreButton && m_pRestoreButton->IsVisible()) {
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else {
        RECT rc = {};
        GetWindowRect(m_hWnd, &rc);
        SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, width, kWindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ------------------------------------------------------------------ rows

size_t zqDlgChatManager::RowCount() {
    LockGuard guard(m_chatLock);
    return m_chatItems.size();
}

const ChatListItem* zqDlgChatManager::FindRow(int chatId) {
    LockGuard guard(m_chatLock);
    auto it = m_chatItems.find(chatId);
    return it == m_chatItems.end() ? nullptr : it->second;
}

int zqDlgChatManager::UnreadOf(int chatId) const {
    auto it = m_unread.find(chatId);
    return it == m_unread.end() ? 0 : it->second;
}

int zqDlgChatManager::GetUnreadTotal() const {
    int total = 0;
    for (const auto& entry : m_unread) total += entry.second;
    return total;
}

void zqDlgChatManager::OpenChatItem(int chatId) {
    LockGuard guard(m_chatLock);
    if (chatId < 0 || m_chatItems.count(chatId) || !m_pChatList) return;
    if (chatId == 0 && Store().GetOwnGroupId() < 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"zqFamilyGroup_ItemMgr.xml", static_cast<UINT>(0), nullptr, nullptr);
    auto* container = root ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
    auto* item = new ChatListItem;
    bool complete = container && container->GetCount() >= ChatListItem::ChildCount;
    for (int i = 0; complete && i < ChatListItem::ChildCount; ++i) {
        item->child[i] = container->GetItemAt(i);
        complete = item->child[i] != nullptr;
    }
    if (!complete) {
        XClientCommon::Print_Log("Family_", "zqDlgChatManager::OpenChatItem bad item skin");
        delete item;
        delete root;
        return;
    }
    item->root = root;
    item->chatId = chatId;
    item->child[ChatListItem::Select]->SetContextMenuUsed(true);
    item->child[ChatListItem::Select]->OnNotify += MakeDelegate(this, &zqDlgChatManager::OnRowEvent);
    item->child[ChatListItem::Close]->OnNotify += MakeDelegate(this, &zqDlgChatManager::OnRowEvent);
    item->child[ChatListItem::Close]->SetVisible(false);
    item->child[ChatListItem::UnreadBack]->SetVisible(false);
    item->child[ChatListItem::UnreadCount]->SetVisible(false);
    m_chatItems[chatId] = item;
    m_pChatList->Add(root);
    root->SetTag(UINT_PTR(chatId));
    UpdateRow(chatId);
    LayOut();
    if (Store().IsMaster(uint32_t(chatId))) ReorderRows();
}

void zqDlgChatManager::ReorderRows() {
    FamilyGroupRecord own;
    const int ownId = Store().GetOwnGroupId();
    if (ownId < 0 || !Store().GetGroup(uint32_t(ownId), own) || !m_pChatList) return;
    int index = 0;
    auto family = m_chatItems.find(0);
    if (family != m_chatItems.end()) m_pChatList->SetItemIndex(family->second->root, index++);
    auto master = m_chatItems.find(int(own.uMasterID));
    if (master != m_chatItems.end()) m_pChatList->SetItemIndex(master->second->root, index);
}

std::wstring zqDlgChatManager::MemberName(uint32_t userId) {
    FamilyUserItem member;
    if (!Store().GetMember(userId, member)) return std::wstring();
    return AnsiField(member.name, sizeof member.name);
}

void zqDlgChatManager::UpdateRow(int chatId) {
    LockGuard guard(m_chatLock);
    auto it = m_chatItems.find(chatId);
    if (it == m_chatItems.end()) return;
    ChatListItem& item = *it->second;
    std::wstring icon, name;
    bool known = false;
    if (chatId == 0) {
        FamilyGroupRecord own;
        const int ownId = Store().GetOwnGroupId();
        if (ownId >= 0 && Store().GetGroup(uint32_t(ownId), own)) {
            icon = L"{i FamilyGroup\\icon_groupSmall.png}";
            name = AnsiField(own.szGroupName, sizeof own.szGroupName);
            known = true;
        }
    } else {
        FamilyUserItem member;
        if (Store().GetMember(uint32_t(chatId), member)) {
            icon = Store().IsMaster(uint32_t(chatId)) ? L"{i FamilyGroup\\ZQChat\\icon_zuzhang.png}"
                                                       : L"{i FamilyGroup\\ZQChat\\icon_user.png}";
            name = AnsiField(member.name, sizeof member.name);
            known = true;
        }
    }
    if (known) {
        item.child[ChatListItem::Icon]->SetText(icon.c_str());
        item.child[ChatListItem::Name]->SetText((L"<c #000001>" + Escaped(name) + L"</c>").c_str());
        item.child[ChatListItem::Select]->SetToolTip(name.c_str());
    }
    UpdateUnreadDisplay(item);
}

void zqDlgChatManager::UpdateUnreadDisplay(ChatListItem& item) {
    const int count = UnreadOf(item.chatId);
    item.child[ChatListItem::UnreadBack]->SetVisible(count > 0);
    item.child[ChatListItem::UnreadCount]->SetVisible(count > 0);
    item.child[ChatListItem::UnreadCount]->SetText(Format(L"%d", count).c_str());
}

void zqDlgChatManager::DeleteChatItem(int chatId) {
    LockGuard guard(m_chatLock);
    auto it = m_chatItems.find(chatId);
    if (it == m_chatItems.end()) {
        XClientCommon::Print_Log("Family_", "zqDlgChatManager::DelOneChatItemCtrl fail ...iUserID=%d  ,curSize=%d",
                                 chatId, int(m_chatItems.size()));
        return;
    }
    ChatListItem* item = it->second;
    m_chatItems.erase(it);
    if (m_pChatList) m_pChatList->Remove(item->root);   // the list frees the row's controls
    delete item;
    if (chatId == m_nCurrentChat) {
        m_nCurrentChat = -1;
        if (!m_chatItems.empty()) SelectChat(m_chatItems.begin()->first);
    }
    LayOut();
    if (m_chatItems.empty()) HideChatWindow();
}

void zqDlgChatManager::ShowPrivateTitle(uint32_t userId) {
    CControlUI* title = m_paintManager.FindControl(L"LabelUI_ChatTitle");
    CControlUI* sign = m_paintManager.FindControl(L"LabelUI_ChatSign");
    m_selfLogic.targetUserId = userId;
    FamilyGroupRecord own;
    const int ownId = Store().GetOwnGroupId();
    const bool hasFamily = ownId >= 0 && Store().GetGroup(uint32_t(ownId), own);
    if (hasFamily && own.uMasterID == userId) {
        if (title) title->SetText(AnsiField(own.szMasterName, sizeof own.szMasterName).c_str());
        if (sign) sign->SetText(Escaped(AnsiField(own.szSignature, sizeof own.szSignature)).c_str());
    } else {
        if (title) title->SetText(MemberName(userId).c_str());
        if (sign) sign->SetText(L"");
    }
}

void zqDlgChatManager::SelectChat(int chatId) {
    LockGuard guard(m_chatLock);
    auto it = m_chatItems.find(chatId);
    if (it == m_chatItems.end()) return;
    CControlUI* screenshot = m_paintManager.FindControl(L"btn_screenshots");
    FamilyGroupRecord own;
    const int ownId = Store().GetOwnGroupId();
    const bool hasFamily = ownId >= 0 && Store().GetGroup(uint32_t(ownId), own);
    if (chatId != 0) {
        // A private text from someone outside the family also makes a row: it is selected
        // like any other, so its texts can be read and its unread count cleared.
        ShowPrivateTitle(uint32_t(chatId));
        if (m_pGroupPanel) m_pGroupPanel->SetVisible(false);
        const bool masterTalk = (hasFamily && own.uMasterID == uint32_t(chatId)) || (hasFamily && own.uMasterID == MyUserId());
        if (screenshot) screenshot->SetVisible(masterTalk);
    } else {
        if (!hasFamily) return;
        CControlUI* title = m_paintManager.FindControl(L"LabelUI_ChatTitle");
        if (title) title->SetText(AnsiField(own.szGroupName, sizeof own.szGroupName).c_str());
        GroupShowPanel();
        if (m_pGroupPanel) m_pGroupPanel->SetVisible(true);
        if (screenshot) screenshot->SetVisible(true);
    }
    for (auto& entry : m_chatItems) {
        if (auto* option = static_cast<COptionUI*>(entry.second->child[ChatListItem::Select]->GetInterface(L"Option"))) {
            option->Selected(entry.first == chatId, false);
        }
    }
    m_unread[chatId] = 0;
    if (m_pOwner) m_pOwner->SetUnreadMark(GetUnreadTotal());
    UpdateUnreadDisplay(*it->second);
    if (chatId != m_nCurrentChat) {
        m_nCurrentChat = chatId;
        RefillMessageView(chatId);
    }
}

void zqDlgChatManager::CloseCurChat() { DeleteChatItem(m_nCurrentChat); }

void zqDlgChatManager::ResetChats() {
    {
        LockGuard guard(m_chatLock);
        for (auto& entry : m_chatItems) {
            if (m_pChatList) m_pChatList->Remove(entry.second->root);
            delete entry.second;
        }
        m_chatItems.clear();
    }
    m_unread.clear();
    m_lastSend.clear();
    m_nCurrentChat = 0;
    ClearMessageCache();
    ClearMessageView();
    LayOut();
}

// ------------------------------------------------------------------ row and button events

bool zqDlgChatManager::OnRowEvent(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    if (!msg || !msg->sType || !msg->pSender) return true;
    CControlUI* parent = msg->pSender->GetParent();
    const int chatId = parent ? int(parent->GetTag()) : -1;
    const CDuiString name = msg->pSender->GetName();
    const std::wstring type = msg->sType;
    if (name == L"ButtonUI_MgrClickSelect") {
        if (type == L"click") {
            SelectChat(chatId);
        } else if (type == L"mouseenter" || type == L"mouseleave") {
            LockGuard guard(m_chatLock);
            auto it = m_chatItems.find(chatId);
            if (it == m_chatItems.end()) return true;
            if (type == L"mouseenter") {
                it->second->child[ChatListItem::Close]->SetVisible(true);
            } else {
                POINT pt = {};
                GetCursorPos(&pt);
                ScreenToClient(m_hWnd, &pt);
                if (!PtInRect(&msg->pSender->GetPos(), pt)) it->second->child[ChatListItem::Close]->SetVisible(false);
            }
        }
    } else if (name == L"ButtonUI_MgrCloseUser" && type == L"click") {
        DeleteChatItem(chatId);
    }
    return true;
}

bool zqDlgChatManager::OnCloseChatClick(void* param) {
    if (ClickOf(param)) CloseCurChat();
    return true;
}

bool zqDlgChatManager::OnSendClick(void* param) {
    if (ClickOf(param)) SendChatMessage();
    return true;
}

bool zqDlgChatManager::OnCloseClick(void* param) {
    if (!ClickOf(param)) return true;
    std::vector<int> ids;
    {
        LockGuard guard(m_chatLock);
        for (auto& entry : m_chatItems) ids.push_back(entry.first);
    }
    for (int id : ids) DeleteChatItem(id);
    m_nCurrentChat = -1;
    HideChatWindow();
    return true;
}

bool zqDlgChatManager::OnMinClick(void* param) {
    if (ClickOf(param)) ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return true;
}

bool zqDlgChatManager::OnMaxClick(void* param) {
    if (!ClickOf(param)) return true;
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    if (m_pMaxButton) m_pMaxButton->SetVisible(false);
    if (m_pRestoreButton) m_pRestoreButton->SetVisible(true);
    return true;
}

bool zqDlgChatManager::OnRestoreClick(void* param) {
    if (!ClickOf(param)) return true;
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (m_pMaxButton) m_pMaxButton->SetVisible(true);
    if (m_pRestoreButton) m_pRestoreButton->SetVisible(false);
    SizeWindow();
    return true;
}

bool zqDlgChatManager::OnSetupClick(void* param) {
    if (ClickOf(param)) SetupOpen();
    return true;
}

bool zqDlgChatManager::OnTimedSendClick(void* param) {
    if (!ClickOf(param)) return true;
    if (Store().IsTimedSendOn()) SetTimedSend(false);
    else TimedSendOpen();
    return true;
}

void zqDlgChatManager::Notify(TNotifyUI& msg) {
    if (GroupNotify(msg)) return;
    if (msg.sType && msg.pSender) {
        const std::wstring type = msg.sType;
        const bool rowMenu = msg.pSender->GetName() == L"ButtonUI_MgrClickSelect";
        if (type == L"menu" && rowMenu) {
            CControlUI* parent = msg.pSender->GetParent();
            if (!parent || !FindRow(int(parent->GetTag()))) return;
            POINT pt = msg.ptMouse;
            ::ClientToScreen(m_hWnd, &pt);
            auto* menu = new FamilyUi::CMenuWnd;   // frees itself
            menu->SetSkinXml(L"zqGroup_MenuMgrChat.xml");
            if (!menu->Show(msg.pSender, pt.x, pt.y)) return;
            return;
        }
        if (type == L"menu_Mgr_closeChat") {
            if (!rowMenu) return;
            CControlUI* parent = msg.pSender->GetParent();
            if (parent && FindRow(int(parent->GetTag()))) DeleteChatItem(int(parent->GetTag()));
            return;
        }
    }
    zqChatBase::Notify(msg);
}

void zqDlgChatManager::OnUIEventMsg(TNotifyUI& msg) { zqChatBase::OnUIEventMsg(msg); }

// ------------------------------------------------------------------ window messages

LRESULT zqDlgChatManager::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SYSCOMMAND) {
        const WPARAM command = wParam & 0xFFF0;
        if (wParam == SC_MAXIMIZE + 2) {
            if (m_pMaxButton) m_pMaxButton->SetVisible(false);
            if (m_pRestoreButton) m_pRestoreButton->SetVisible(true);
        } else if (wParam == SC_RESTORE + 2) {
            if (m_pMaxButton) m_pMaxButton->SetVisible(true);
            if (m_pRestoreButton) m_pRestoreButton->SetVisible(false);
            SizeWindow();
        } else if (command == SC_CLOSE) {
            HideChatWindow();
            return 0;
        }
    }
    return zqChatBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT zqDlgChatManager::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_FAMILY_MEMBER_COUNT && m_nCurrentChat == 0) GroupShowMemberCount();
    return zqChatBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT zqDlgChatManager::OnTimer(UINT nIDEvent, BOOL& bHandled) {
    if (nIDEvent == TIMER_CHAT_TIMED_SEND) OnTimedSendTick();
    return zqChatBase::OnTimer(nIDEvent, bHandled);
}

// ------------------------------------------------------------------ sending

bool zqDlgChatManager::SendChatMessage() {
    const int ownId = Store().GetOwnGroupId();
    if (m_nCurrentChat < 0) return false;
    if (m_nCurrentChat == 0 && ownId < 0) return false;
    const chat::EncodedContent wire = EncodeInput(markup::kColourSentText);
    if (wire.markup.empty()) return false;
    const chat::EncodedContent shown = EncodeInput(markup::kColourOwnText);
    if (wire.faceCount > 20) {
        ShowSystemTip(L"发送表情个数超多,请分条发送。", m_nCurrentChat);
        return false;
    }
    if (wire.pictureCount > 2) {
        ShowSystemTip(L"发送图片个数最多不能超过2个!", m_nCurrentChat);
        return false;
    }
    const WireText text = PrepareWire(wire.markup, wire.pictures);
    if (text.ansi.size() > size_t(kChatTextMaxBytes)) {
        ShowSystemTip(L"发送消息内容超长,请分条发送。", m_nCurrentChat);
        return false;
    }
    const DWORD now = chatseam::Ticks();
    auto last = m_lastSend.find(m_nCurrentChat);
    if (last != m_lastSend.end() && now - last->second < kChatSendGapMs) {
        ShowSystemTip(L"发送失败，发送太频繁!", m_nCurrentChat);
        return false;
    }
    m_lastSend[m_nCurrentChat] = now;
    if (InputEdit()) {
        InputEdit()->SetText(L"");
        InputEdit()->SetFocus();
    }
    ShowMessage(chat::Utf16(MyNickName()), markup::kColourOwnName, shown.markup, m_nCurrentChat);
    if (m_nCurrentChat == 0) return SendWire(text, ownId, 1);
    return SendWire(text, m_nCurrentChat, 0);
}

// ------------------------------------------------------------------ timed send

void zqDlgChatManager::UpdateTimedSendImage() {
    auto* button = m_pTimedSendButton ? static_cast<CButtonUI*>(m_pTimedSendButton->GetInterface(L"Button")) : nullptr;
    if (!button) return;
    button->SetStateImage(L"", Store().IsTimedSendOn() ? L"FamilyGroup\\TimeSend\\btn_cancelSend.png"
                                                         : L"FamilyGroup\\TimeSend\\btn_OnTimeSend.png",
                          224, 18);
    button->SetToolTip(Store().IsTimedSendOn() ? L"取消定时发送" : L"定时发送");
}

void zqDlgChatManager::SetTimedSend(bool on) {
    FamilyGroupRecord own;
    if (!Store().GetOwnMasterGroup(own)) {
        if (m_pTimedSendButton) m_pTimedSendButton->SetVisible(false);
        return;
    }
    Store().SetTimedSendOn(on);
    UpdateTimedSendImage();
    const int interval = Store().GetTimedSendInterval();
    if (!m_hWnd) return;
    if (on && interval > 0) chatseam::SetTimerFor(m_hWnd, TIMER_CHAT_TIMED_SEND, UINT(interval) * 1000);
    else chatseam::KillTimerFor(m_hWnd, TIMER_CHAT_TIMED_SEND);
}

void zqDlgChatManager::OnTimedSendTick() {
    const std::wstring text = Store().GetTimedSendText();
    if (!Store().IsTimedSendOn() || text.empty()) return;
    const int ownId = Store().GetOwnGroupId();
    if (ownId < 0) return;
    // The text is a styled item: whatever it holds shows and travels as text, never a picture.
    const WireText wire = PrepareWire(markup::MakeTextItem(markup::kColourSentText, chat::Utf16(text), 0), {});
    // Exempt from the other limits, not from the wire's: a text that cannot go out must not
    // show as sent.
    if (wire.ansi.size() > size_t(kChatTextMaxBytes)) {
        XClientCommon::Print_Log("Family_", "zqDlgChatManager: timed text of %d bytes not sent", int(wire.ansi.size()));
        ShowSystemTip(L"发送消息内容超长,请分条发送。", 0);
        return;
    }
    const Text shown = markup::MakeTextItem(markup::kColourOwnText, chat::Utf16(text), 0);
    const Text layout = markup::BuildMessageLayout(chat::Utf16(MyNickName()), markup::kColourOwnName, shown,
                                                   *MarkupWindow().clock);
    ShowAndCache(layout, 0, m_nCurrentChat == 0);
    SendWire(wire, ownId, 1);
}

// ------------------------------------------------------------------ unread, tips, sounds

void zqDlgChatManager::OnChatMessage(int chatId) {
    if (chatId == m_nCurrentChat && IsChatWindowShown()) return;
    ++m_unread[chatId];
    if (m_pOwner) m_pOwner->SetUnreadMark(GetUnreadTotal());
    {
        LockGuard guard(m_chatLock);
        auto it = m_chatItems.find(chatId);
        if (it != m_chatItems.end()) UpdateUnreadDisplay(*it->second);
    }
    ILogicModeMgr* manager = Manager();
    if (!manager) return;
    LogicMsgHead head{LMS_FAMILY_NEW_CHAT_MSG};
    if (ILogicMode* main = manager->GetLogic(LOGIC_ID_MAIN)) main->OnLogicMsg(&head, nullptr, 0, nullptr);
    if (!IsChatWindowShown()) {
        if (ILogicMode* hall = manager->GetLogic(LOGIC_ID_HALL)) hall->OnLogicMsg(&head, nullptr, 0, nullptr);
    }
}

void zqDlgChatManager::ShowSystemTip(const std::wstring& text, int chatId) {
    const Text line = markup::BuildSystemLine(chat::Utf16(text));
    ShowAndCache(line, chatId, chatId == m_nCurrentChat);
    OnChatMessage(chatId);
    if (IsChatWindowShown() && GetForegroundWindow() != m_hWnd) chatseam::Flash(m_hWnd, true);
}

void zqDlgChatManager::ChatSoundFrom(const char* key) {
    char ini[MAX_PATH + 40];
    std::string folder = XClientCommon::GetAppPath();
    snprintf(ini, sizeof ini, "%s\\client\\Audio\\Audio.ini", folder.c_str());
    char file[260] = {};
    GetPrivateProfileStringA("message", key, "", file, sizeof file, ini);
    if (file[0]) Store().PlaySoundFile(file);
}

void zqDlgChatManager::PlayChatSound() {
    FamilyGroupRecord own;
    if (!IsChatWindowShown() && !Store().GetOwnMasterGroup(own)) return;
    const DWORD now = chatseam::Ticks();
    if (m_bChatSoundPlayed && now - m_lastChatSoundTick < kChatSoundGapMs) return;
    m_bChatSoundPlayed = true;
    m_lastChatSoundTick = now;
    ChatSoundFrom("chatmsg");
}

void zqDlgChatManager::PlayJoinSound() { ChatSoundFrom("RecvJoin"); }

void zqDlgChatManager::OnMemberRemoved(uint32_t userId) {
    if (m_pOwner) m_pOwner->OnMemberRemoved(userId);
    if (userId == MyUserId()) {
        std::vector<int> ids;
        {
            LockGuard guard(m_chatLock);
            for (auto& entry : m_chatItems) ids.push_back(entry.first);
        }
        for (int id : ids) DeleteChatItem(id);
        HideChatWindow();
    } else {
        DeleteChatItem(int(userId));
    }
    m_unread[int(userId)] = 0;
    if (m_pOwner) m_pOwner->SetUnreadMark(GetUnreadTotal());
    UpdateRow(int(userId));
}

// ------------------------------------------------------------------ dispatch


void zqDlgChatManager::OnChatRecordTrimmed(int chatId) {
    chat::PhaseTimer timer(chat::Phase::Trims);
    if (chatId == m_nCurrentChat) RerenderAfterTrim(chatId);
}

void zqDlgChatManager::OnChatText(const NetMessageHead& head, const uint8_t* body) {
    chat::PhaseTimer timer(chat::Phase::Dispatch);
    FamilyChatHead chat;
    std::memcpy(&chat, body, sizeof chat);
    if (head.uMessageSize != 40 + chat.uLength) return;
    // A text of its zero alone shows nothing: it neither rings nor counts as unread.
    if (chat.uLength < 2) return;
    const uint32_t me = MyUserId();
    if (chat.uIsGroup) {
        // Only texts of the own family show, and the own text comes back as an echo.
        if (chat.uSenderID == me) return;
        const int ownId = Store().GetOwnGroupId();
        if (ownId < 0 || chat.uReceiverID != uint32_t(ownId)) return;
    } else if (chat.uReceiverID != me) {
        return;
    } else if (chat.uSenderID == 0 || chat.uSenderID > 0x7FFFFFFFu) {
        // A private chat's id is its sender's: 0 is the family chat and a negative id no chat,
        // so such a sender's text would land in the family chat or in no chat at all.
        XClientCommon::Print_Log("Family_", "zqDlgChatManager: private text from sender %u dropped",
                                 unsigned(chat.uSenderID));
        return;
    }
    PlayChatSound();
    const int chatId = chat.uIsGroup ? 0 : int(chat.uSenderID);
    if (IsChatWindowShown()) OpenChatItem(chatId);
    const std::wstring name = MemberName(chat.uSenderID);
    const std::wstring wide = AnsiToWide(reinterpret_cast<const char*>(body + sizeof chat), int(chat.uLength) - 1);
    const Text received = chat::Utf16(wide.substr(0, 2047));
    Text resolved;
    {
        chat::PhaseTimer markupTimer(chat::Phase::Markup);
        resolved = markup::ResolveIncomingPictures(received, chatId, int(chat.uSenderID), Faces(), RecvManager());
    }
    if (chatId == m_nCurrentChat) {
        ShowMessage(chat::Utf16(name), markup::kColourOtherName, resolved, chatId);
    } else if (!resolved.empty()) {
        AddToMessageCache(markup::BuildMessageLayout(chat::Utf16(name), markup::kColourOtherName, resolved,
                                                     *MarkupWindow().clock),
                          chatId);
    }
    OnChatMessage(chatId);
    if (IsChatWindowShown() && GetForegroundWindow() != m_hWnd) chatseam::Flash(m_hWnd, false);
}

void zqDlgChatManager::OnNoticeTexts(NetMessageHead*, void* body) {
    // The store converts its own copy and keeps the UTF-8 as it came: texts converted here first
    // would be kept as the "originals" and go back to the server as ANSI bytes.
    FamilyNotice notice;
    std::memcpy(&notice, body, sizeof notice);
    Store().SetGroupTexts(&notice, sizeof notice);
}

void zqDlgChatManager::DispatchFamilyMessage(NetMessageHead* head, void* body) {
    if (!head) return;
    const auto* bytes = static_cast<const uint8_t*>(body);
    switch (head->uAssistantID) {
    case FAMILY_SUB_CHAT:
        if (bytes) OnChatText(*head, bytes);
        break;
    case FAMILY_SUB_SET_NOTICE:
        if (head->uHandleCode != 0) {
            chatseam::ShowTip(Format(L"设置公告信息失败 code:%d", int(head->uHandleCode)).c_str(), m_hWnd, kTipMs, false);
        } else if (bytes) {
            OnNoticeTexts(head, body);
        }
        if (m_nCurrentChat == 0) GroupOnFamilyMessage(head, body);
        break;
    case FAMILY_SUB_NOTICE_CHANGED:
        if (bytes) OnNoticeTexts(head, body);
        GroupOnFamilyMessage(head, body);
        break;
    case FAMILY_SUB_TOO_FREQUENT:
        if (bytes) {
            FamilyChatHead chat;
            std::memcpy(&chat, bytes, sizeof chat);
            if (head->uMessageSize == 40 + chat.uLength) {
                ShowSystemTip(L"发送失败，发送太频繁", chat.uIsGroup ? 0 : int(chat.uReceiverID));
            }
        }
        break;
    case FAMILY_SUB_NOTIFY:
        if (bytes) {
            FamilyNotify notify;
            std::memcpy(&notify, bytes, sizeof notify);
            if (notify.uKind == 1) {
                FamilyGroupRecord own;
                if (Store().GetOwnMasterGroup(own)) {
                    chatseam::ShowTip(L"同意失败，玩家不在线.", m_hWnd, kTipMs, true);
                } else {
                    chatseam::ShowTip(L"您成功发送请求加入消息，请耐心等待族长通过！",
                                      MainMode() ? MainMode()->GetMainHwnd() : nullptr, kTipMs, false);
                }
                GroupOnFamilyMessage(head, body);
            } else if (notify.uKind == 3) {
                SendManager().CancelSendsTo(int(notify.uUserID));
            }
        }
        break;
    case FAMILY_SUB_FILE:
        if (bytes) ReceiveFamilyFileChunk(*head, body, MyUserId(), RecvManager());
        break;
    case FAMILY_SUB_SET_AUTO_AGREE:
        if (head->uHandleCode != 2) {
            chatseam::ShowTip(Format(L"设置自动同意消息失败 code:%d", int(head->uHandleCode)).c_str(), SetupWindow(),
                              kTipMs, false);
        } else if (bytes) {
            FamilyAutoAgree flag;
            std::memcpy(&flag, bytes, sizeof flag);
            Store().SetAutoAgree(flag.uGroupID, flag.bAutoAgree);
            SetupRefresh();
        }
        break;
    case FAMILY_SUB_AUTO_AGREE_CHANGED:
        if (bytes) {
            FamilyAutoAgree flag;
            std::memcpy(&flag, bytes, sizeof flag);
            Store().SetAutoAgree(flag.uGroupID, flag.bAutoAgree);
            SetupRefresh();
        }
        break;
    case FAMILY_SUB_JOIN_APPLY:
    case FAMILY_SUB_JOIN_ANSWER:
    case FAMILY_SUB_KICK:
    case FAMILY_SUB_REMOVE_MEMBER:
        if (bytes) GroupOnFamilyMessage(head, body);
        break;
    default:
        GroupOnFamilyMessage(head, body);
        break;
    }
    if (auto seen = GetChatWindowSeams().dispatched) seen(*head, body);
}
