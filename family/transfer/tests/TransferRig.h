// What the transfer tests and the benchmark share: a sender made of the real main module on the
// real socket service, receivers that sign in to the stand-in family server over the socket
// service and hand sub 24 to the receive rule and a receive manager, and small file helpers.
// Everything runs on the calling thread, which pumps messages while it waits.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyValidator.h"
#include "family/transfer/FileChunkReceive.h"
#include "family/transfer/RecvFileManager.h"
#include "family/transfer/SendFileManager.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/INetMsgCallBack.h"
#include "mainlogic/XMainMode.h"
#include "platform/cliframe/SocketService.h"

namespace xfer {

using Bytes = std::vector<uint8_t>;

inline void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount() - start >= ms) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (true);
}

inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        PumpFor(2);
    }
    return true;
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/"));
}

inline Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

inline bool WriteFileBytes(const std::wstring& path, const Bytes& b) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

// The whole file, or false when it cannot be opened.
inline bool ReadFileBytes(const std::wstring& path, Bytes& out) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder made empty, with "ZqImGrablet\Family" inside; the app dir form ("C:/x/") returned.
inline std::wstring FreshAppDir(const std::wstring& folder) {
    std::wstring cmd = folder + L"\\ZqImGrablet\\Family";
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW((cmd + L"\\*").c_str(), &d);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((cmd + L"\\" + d.cFileName).c_str());
        } while (FindNextFileW(f, &d));
        FindClose(f);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\ZqImGrablet").c_str(), nullptr);
    CreateDirectoryW(cmd.c_str(), nullptr);
    std::wstring app = folder + L"/";
    for (wchar_t& c : app)
        if (c == L'\\') c = L'/';
    return app;
}

inline Bytes LoginBody(uint32_t user) { return BuildLoginRequest(user); }

// Just enough of a manager for the main module.
struct RigManager final : ILogicModeMgr {
    IMainLogicMode* main = nullptr;
    ILogicMode* GetLogic(int id) override { return id == 1 ? main : nullptr; }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int, LogicMsgHead*, void*, int, void*) override { return 1; }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int, int, ILogicMode*) override { return 0; }
    IMainLogicMode* GetMainLogicMode() override { return main; }
    void InitialAllMode() override {}
    void InitialMode(int) override {}
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }
};

// The sending client: the real main module, its family socket, and what the server sent back.
struct Sender final : INetMsgCallBack {
    RigManager manager;
    CSocketService service;
    std::unique_ptr<XMainMode> main;
    std::atomic<int> connects{0}, closes{0};
    std::vector<uint32_t> notified;   // users of NOTIFY kind 3
    int logins = 0;
    std::function<void(uint32_t)> onNotify;

    Sender() {
        service.Create(GetModuleHandleW(nullptr), this);
        main = std::make_unique<XMainMode>(&manager);
        manager.main = main.get();
        LogicInfo info = {};
        info.bTopLevel = 1;
        info.nLogicID = 1;
        static_cast<ILogicMode*>(main.get())->Initial(&service, nullptr, info);
    }
    ~Sender() {
        main.reset();
        service.Destroy();
    }
    // Connects the family socket (server type 3) to 127.0.0.1:port and signs in as user.
    bool SignIn(int port, uint32_t user) {
        static CCenterHead::Message record;
        std::memset(&record, 0, sizeof record);
        std::strcpy(record.szFamilyServerIP, "127.0.0.1");
        record.nFamilyServerPort = port;
        XConfigData::Inst()->SetCenterSrvMsg(&record);
        XConfigData::Inst()->GetUserDetailInfo()->dwUserID = int32_t(user);
        const int before = connects, loginsBefore = logins;
        main->ConnectServer(0, 0, 3);
        if (!PumpUntil([&] { return connects > before; })) return false;
        const Bytes login = LoginBody(user);
        main->SendData(main->GetSocket(3), login.data(), int(login.size()), int(FAMILY_MAIN_ID),
                       int(FAMILY_SUB_LOGIN), 0, 0);
        return PumpUntil([&] { return logins > loginsBefore; });
    }
    int OnSocketConnect(int socket, bool ok) override {
        static_cast<ILogicMode*>(main.get())->OnSocketConnect(socket, ok);
        if (ok) ++connects;
        return 0;
    }
    int OnSocketMessage(int socket, NetMessageHead* head, int) override {
        void* body = reinterpret_cast<uint8_t*>(head) + sizeof(NetMessageHead);
        static_cast<ILogicMode*>(main.get())->OnSocketMessage(socket, head, body);
        if (head->uMainID != FAMILY_MAIN_ID) return 0;
        if (head->uAssistantID == FAMILY_SUB_LOGIN && head->uHandleCode == 0) ++logins;
        FamilyNotify n;
        if (head->uAssistantID == FAMILY_SUB_NOTIFY && ReadFixedBody(*head, static_cast<uint8_t*>(body), n) &&
            n.uKind == 3) {
            notified.push_back(n.uUserID);
            if (onNotify) onNotify(n.uUserID);
        }
        return 0;
    }
    int OnSocketClose(int socket) override {
        static_cast<ILogicMode*>(main.get())->OnSocketClose(socket);
        ++closes;
        return 0;
    }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return nullptr; }
};

// What the send manager told the window; workers call it, so it has a lock.
struct SendReports final : IHanderSendFileCallBack {
    struct Report {
        int target;
        uint32_t idLow, idHigh;
        int bytes;
        int finished;   // 0 progress, 1 finished, 2 stopped
    };
    std::mutex lock;
    std::vector<Report> reports;
    void OnSendFileProgress(int target, uint32_t idLow, uint32_t idHigh, int bytes, int finished) override {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back({target, idLow, idHigh, bytes, finished});
    }
    void OnSendFileStopped(int target, uint32_t idLow, uint32_t idHigh, int zero) override {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back({target, idLow, idHigh, zero, 2});
    }
    std::vector<Report> Of(uint32_t idLow) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.idLow == idLow) out.push_back(r);
        return out;
    }
    // The id's last report says finished (1) or stopped (2).
    bool Ended(uint32_t idLow) {
        const std::vector<Report> r = Of(idLow);
        return !r.empty() && r.back().finished != 0;
    }
};

// A receiving client: its own socket service, signed in as `user`, sub 24 into its receive
// manager through the chat window's rule; a close of its socket aborts what is unfinished, as
// the family module's close handling has the chat window do.
struct Receiver final : INetMsgCallBack, IHanderRecvFileCallBack {
    uint32_t user;
    CSocketService service;
    std::unique_ptr<zqRecvFileManager> files;
    int socket = -1;
    bool connected = false, loggedIn = false, closed = false;
    std::vector<SRecvFileReport> reports;
    std::vector<std::string> texts;   // chat texts (sub 9)
    int chunks = 0;                   // sub 24 messages that arrived, valid or not
    std::function<void(const SRecvFileReport&)> onReport;

    Receiver(uint32_t userId, const std::wstring& appDir, RecvFileLimits limits = {}) : user(userId) {
        service.Create(GetModuleHandleW(nullptr), this);
        files = std::make_unique<zqRecvFileManager>(this, appDir, limits);
    }
    ~Receiver() { service.Destroy(); }
    bool SignIn(int port) {
        socket = service.Connect("127.0.0.1", port);
        if (socket < 0 || !PumpUntil([&] { return connected; })) return false;
        const Bytes m = MakeFamilyMessage(FAMILY_SUB_LOGIN, LoginBody(user));
        service.Send(socket, m.data(), int(m.size()));
        return PumpUntil([&] { return loggedIn; });
    }
    // A whole message as this client writes it.
    bool SendRaw(const Bytes& message) { return service.Send(socket, message.data(), int(message.size())) >= 0; }
    int Last() const {
        int n = 0;
        for (const SRecvFileReport& r : reports) n += r.bLast;
        return n;
    }
    int OnSocketConnect(int, bool ok) override {
        connected = ok;
        return 0;
    }
    int OnSocketMessage(int, NetMessageHead* head, int) override {
        const auto* body = reinterpret_cast<uint8_t*>(head) + sizeof(NetMessageHead);
        if (head->uMainID != FAMILY_MAIN_ID) return 0;
        if (head->uAssistantID == FAMILY_SUB_FILE) ++chunks;   // also those the check below drops
        if (!IsFamilyMessageValid(*head, body)) return 0;
        if (head->uAssistantID == FAMILY_SUB_LOGIN) loggedIn = head->uHandleCode == 0;
        if (head->uAssistantID == FAMILY_SUB_FILE) ReceiveFamilyFileChunk(*head, body, user, *files);
        FamilyChatMessage chat;
        if (head->uAssistantID == FAMILY_SUB_CHAT && ReadChatMessage(*head, body, chat)) texts.push_back(chat.text);
        return 0;
    }
    int OnSocketClose(int) override {
        closed = true;
        files->AbortUnfinished();
        return 0;
    }
    void OnRecvFileReport(SRecvFileReport report) override {
        reports.push_back(report);
        if (onReport) onReport(reports.back());
    }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return nullptr; }
};

inline PictureSendRecord Record(const std::wstring& path, int64_t id, int target, int kind) {
    PictureSendRecord r;
    r.nPictureId = id;
    r.strPath = path;
    r.nTarget = target;
    r.nKind = kind;
    r.nGroupTarget = kind == 1 ? target : 0;
    return r;
}

}  // namespace xfer
