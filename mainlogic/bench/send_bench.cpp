// The main module's send path under Wine: SendData of 1,000-byte messages to a loopback server,
// against the same run's cost of its parts done by hand: EncryptEcb of the message's bytes plus
// the socket service's Send of a frame already built. The ratio (parts / SendData) says what the
// copy, the salt, the key rule, the frame head and the logging add; the target is at least 0.8.
// Rounds alternate the two paths, so load on the machine slows both alike. The program folder
// has a Log folder, as the host's has, so every log line of the send path is really written; the
// cost of that one line alone is printed beside the figures.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "logicbase/interfaces/INetMsgCallBack.h"
#include "mainlogic/PacketCipher.h"
#include "platform/cliframe/SocketService.h"
#include "testing/peers/tcp/TcpTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBodySize = 1000;
constexpr int kMessagesPerRound = 4000;
constexpr int kRounds = 7;

// Just enough of a manager for the main module to start, and the socket service's sink.
struct BenchManager final : ILogicModeMgr, INetMsgCallBack {
    std::atomic<int> connected{0};
    IMainLogicMode* main = nullptr;

    ILogicMode* GetLogic(int id) override { return id == 1 ? main : nullptr; }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int, LogicMsgHead*, void*, int, void*) override { return 1; }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int, int, ILogicMode*) override { return 0; }
    IMainLogicMode* GetMainLogicMode() override { return main; }
    void InitialAllMode() override {}  // no other module, and no parent link in a benchmark
    void InitialMode(int) override {}
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }

    int OnSocketConnect(int, bool ok) override {
        connected = ok ? 1 : -1;
        return 0;
    }
    int OnSocketMessage(int, NetMessageHead*, int) override { return 0; }
    int OnSocketClose(int) override { return 0; }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return nullptr; }
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Reads everything the client sends, so the sends never meet a full pipe for long.
struct Drain {
    std::unique_ptr<CTcpTestConnection> connection;
    std::atomic<bool> stop{false};
    std::thread thread;
    void Start() {
        thread = std::thread([this] {
            // Whatever a read gathers is thrown away; a short wait only ends a read early.
            std::vector<uint8_t> chunk;
            while (!stop) connection->Read(1 << 16, chunk, 1);
        });
    }
    ~Drain() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

int main() {
    HMODULE module = LoadLibraryW(L"zqHuxMainLogic.dll");
    using Factory = IMainLogicMode* (*)(ILogicModeMgr*);
    auto create = module ? reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(module, "CreateMainMode")))
                         : nullptr;
    if (!create) {
        std::printf("send_bench: no main module (zqHuxMainLogic.dll) to measure\n");
        return 0;
    }

    // The send path logs every message into the Log folder beside the program.
    const std::string logFolder = std::string(XClientCommon::GetAppPath()) + "\\Log";
    CreateDirectoryA(logFolder.c_str(), nullptr);

    BenchManager manager;
    CSocketService service;
    if (!service.Create(GetModuleHandleW(nullptr), &manager)) {
        std::fprintf(stderr, "send_bench: the socket service does not start\n");
        return 1;
    }
    manager.main = create(&manager);
    if (!manager.main) {
        std::fprintf(stderr, "send_bench: CreateMainMode gave null\n");
        return 1;
    }
    LogicInfo info = {};
    info.nLogicID = 1;
    info.bTopLevel = 1;
    info.bRecvIpc = 1;
    manager.main->Initial(&service, nullptr, info);
    Pump();

    CTcpTestServer server;
    const int socket = service.Connect("127.0.0.1", server.Port());
    Drain drain;
    drain.connection = server.Accept(10000);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (manager.connected == 0 && Clock::now() < until) {
        Pump();
        Sleep(1);
    }
    if (!drain.connection || manager.connected != 1) {
        std::fprintf(stderr, "send_bench: no loopback connection\n");
        return 1;
    }
    drain.Start();

    std::vector<uint8_t> body(kBodySize);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 13 + 5);
    // The parts: the message SendData builds, enciphered with a frame key, and a ready frame.
    std::vector<uint8_t> message(sizeof(NetMessageHead) + kBodySize);
    const NetMessageHead head = {uint32_t(message.size()), 0x1000030, 5, 0, 0, 0};
    std::memcpy(message.data(), &head, sizeof head);
    std::memcpy(message.data() + sizeof head, body.data(), body.size());
    std::vector<uint8_t> frame(kMaxCipherFrameSize);
    size_t frameLength = 0;
    if (!BuildCipherFrame(message.data(), message.size(), "", 0, frame.data(), frame.size(), &frameLength)) {
        std::fprintf(stderr, "send_bench: the frame does not build\n");
        return 1;
    }
    frame.resize(kCipherFrameHeadSize + frameLength);
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    std::vector<uint8_t> cipher(frameLength);

    auto sendData = [&] {
        int failed = 0;
        for (int i = 0; i < kMessagesPerRound; ++i) {
            if (manager.main->SendData(socket, body.data(), kBodySize, 0x1000030, 5, 0, 0) != 1) ++failed;
            if ((i & 63) == 0) Pump();
        }
        return failed;
    };
    auto parts = [&] {
        int failed = 0;
        for (int i = 0; i < kMessagesPerRound; ++i) {
            EncryptEcb(message.data(), message.size(), key, cipher.data());
            if (service.Send(socket, frame.data(), int(frame.size())) != int(frame.size())) ++failed;
            if ((i & 63) == 0) Pump();
        }
        return failed;
    };
    auto timed = [&](auto&& run, int* failed) {
        const auto t0 = Clock::now();
        *failed += run();
        // Both paths end with their bytes handed to the kernel.
        Pump();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };

    // The line SendMsg writes for every message but heartbeats, alone.
    auto logLine = [&] {
        for (int i = 0; i < kMessagesPerRound; ++i)
            XClientCommon::DebugPrintf("发送消息信息 sockedid=%d,pNetHead->uMianid=%d,pNetHead->uA=%d", socket,
                                       0x1000030, 5);
        return 0;
    };

    sendData();  // warm up both
    parts();
    std::vector<double> sendTimes, partTimes, logTimes;
    int sendFailed = 0, partFailed = 0, none = 0;
    for (int round = 0; round < kRounds; ++round) {
        sendTimes.push_back(timed(sendData, &sendFailed));
        partTimes.push_back(timed(parts, &partFailed));
        logTimes.push_back(timed(logLine, &none));
    }
    // The same without a Log folder: the line is formatted and its file not found.
    auto deleteLines = [&] {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((logFolder + "\\*.txt").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return;
        do DeleteFileA((logFolder + "\\" + found.cFileName).c_str());
        while (FindNextFileA(find, &found));
        FindClose(find);
    };
    deleteLines();
    RemoveDirectoryA(logFolder.c_str());
    std::vector<double> unloggedTimes, unloggedPartTimes, unloggedLogTimes;
    for (int round = 0; round < kRounds; ++round) {
        unloggedTimes.push_back(timed(sendData, &sendFailed));
        unloggedPartTimes.push_back(timed(parts, &partFailed));
        unloggedLogTimes.push_back(timed(logLine, &none));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double sendMedian = median(sendTimes), partMedian = median(partTimes);
    const double perMessage = 1e6 / kMessagesPerRound;
    std::printf("SendData of %d-byte messages: %.1f us each (median of %d rounds of %d)\n", kBodySize,
                sendMedian * perMessage, kRounds, kMessagesPerRound);
    std::printf("EncryptEcb + Send of a ready frame: %.1f us each\n", partMedian * perMessage);
    std::printf("ratio parts / SendData: %.2f (target at least 0.8)\n", partMedian / sendMedian);
    std::printf("  the log line SendMsg writes for each message, alone: %.1f us\n", median(logTimes) * perMessage);
    std::printf("  without a Log folder (the line formatted, its file not found): SendData %.1f us, parts"
                " %.1f us, ratio %.2f; the line alone %.1f us\n", median(unloggedTimes) * perMessage,
                median(unloggedPartTimes) * perMessage, median(unloggedPartTimes) / median(unloggedTimes),
                median(unloggedLogTimes) * perMessage);
    if (sendFailed || partFailed)
        std::printf("failed sends: SendData %d, parts %d\n", sendFailed, partFailed);
    // The main module lives until the process ends, as in the host.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
}
