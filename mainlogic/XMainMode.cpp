// The main module object: construction, Initial, state, logic messages and the relays to the
// prop-packet and room modules.
#include "mainlogic/XMainMode.h"

#include <cstring>
#include <ctime>

#include "ipc/IpcHead.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XIniFileFunc.h"
#include "platform/cliframe/ISocketService.h"

// The seams live in one static object made on the first call. The reference is writable, so an
// entry can be replaced, and QuitApp reads it afresh each time.
MainModeSeams& GetMainModeSeams() {
    static MainModeSeams seams;
    return seams;
}

XMainMode::XMainMode(ILogicModeMgr* manager)
    : WindowImplBase(),
      m_pLogicMgr(manager),
      m_dlgWebPage(&m_skinObserver, this),
      m_gamePanel(this, manager) {
    // The array has no initialiser in the class, so it must be filled here; -1 stands for "no
    // connection", while 0 could be taken for a socket.
    for (int& socket : m_nSocket) socket = -1;
    XCommonLogicFunc::SetSkinObserver_Logic(&m_skinObserver);
    XConfigData::Inst()->SetMainLogicMode(this);
}

XMainMode::~XMainMode() {
    // The windows go while every member they use still stands; the dialog and the panel are
    // owned by the main window, so they go with it.
    RemoveMouseHook();
    if (IsWindow(m_dlgWebPage.GetHWND())) DestroyWindow(m_dlgWebPage.GetHWND());
    if (IsWindow(m_gamePanel.GetHWND())) DestroyWindow(m_gamePanel.GetHWND());
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // The pointer is cleared only while it is still ours, so that destroying an old object does
    // not unregister a newer one.
    if (XConfigData::Inst()->GetMainLogicMode() == this) XConfigData::Inst()->SetMainLogicMode(nullptr);
}

// ------------------------------------------------------------------ Initial
int XMainMode::Initial(void* socketService, void* ipcModule, LogicInfo& info) {
    XClientCommon::log("logintest Initial main mode begin");
    if (m_pLogicMgr) m_pLogicMgr->RegNetMsg(info.nLogicID, NET_MSG_ALL_MAIN_IDS, this);

    // The window comes before the game panel because the panel is created with m_hWnd as its
    // parent.
    CreateMainWindow();
    SendFamilyHideDetail();

    // The void pointers are cast back without a check, so the caller must pass exactly an
    // ISocketService* and an IIpcModule*, or null.
    m_pSocketService = static_cast<ISocketService*>(socketService);
    m_pIpcModule = static_cast<IIpcModule*>(ipcModule);
    m_pIpcLinkService = m_pLogicMgr ? m_pLogicMgr->GetIpcLinkService() : nullptr;

    if (m_pSocketService) {
        // The key text deciphers what the servers send and keys every frame we send; it is
        // never written to a log.
        const std::string file = std::string(XClientCommon::GetAppPath()) + "\\config\\ProDataInfo.ini";
        char key[260] = {};
        XIniFileFunc::GetMyPrivateProfileStringA("Data", "enSeri", "", key, sizeof key, file.c_str());
        m_pSocketService->SetPacketKey(key);
        m_strEnSeri = key;
        // SecureZeroMemory is not optimised away, as a memset of a buffer about to die may be.
        // m_strEnSeri keeps its own copy.
        SecureZeroMemory(key, sizeof key);
    }

    XClientCommon::log("logintest Initial hall mode begin");
    // The hall is started by itself first; the panel follows, and only then InitialAllMode for the
    // others.
    if (m_pLogicMgr) m_pLogicMgr->InitialMode(LOGIC_ID_HALL);
    XClientCommon::log("logintest Initial hall mode end");

    XClientCommon::log("logintest Initial gamepanel mode begin");
    // The check keeps a second call of Initial from creating a second panel over a live one.
    if (!IsWindow(m_gamePanel.GetHWND())) {
        m_gamePanel.Create(m_hWnd, L"", 0x10CB0000, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT);
    }
    m_gamePanel.ShowWindow(false, true);

    XClientCommon::log("logintest Initial other mode begin");
    if (m_pLogicMgr) m_pLogicMgr->InitialAllMode();

    InstallMouseHook();
    return 0;
}

void XMainMode::InitialOver() {
    StartParentLink();
    unsigned char selfChatOff = 0;
    SendLogicTo(LOGIC_ID_FAMILY, LMS_NOTIFY_FAMILY_SET_SELF_CHAT, &selfChatOff, 1, nullptr);
}

// ------------------------------------------------------------------ state and logic messages
void XMainMode::SetState(int state) {
    // The modules are told before m_nState changes, so one that calls GetState from within this
    // broadcast still reads the old state.
    if (m_pLogicMgr) m_pLogicMgr->AllModeStateChange(state);
    m_nState = state;
    if (state == 9) m_nZConnectCnt = 0;
}

void XMainMode::QuitApp() {
    // A quit function set in the seams replaces PostQuitMessage, so the process's message loop is
    // then not told to end from here.
    if (GetMainModeSeams().quit) GetMainModeSeams().quit();
    else PostQuitMessage(0);
}

int XMainMode::OnLogicMsg(LogicMsgHead* head, void* data, int length, void*) {
    if (!head) return 0;
    switch (head->nLogicMsgID) {
    case LMS_NEED_GAME_SOCKET_CLOSE:
        m_bGameSocketMustClose = true;
        break;
    case LMS_FAMILY_NEW_CHAT_MSG:
        // The parent hears of a new chat message only while the main window is hidden.
        if (!IsWindowVisible(m_hWnd)) SendParentNotice(4);
        break;
    case LMS_FAMILY_HAS_GROUP: {
        // Without its data the message says nothing about a family: no notice is made up.
        if (!data || length < 1) break;
        NetMessageHead notice = {25, 0xFFFF0002u, 5, 0, 0, 0};
        const uint8_t hasFamily = *static_cast<const uint8_t*>(data);
        SendPlainMsg(&notice, m_nParentSocket, &hasFamily);
        break;
    }
    default:
        break;
    }
    return 0;
}

int XMainMode::SetServerTime(int64_t serverTime) {
    const int64_t now = _time64(nullptr);
    // The offset is local time minus server time in seconds, cut to 32 bits. With a local clock of
    // 1000 and a server time of 940 it is 60, so server time is local time less the offset.
    m_nServerTimeOffset = static_cast<int32_t>(now - serverTime);
    return m_nServerTimeOffset;
}

// ------------------------------------------------------------------ relays
bool XMainMode::HasModule(int moduleId) const {
    return m_pLogicMgr && m_pLogicMgr->GetLogic(moduleId) != nullptr;
}

void XMainMode::SendLogicTo(int moduleId, int messageId, void* data, int length, void* out) {
    // With the module absent nothing is sent and `out` stays untouched. Callers therefore preset
    // their result, and that preset is what they return in this case.
    if (!HasModule(moduleId)) return;
    LogicMsgHead head = {messageId};
    m_pLogicMgr->SendLogicMsg(moduleId, &head, data, length, out);
}

int XMainMode::PropPacketMsg3(int value) {
    int out = 0;
    SendLogicTo(LOGIC_ID_PROP_PACKET, 3, &value, sizeof value, &out);
    return out;
}

void* XMainMode::PropPacketMsg2(int value) {
    // The block is static, so the returned pointer stays valid but the next call overwrites what
    // it points to; callers that need the data longer must copy it.
    static uint8_t block[3383];
    // Clearing first wipes the previous answer. If the module is absent or writes nothing, the
    // first int is 0 and the result is null.
    std::memset(block, 0, sizeof block);
    SendLogicTo(LOGIC_ID_PROP_PACKET, 2, &value, sizeof value, block);
    int first = 0;
    std::memcpy(&first, block, sizeof first);
    return first > 0 ? block : nullptr;
}

int XMainMode::PropPacketMsg4(const wchar_t* text) {
    int out = 0;
    // A null text is sent as an empty one: length 0, nothing to read.
    const int length = text ? static_cast<int>(wcslen(text)) : 0;
    SendLogicTo(LOGIC_ID_PROP_PACKET, 4, const_cast<wchar_t*>(text), length, &out);
    return out;
}

bool XMainMode::PropPacketMsg5(int value) {
    bool out = false;
    SendLogicTo(LOGIC_ID_PROP_PACKET, 5, &value, sizeof value, &out);
    return out;
}

void* XMainMode::PropPacketMsg6(int value) {
    static uint8_t block[96];
    std::memset(block, 0, sizeof block);
    SendLogicTo(LOGIC_ID_PROP_PACKET, 6, &value, sizeof value, block);
    int second = 0;
    // Here the int at offset 4, not the first one, decides whether there is an answer. memcpy
    // reads it without assuming that the byte array is aligned for an int.
    std::memcpy(&second, block + 4, sizeof second);
    return second > 0 ? block : nullptr;
}

int XMainMode::RoomMsg13() {
    int out = 0;
    SendLogicTo(LOGIC_ID_ROOM, 13, nullptr, 0, &out);
    return out;
}

namespace {
// Copies a text into a field of the room record, cut with a terminator when it is longer.
template <size_t N>
void CopyField(wchar_t (&field)[N], const wchar_t* text) {
    // A null text leaves the field as it was, which is empty because SendRoomRecord clears the
    // whole record first.
    if (!text) return;
    wcsncpy(field, text, N - 1);
    field[N - 1] = L'\0';
}
}  // namespace

void XMainMode::SendRoomRecord(int messageId, const wchar_t* first, int value, int kind,
                               const wchar_t* second, bool flag) {
    // The record lives in this stack frame, so the room module must take what it needs during the
    // call and keep no pointer to it.
    LogicRoomRecord record;
    std::memset(&record, 0, sizeof record);
    CopyField(record.szFirst, first);
    record.nValue = value;
    record.nKind = kind;
    CopyField(record.szSecond, second);
    record.bFlag = flag ? 1 : 0;
    SendLogicTo(LOGIC_ID_ROOM, messageId, &record, sizeof record, nullptr);
}

int XMainMode::RoomMsg5(const wchar_t* a, const wchar_t* b, bool c, bool toIpc) {
    if (toIpc && a && !m_vecIpcPorts.empty() && m_vecIpcPorts.front() != -1) {
        // The byte count includes the terminator at two bytes a character: "ab" is sent as 6
        // bytes. The room module still gets its record, whether or not this copy goes out.
        SendIpcMsg(m_vecIpcPorts.front(), a, static_cast<int>((wcslen(a) + 1) * 2), 18, 2, 0);
    }
    // The arguments change places: `b` fills the first text field and `a` the second. RoomMsg6 and
    // RoomMsg7 do the same, RoomMsg8 does not.
    SendRoomRecord(5, b, 0, 0, a, c);
    return 0;
}

int XMainMode::RoomMsg6(const wchar_t* a, const wchar_t* b) {
    // The converted text is held in a local so that the pointer from c_str() stays valid until the
    // record has been filled.
    const std::wstring message = XCommonLogicFunc::GetMessageDataFromString(a);
    SendRoomRecord(6, b, 0, 5, message.c_str(), false);
    return 0;
}

int XMainMode::RoomMsg7(const wchar_t* a, const wchar_t* b) {
    SendRoomRecord(7, b, 0, 9, a, false);
    return 0;
}

int XMainMode::RoomMsg8(const wchar_t* a, const wchar_t* b, int n) {
    SendRoomRecord(8, a, n, 0, b, false);
    return 0;
}

int XMainMode::ShowWebPage(const char* title, const char* url) {
    m_dlgWebPage.ShowWebPage(title, url);
    return 0;
}
