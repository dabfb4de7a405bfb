// What the main module's tests share: a manager that records what the module asks of it, stand-in
// modules, the real socket service feeding the module as the manager would, recorded timers and
// quits, message pumping, and the log file of the program folder (the test's own folder).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "UIlib.h"
#include "ipc/IpcHead.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/INetMsgCallBack.h"
#include "mainlogic/MainModeSeams.h"
#include "mainlogic/XMainMode.h"
#include "platform/cliframe/IIpcLinkService.h"
#include "platform/cliframe/SocketService.h"
#include "testing/peers/tcp/TcpTestServer.h"

using Bytes = std::vector<uint8_t>;

inline void Pump(DWORD ms = 0) { DuiLib::UITest::PumpMessages(ms); }

// Pumps the thread's messages until `done` holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Pump(10);
    }
    return true;
}

// ------------------------------------------------------------------ seams
struct SeamRecord {
    std::vector<std::pair<UINT, UINT>> timersSet;   // id, milliseconds
    std::vector<UINT> timersKilled;
    int quits = 0;
    RECT workArea = {0, 0, 1280, 800};
    std::map<UINT, bool> running;
};

inline SeamRecord& Seams() {
    static SeamRecord record;
    return record;
}

inline void InstallSeams() {
    Seams() = SeamRecord();
    MainModeSeams& seams = GetMainModeSeams();
    seams.setTimer = [](HWND, UINT id, UINT ms) {
        Seams().timersSet.push_back({id, ms});
        Seams().running[id] = true;
    };
    seams.killTimer = [](HWND, UINT id) {
        Seams().timersKilled.push_back(id);
        Seams().running[id] = false;
    };
    seams.quit = [] { ++Seams().quits; };
    seams.workArea = [] { return Seams().workArea; };
}

inline bool TimerRunning(UINT id) { return Seams().running.count(id) && Seams().running[id]; }

// ------------------------------------------------------------------ modules and the manager
struct LogicCall {
    int target;
    int id;
    Bytes data;
};

// A module that only records the logic messages it is sent.
class StubModule final : public ILogicMode {
public:
    int Reserved() override { return 0; }
    int OnSocketConnect(int, bool) override { return 0; }
    int OnSocketMessage(int, NetMessageHead*, void*) override { return 0; }
    int OnSocketClose(int) override { return 0; }
    int OnIPCConnect(int) override { return 0; }
    int OnIPCClose(int) override { return 0; }
    int OnIPCMessage(int, IPC_Head_t*, void*) override { return 0; }
    int OnLogicMsg(LogicMsgHead*, void*, int, void* out) override {
        if (out && answer) answer(out);
        return 0;
    }
    int Initial(void*, void*, LogicInfo&) override { return 0; }
    void ModeVisible(bool show) override { shown.push_back(show); }
    void ClearAllData() override {}
    void CurStateChange(int) override {}
    DuiLib::CPaintManagerUI* GetPaintMgr() override { return nullptr; }
    std::vector<bool> shown;
    std::function<void(void*)> answer;   // fills the out value when set
};

class RecordingManager final : public ILogicModeMgr {
public:
    ILogicMode* GetLogic(int id) override {
        auto it = modules.find(id);
        return it == modules.end() ? nullptr : it->second;
    }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int id, LogicMsgHead* head, void* data, int length, void* out) override {
        LogicCall call{id, head ? head->nLogicMsgID : -1, {}};
        if (data && length > 0) call.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        logic.push_back(call);
        calls.push_back("logic " + std::to_string(id) + " " + std::to_string(call.id));
        if (ILogicMode* m = GetLogic(id)) return m->OnLogicMsg(head, data, length, out);
        return 1;
    }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int modeId, int mainId, ILogicMode*) override {
        calls.push_back("reg " + std::to_string(modeId) + " " + std::to_string(mainId));
        return 0;
    }
    IMainLogicMode* GetMainLogicMode() override { return main; }
    void InitialAllMode() override {
        calls.push_back("initial all");
        if (main && callInitialOver) main->InitialOver();
    }
    void InitialMode(int id) override {
        calls.push_back("initial " + std::to_string(id));
        if (id == LOGIC_ID_HALL && hall) {
            LogicInfo info = {};
            info.bTopLevel = 0;
            info.nParentID = LOGIC_ID_MAIN;
            info.bRecvIpc = 1;
            info.nLogicID = LOGIC_ID_HALL;
            wcscpy(info.szContainer, L"HallContainer");
            hall->Initial(nullptr, nullptr, info);
        }
    }
    void ClearAllModeData() override {}
    void AllModeStateChange(int state) override { calls.push_back("state " + std::to_string(state)); }
    LRESULT OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        windowMessages.push_back({message, wParam});
        windowLParams.push_back(lParam);
        return 0;
    }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return link; }

    std::vector<LogicCall> To(int target, int id) const {
        std::vector<LogicCall> out;
        for (const LogicCall& c : logic) if (c.target == target && c.id == id) out.push_back(c);
        return out;
    }
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : calls) n += (c == call);
        return n;
    }

    std::map<int, ILogicMode*> modules;
    std::vector<LogicCall> logic;
    std::vector<std::string> calls;
    std::vector<std::pair<UINT, WPARAM>> windowMessages;
    std::vector<LPARAM> windowLParams;   // beside windowMessages, one for one
    IIpcLinkService* link = nullptr;
    IMainLogicMode* main = nullptr;
    ILogicMode* hall = nullptr;
    bool callInitialOver = false;   // the parent-link tests start the link themselves
};

// The socket service's events handed to the module as the manager hands them: the main module
// (registered for every main id) first, then the hall for main ids 1 and 102.
class SocketBridge final : public INetMsgCallBack {
public:
    int OnSocketConnect(int socket, bool ok) override {
        if (main) static_cast<ILogicMode*>(main)->OnSocketConnect(socket, ok);
        return 0;
    }
    int OnSocketMessage(int socket, NetMessageHead* head, int) override {
        void* body = reinterpret_cast<uint8_t*>(head) + sizeof(NetMessageHead);
        if (main) static_cast<ILogicMode*>(main)->OnSocketMessage(socket, head, body);
        if (hall && (head->uMainID == 1 || head->uMainID == 102)) hall->OnSocketMessage(socket, head, body);
        return 0;
    }
    int OnSocketClose(int socket) override {
        if (main) static_cast<ILogicMode*>(main)->OnSocketClose(socket);
        return 0;
    }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return nullptr; }

    XMainMode* main = nullptr;
    ILogicMode* hall = nullptr;
};

// ------------------------------------------------------------------ the program folder
inline std::string AppFolder() { return XClientCommon::GetAppPath(); }

inline void WriteText(const std::string& relative, const std::string& text) {
    std::ofstream out(AppFolder() + "\\" + relative, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool FileExists(const std::string& relative) {
    return GetFileAttributesA((AppFolder() + "\\" + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every log file of the program folder, read whole.
inline std::string ReadLogs() {
    std::string all;
    WIN32_FIND_DATAA data;
    const std::string folder = AppFolder() + "\\Log\\";
    HANDLE find = FindFirstFileA((folder + "*.txt").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return all;
    do {
        std::ifstream in(folder + data.cFileName, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return all;
}

inline void ClearLogs() {
    CreateDirectoryA((AppFolder() + "\\Log").c_str(), nullptr);
    WIN32_FIND_DATAA data;
    const std::string folder = AppFolder() + "\\Log\\";
    HANDLE find = FindFirstFileA((folder + "*.txt").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + data.cFileName).c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The key text the program folder's "config\ProDataInfo.ini" gives.
inline std::string PacketKeyOfFolder() {
    char key[260] = {};
    GetPrivateProfileStringA("Data", "enSeri", "", key, sizeof key,
                             (AppFolder() + "\\config\\ProDataInfo.ini").c_str());
    return key;
}

// ------------------------------------------------------------------ a main module on real sockets
// The main module made as the manager makes it, with the real socket service on this thread and
// every seam recorded. Initial is run (the window is made) unless the test says otherwise.
struct MainRig {
    explicit MainRig(bool initial = true, void* ipcModule = nullptr, IIpcLinkService* link = nullptr) {
        manager.link = link;
        InstallSeams();
        CreateDirectoryA((AppFolder() + "\\Log").c_str(), nullptr);
        DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        service = std::make_unique<CSocketService>();
        EXPECT_TRUE(service->Create(GetModuleHandleW(nullptr), &bridge));
        main = std::make_unique<XMainMode>(&manager);
        manager.main = main.get();
        manager.modules[LOGIC_ID_MAIN] = main.get();
        bridge.main = main.get();
        if (initial) Start(ipcModule);
    }
    // Initial as the manager runs it.
    void Start(void* ipcModule = nullptr) {
        LogicInfo info = {};
        info.bTopLevel = 1;
        info.bRecvIpc = 1;
        info.nLogicID = LOGIC_ID_MAIN;
        static_cast<ILogicMode*>(main.get())->Initial(service.get(), ipcModule, info);
    }
    ~MainRig() {
        main.reset();
        service->Destroy();
    }
    MainRig(const MainRig&) = delete;
    MainRig& operator=(const MainRig&) = delete;

    ILogicMode* Logic() { return static_cast<ILogicMode*>(main.get()); }

    RecordingManager manager;
    SocketBridge bridge;
    std::unique_ptr<CSocketService> service;
    std::unique_ptr<XMainMode> main;
};

// A message as a server sends it, whole, and the same as the module receives it in one call.
inline Bytes Message(uint32_t mainId, uint32_t subId, const Bytes& body = {}) {
    return MakePlainMessage(mainId, subId, body);
}

inline NetMessageHead* HeadOf(Bytes& message) { return reinterpret_cast<NetMessageHead*>(message.data()); }

inline uint32_t MainIdOf(const Bytes& m) {
    uint32_t v = 0;
    std::memcpy(&v, m.data() + 4, 4);
    return v;
}
inline uint32_t SubIdOf(const Bytes& m) {
    uint32_t v = 0;
    std::memcpy(&v, m.data() + 8, 4);
    return v;
}

// Blocking reads of a test connection run on a helper thread while this thread pumps, so the
// socket service (on this thread) can deliver and send meanwhile.
inline bool ReadPumping(CTcpTestConnection& c, Bytes& out, const std::string& key = "",
                        bool* cipher = nullptr, int timeoutMs = 3000) {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread reader([&] {
        ok = c.ReadMessage(out, key, cipher, timeoutMs);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, DWORD(timeoutMs) + 2000);
    reader.join();
    return ok;
}

inline std::unique_ptr<CTcpTestConnection> AcceptPumping(CTcpTestServer& server, int timeoutMs = 3000) {
    std::atomic<bool> done{false};
    std::unique_ptr<CTcpTestConnection> conn;
    std::thread acceptor([&] {
        conn = server.Accept(timeoutMs);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, DWORD(timeoutMs) + 2000);
    acceptor.join();
    return conn;
}

inline bool ClosedPumping(CTcpTestConnection& c, int timeoutMs = 3000) {
    std::atomic<bool> done{false};
    bool closed = false;
    std::thread waiter([&] {
        closed = c.WaitClosed(timeoutMs);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, DWORD(timeoutMs) + 2000);
    waiter.join();
    return closed;
}

// The centre record with the "z" and family servers on 127.0.0.1.
inline void SetServers(int zPort, int familyPort) {
    static CCenterHead::Message record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.szZServerIP, "127.0.0.1");
    record.nZServerPort = zPort;
    std::strcpy(record.szFamilyServerIP, "127.0.0.1");
    record.nFamilyServerPort = familyPort;
    XConfigData::Inst()->SetCenterSrvMsg(&record);
}

// Waits until the module has handled everything `conn` sent so far: a main-120 message with a
// fresh assistant id goes behind it on the same connection, and the module keeps the last one.
inline bool Settle(XMainMode& main, CTcpTestConnection& conn) {
    static uint32_t serial = 5000;
    const uint32_t mark = ++serial;
    if (!conn.Write(MakePlainMessage(120, mark, {}))) return false;
    return PumpUntil([&] { return main.LastMessage().head.uAssistantID == mark; });
}
