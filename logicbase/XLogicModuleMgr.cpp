/*
 * Loads the logic modules of a fixed table, keeps them by id and passes socket, IPC and logic
 * messages on to them. Init() stores the host's services and creates the main module first,
 * because the others are given its pointer at creation. Only the main module is initialised at
 * once; the others wait for InitialAllMode() or InitialMode(). Socket messages go to handlers
 * registered with RegNetMsg(), IPC events to modules whose info asks for them, and the other
 * events to all modules held. AddOutsideLogic() takes in modules created elsewhere, whose objects
 * are not destroyed here.
 */
#include "XLogicModuleMgr.h"

#include <cstring>
#include <string>

#include "ipc/IpcHead.h"
#include "platform/cliframe/IClientFrame.h"
#include "logicbase/XClientCommon.h"

// The first row must stay the main module: LoadLogicModules() creates it in its own way and gives
// up if that fails. The other rows are created in table order. Ids must be unique, since
// AddLogic() refuses the second of two equal ones.
const LogicModuleRow g_LogicModuleTable[kLogicModuleRows] = {
    {1, "主逻辑模块", "zqHuxMainLogic.dll", 1, 0, 1, "CreateMainMode", ""},
    {2, "登录模块", "zqHuxMainLogic.dll", 1, 1, 0, "CreateLoginMode", ""},
    {3, "大厅模块", "zqHuxMainLogic.dll", 0, 1, 1, "CreateGameHallMode", "HallContainer"},
    {4, "房间模块", "zqHuxMainLogic.dll", 0, 1, 1, "CreateGameRoomMode", "normal_room"},
    {5, "道具商城", "zqHuxPropLogic.dll", 0, 1, 0, "CreatePropShopMode", ""},
    {6, "道具背包", "zqHuxPropLogic.dll", 0, 1, 0, "CreatePropPacketMode", ""},
    {7, "VIP模块", "zqHuxVipLogic.dll", 1, 1, 0, "CreateVipMode", ""},
    {8, "比赛", "zqHuxMatchLogic.dll", 0, 1, 1, "CreateMatchMode", ""},
    {11, "活动管理面板", "zqActiveMgr.dll", 1, 1, 0, "CreateActiveMgrMode", ""},
    {12, "家族", "zqHuxFamilyLogic.dll", 1, 1, 0, "CreateFamilyMode", ""},
};

namespace {

XLogicModuleMgr* g_pModuleMgr = nullptr;

constexpr int kAllMainIds = -1;
constexpr unsigned kNetHeadSize = sizeof(NetMessageHead);

// The client frame's library is loaded by the host before the logic base; it is looked up at
// run time so the logic base does not tie itself to one frame build.
IClientFrame* ClientFrame() {
    // GetModuleHandleW() does not raise the library's reference count, so there is nothing to
    // free. If the library or its export is absent, the result is null and the callers return 0.
    HMODULE frame = GetModuleHandleW(L"zqCliPFrm.dll");
    if (!frame) return nullptr;
    auto create = reinterpret_cast<IClientFrame* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(frame, "CreateCliPFrm")));
    return create ? create() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ CServerSocketSelect
bool CServerSocketSelect::OnSocketAccept(int id) {
    // The owner is set in Init(); without one the event is accepted and dropped.
    if (m_pOwner) m_pOwner->OnIPCConnect(id);
    return true;
}
bool CServerSocketSelect::OnSocketData(int id, IPC_Head_t* head, int size) {
    if (m_pOwner) m_pOwner->OnIPCMessage(id, head, size);
    return true;
}
bool CServerSocketSelect::OnSocketCloseEvent(int id) {
    if (m_pOwner) m_pOwner->OnIPCClose(id);
    return true;
}

// ------------------------------------------------------------------ life
XLogicModuleMgr::XLogicModuleMgr() : m_pServerSocketSink(new CServerSocketSelect) {}

XLogicModuleMgr::~XLogicModuleMgr() {
    // The modules stay loaded: only the manager's own tables go.
    for (auto& entry : m_mapLogic) delete entry.second;
    m_mapLogic.clear();
    m_mapNetMsg.clear();
    delete m_pServerSocketSink;
}

extern "C" ZQ_LOGICBASE_API INetMsgCallBack* CreateModuleMgr(void** sinkOut) {
    if (!g_pModuleMgr) g_pModuleMgr = new XLogicModuleMgr();
    // The cast comes before the store into void*, because the IIpcSink part can lie at another
    // address than the INetMsgCallBack part that is returned.
    if (sinkOut) *sinkOut = static_cast<IIpcSink*>(g_pModuleMgr);
    return g_pModuleMgr;
}

extern "C" ZQ_LOGICBASE_API void DestroyModuleMgr(void** sinkInOut) {
    // The sink serves only as a mark that a manager was handed out; what gets deleted is
    // g_pModuleMgr. A second call with the same variable ends here, as the first has set it to
    // null.
    if (!sinkInOut || !*sinkInOut) return;
    delete g_pModuleMgr;
    g_pModuleMgr = nullptr;
    *sinkInOut = nullptr;
}

// ------------------------------------------------------------------ loading
HMODULE XLogicModuleMgr::LoadModuleLibrary(const char* dllName) {
    // Always from the program folder by full path: a library of the same name planted in the
    // current folder or on PATH must never be the one that runs. The altered search order lets
    // the module find its own dependencies beside it.
    std::string path = XClientCommon::GetAppPath();
    path += '\\';
    path += dllName;
    wchar_t* wide = XClientCommon::charToTchar(path.c_str());
    if (!wide) return nullptr;
    HMODULE module = LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The wide copy was allocated for this call and belongs to it, so it goes whether or not the
    // load succeeded.
    delete[] wide;
    return module;
}

void XLogicModuleMgr::DestroyRecord(ModuleRecord* record) {
    if (!record) return;
    // The object is given back to the library that made it, and before FreeLibrary(), which may
    // unmap the code of its destructor. An outside module is left to its maker.
    if (record->pLogicMode && !record->bOutside && record->hModule) {
        auto destroy = reinterpret_cast<PFN_DestroyLogicMode>(
            reinterpret_cast<void*>(GetProcAddress(record->hModule, "DestroyLogicMode")));
        if (destroy) destroy(record->pLogicMode);
    }
    // Several rows name the same library. Each record holds its own load reference, so the code
    // stays mapped until the last of those records is gone.
    if (record->hModule) FreeLibrary(record->hModule);
    delete record;
}

void XLogicModuleMgr::UnloadAll() {
    // Cleared first, so that GetMainLogicMode() and GetMainHwnd() give null to modules that ask
    // while they are being destroyed.
    m_pMainMode = nullptr;
    // Modules go in reverse order of ids, so the main module (id 1) is destroyed last.
    for (auto it = m_mapLogic.rbegin(); it != m_mapLogic.rend(); ++it) DestroyRecord(it->second);
    m_mapLogic.clear();
    // The table holds plain pointers to modules, which would dangle after the loop above.
    m_mapNetMsg.clear();
}

bool XLogicModuleMgr::LoadLogicModules() {
    // A repeated load starts from nothing: modules added through AddOutsideLogic() and all message
    // registrations are dropped too.
    UnloadAll();
    // Without the main module no other row is tried, whereas a failing row in the loop below is
    // skipped and the rest still load.
    if (!CreateLogicMode(g_LogicModuleTable[0], true)) return false;
    for (int i = 1; i < kLogicModuleRows; ++i) CreateLogicMode(g_LogicModuleTable[i], false);

    ILogicMode* main = static_cast<ILogicMode*>(m_pMainMode);
    for (auto& entry : m_mapLogic) {
        if (entry.second->pLogicMode == main) {
            // Only the main module receives the two services here; the others get null for both
            // when they are initialised. The info passed is the one in the record, not a copy.
            main->Initial(m_pSocketService, m_pIpcModule, entry.second->info);
            break;
        }
    }
    return true;
}

bool XLogicModuleMgr::CreateLogicMode(const LogicModuleRow& row, bool isMain) {
    LogicInfo info;
    std::memset(&info, 0, sizeof(info));
    info.bTopLevel = row.bTopLevel;
    info.nParentID = row.nParentID;
    info.bRecvIpc = row.bRecvIpc;
    info.nLogicID = row.nLogicID;
    // A container name longer than the field is cut; every row of the table fits.
    const int room = static_cast<int>(sizeof(info.szContainer) / sizeof(info.szContainer[0]));
    // The length -1 takes the terminator along, so even an empty name gives 1; 0 means the
    // conversion failed, and the name is then left empty.
    int n = MultiByteToWideChar(CP_ACP, 0, row.szContainer, -1, info.szContainer, room);
    if (n == 0) info.szContainer[0] = L'\0';
    info.szContainer[room - 1] = L'\0';

    // A module that is not top level needs a parent to dock into, so a row with parent 0 is
    // refused before its library is loaded.
    if (!row.bTopLevel && row.nParentID <= 0) {
        XClientCommon::DebugPrintf("%s not config parent info", row.szTitle);
        return false;
    }

    ModuleRecord* record = isMain ? CreateMainLogic(row, info) : CreateSubLogic(row, info);
    if (!record) return false;
    if (!AddLogic(&record->info, record)) {
        // CreateMainLogic() has already stored the pointer, and DestroyRecord() is about to
        // destroy the object behind it.
        if (isMain) m_pMainMode = nullptr;
        DestroyRecord(record);
        return false;
    }
    return true;
}

ModuleRecord* XLogicModuleMgr::CreateMainLogic(const LogicModuleRow& row, const LogicInfo& info) {
    // The record is made first so that DestroyRecord() can clean up after a failure at any step:
    // with no library it deletes the record alone, with a library but no object it frees the
    // library as well.
    ModuleRecord* record = new ModuleRecord{nullptr, nullptr, false, info};
    record->hModule = LoadModuleLibrary(row.szDllName);
    PFN_CreateMainMode create = nullptr;
    if (record->hModule) {
        create = reinterpret_cast<PFN_CreateMainMode>(
            reinterpret_cast<void*>(GetProcAddress(record->hModule, row.szCreateFunc)));
    }
    IMainLogicMode* main = create ? create(this) : nullptr;
    if (!main) {
        XClientCommon::DebugPrintf("create main logic mode failed");
        DestroyRecord(record);
        return nullptr;
    }
    // Must be set before the other rows are created, as CreateSubLogic() hands it to their create
    // functions.
    m_pMainMode = main;
    record->pLogicMode = static_cast<ILogicMode*>(main);
    return record;
}

ModuleRecord* XLogicModuleMgr::CreateSubLogic(const LogicModuleRow& row, const LogicInfo& info) {
    ModuleRecord* record = new ModuleRecord{nullptr, nullptr, false, info};
    record->hModule = LoadModuleLibrary(row.szDllName);
    PFN_CreateLogicMode create = nullptr;
    if (record->hModule) {
        create = reinterpret_cast<PFN_CreateLogicMode>(
            reinterpret_cast<void*>(GetProcAddress(record->hModule, row.szCreateFunc)));
    }
    record->pLogicMode = create ? create(this, m_pMainMode) : nullptr;
    if (!record->pLogicMode) {
        DestroyRecord(record);
        // The record is gone by now, so the text is made from the row.
        XClientCommon::DebugPrintf("create logic mode %d failed %s", row.nLogicID, row.szTitle);
        return nullptr;
    }
    return record;
}

// ------------------------------------------------------------------ INetMsgCallBack
std::vector<ILogicMode*> XLogicModuleMgr::Modules(bool ipcOnly) const {
    // Handlers may add modules while they run: deliver to the modules present at the start.
    std::vector<ILogicMode*> modules;
    modules.reserve(m_mapLogic.size());
    for (const auto& entry : m_mapLogic) {
        // The info in the record decides, so an outside module takes part in IPC through the flag
        // it was added with.
        if (ipcOnly && !entry.second->info.bRecvIpc) continue;
        if (entry.second->pLogicMode) modules.push_back(entry.second->pLogicMode);
    }
    return modules;
}

int XLogicModuleMgr::OnSocketConnect(int socket, bool ok) {
    for (ILogicMode* module : Modules(false)) module->OnSocketConnect(socket, ok);
    return 0;
}

int XLogicModuleMgr::OnSocketMessage(int socket, NetMessageHead* head, int) {
    // The size checked is the one in the head; the size argument is ignored. A message exactly as
    // long as the head is accepted: it has no body, and the body pointer then points just past the
    // head.
    if (!head || head->uMessageSize < kNetHeadSize) {
        XClientCommon::DebugPrintf("%s drop message of socket %d: size %u under the head",
                                   "XLogicModuleMgr::OnSocketMessage", socket,
                                   head ? static_cast<unsigned>(head->uMessageSize) : 0u);
        return 0;
    }
    // The handlers of every main id first, then those of the message's own id; a message whose
    // main id reads as -1 is the first group's only. Handlers may register others meanwhile.
    std::vector<ILogicMode*> handlers;
    auto collect = [&](int key) {
        auto range = m_mapNetMsg.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
    };
    collect(kAllMainIds);
    const int mainId = static_cast<int>(head->uMainID);
    if (mainId != kAllMainIds) collect(mainId);
    // No body length is passed on, so a handler has to work it out as uMessageSize less the size
    // of the head.
    void* body = reinterpret_cast<char*>(head) + kNetHeadSize;
    for (ILogicMode* handler : handlers) {
        if (handler) handler->OnSocketMessage(socket, head, body);
    }
    return 0;
}

int XLogicModuleMgr::OnSocketClose(int socket) {
    for (ILogicMode* module : Modules(false)) module->OnSocketClose(socket);
    return 0;
}

int XLogicModuleMgr::Init(ISocketService* socketService, IIpcModule* ipcModule) {
    // Stored before the load, because LoadLogicModules() passes both on to the main module's
    // Initial().
    m_pSocketService = socketService;
    m_pIpcModule = ipcModule;
    const bool loaded = LoadLogicModules();
    m_pServerSocketSink->m_pOwner = this;
    // Only the main module ever ends the process: without it the host must not keep running.
    return loaded ? 0 : -1;
}

IServerSocketService* XLogicModuleMgr::GetServerSocketSink() { return m_pServerSocketSink; }
void XLogicModuleMgr::SetIpcLinkService(IIpcLinkService* link) { m_pIpcLinkService = link; }
HWND XLogicModuleMgr::GetMainHwnd() { return m_pMainMode ? m_pMainMode->GetMainHwnd() : nullptr; }

// ------------------------------------------------------------------ IIpcSink
int XLogicModuleMgr::OnIPCConnect(int port) {
    for (ILogicMode* module : Modules(true)) module->OnIPCConnect(port);
    return 0;
}

int XLogicModuleMgr::OnIPCMessage(int port, IPC_Head_t* head, int) {
    if (!head) return 0;
    void* body = reinterpret_cast<char*>(head) + sizeof(IPC_Head_t);
    for (ILogicMode* module : Modules(true)) module->OnIPCMessage(port, head, body);
    return 0;
}

int XLogicModuleMgr::OnIPCClose(int port) {
    for (ILogicMode* module : Modules(true)) module->OnIPCClose(port);
    return 0;
}

// ------------------------------------------------------------------ ILogicModeMgr
ILogicMode* XLogicModuleMgr::GetLogic(int id) {
    auto it = m_mapLogic.find(id);
    return it == m_mapLogic.end() ? nullptr : it->second->pLogicMode;
}

bool XLogicModuleMgr::AddLogic(LogicInfo* info, ModuleRecord* record) {
    if (!record || !info) return false;
    // Overwriting an entry would lose the earlier record and its hold on the library. After false
    // the record still belongs to the caller, who has to destroy it.
    if (m_mapLogic.count(info->nLogicID)) {
        XClientCommon::DebugPrintf("%s have find repeat logicID %d", "XLogicModuleMgr::AddLogic",
                                   info->nLogicID);
        return false;
    }
    m_mapLogic[info->nLogicID] = record;
    return true;
}

// Returns 0 when the module was added, 2 when its id is taken and 3 when an argument is null. The
// module is not initialised here; InitialMode() does that for a single id.
int XLogicModuleMgr::AddOutsideLogic(LogicInfo* info, ILogicMode* module) {
    if (!module) return 3;
    if (!info) return 3;
    if (m_mapLogic.count(info->nLogicID)) {
        XClientCommon::DebugPrintf("%s 1 have repeat logic id %d", "XLogicModuleMgr::AddOutsideLogic",
                                   info->nLogicID);
        return 2;
    }
    // The info is copied, so the caller's may go. The null library handle and the outside flag
    // make DestroyRecord() delete the record and leave the module alone.
    m_mapLogic[info->nLogicID] = new ModuleRecord{nullptr, module, true, *info};
    return 0;
}

int XLogicModuleMgr::SendLogicMsg(int id, LogicMsgHead* head, void* data, int length, void* out) {
    ILogicMode* module = GetLogic(id);
    // For an unknown id the result is 1 and out is left untouched; otherwise the result is
    // whatever the module returns.
    if (!module) return 1;
    return module->OnLogicMsg(head, data, length, out);
}

int XLogicModuleMgr::BroadcastLogicMsg(LogicMsgHead* head, void* data, int length, void* out) {
    for (ILogicMode* module : Modules(false)) module->OnLogicMsg(head, data, length, out);
    return 0;
}

// The first argument is not used: handlers are kept by main id alone, whatever the socket.
int XLogicModuleMgr::RegNetMsg(int, int mainId, ILogicMode* handler) {
    auto registered = [&](int key) {
        auto range = m_mapNetMsg.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == handler) return true;
        }
        return false;
    };
    // A handler registered for every id already gets each message, and a further entry would
    // deliver it twice. After -1, a registration for 102 adds nothing; 102 registered twice leaves
    // one entry.
    if (registered(kAllMainIds)) return 0;
    if (mainId == kAllMainIds || !registered(mainId)) m_mapNetMsg.emplace(mainId, handler);
    return 0;
}

IMainLogicMode* XLogicModuleMgr::GetMainLogicMode() { return m_pMainMode; }

void XLogicModuleMgr::InitialAllMode() {
    // The targets are collected first because Initial() may add modules, which are then not
    // initialised by this call. The info pointers stay valid, since each record is allocated on
    // its own.
    std::vector<std::pair<ILogicMode*, LogicInfo*>> targets;
    const ILogicMode* main = m_pMainMode ? static_cast<ILogicMode*>(m_pMainMode) : nullptr;
    for (auto& entry : m_mapLogic) {
        // The main module had its Initial() at load time, and the hall is left to a call of
        // InitialMode().
        if (entry.first == LOGIC_ID_HALL || entry.second->pLogicMode == main) continue;
        if (entry.second->pLogicMode) targets.emplace_back(entry.second->pLogicMode, &entry.second->info);
    }
    for (auto& target : targets) target.first->Initial(nullptr, nullptr, *target.second);
    // Told last, when Initial() of every collected module has returned.
    if (m_pMainMode) m_pMainMode->InitialOver();
}

void XLogicModuleMgr::InitialMode(int id) {
    auto it = m_mapLogic.find(id);
    if (it == m_mapLogic.end() || !it->second->pLogicMode) return;
    it->second->pLogicMode->Initial(nullptr, nullptr, it->second->info);
}

void XLogicModuleMgr::ClearAllModeData() {
    for (ILogicMode* module : Modules(false)) module->ClearAllData();
}

void XLogicModuleMgr::AllModeStateChange(int state) {
    for (ILogicMode* module : Modules(false)) module->CurStateChange(state);
}

LRESULT XLogicModuleMgr::OnMainWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Looked up anew on each call, so nothing is kept that could outlive the frame's library.
    IClientFrame* frame = ClientFrame();
    return frame ? frame->OnMainWindowMessage(msg, wParam, lParam) : 0;
}

// Closes nothing itself: the modules that take IPC events are told of the port just as if the
// close had come from outside.
int XLogicModuleMgr::CloseIPC(int port) { return OnIPCClose(port); }

LRESULT XLogicModuleMgr::FrameCall(UINT code, WPARAM wParam, LPARAM lParam) {
    IClientFrame* frame = ClientFrame();
    return frame ? frame->FrameCall(code, wParam, lParam) : 0;
}

IIpcLinkService* XLogicModuleMgr::GetIpcLinkService() { return m_pIpcLinkService; }
