// Message throughput between two processes: 100,000 messages of 64 and of 4096 bytes through the
// module (send queue, send thread, receive checks, pooled buffers, one dispatch per notify),
// against a bare SendMessageW(WM_COPYDATA) loop between the same two windows, which is the limit.
// The benchmark starts itself a second time as the peer: ipc_bench peer <server window> <port>.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ipc/tests/IpcTestSupport.h"

using namespace ipctest;

namespace {

int kMessages = 100000;   // per size and path; ipc_bench <count> runs a shorter measurement
constexpr int kAckEvery = 1000;      // the peer acknowledges every 1000 messages it dispatched
constexpr int kMainData = 1, kMainAck = 2, kMainHello = 3;
constexpr ULONG_PTR kBareId = 7;

int Peer(HWND server, int serverPort) {
    OwnerWindow owner;
    XIpcBase* base = nullptr;
    IIpcModule* ports = nullptr;
    if (!CreateIpcModule(&base, &ports, owner.hwnd())) return 4;
    owner.base = &base;
    owner.bypassId = kBareId;
    owner.bypass = [](HWND, const COPYDATASTRUCT*) {};   // the bare loop: the window only returns
    long received = 0;
    bool closed = false;
    // Lean sink: the recording one would copy every message.
    struct CountingSink : IIpcSink {
        long* received;
        bool* closed;
        IIpcModule* ports;
        int port = -1;
        int OnIPCConnect(int) override { return 0; }
        int OnIPCMessage(int, IPC_Head_t* head, int) override {
            if (head->wMainID != kMainData) return 0;
            if (++*received % kAckEvery == 0) {
                auto ack = Message(IPC_HEAD_SIZE, kMainAck, 0, static_cast<int>(*received));
                ports->SendIpcData(port, ack.data(), IPC_HEAD_SIZE);
            }
            return 0;
        }
        int OnIPCClose(int) override {
            *closed = true;
            return 0;
        }
    } counting;
    counting.received = &received;
    counting.closed = &closed;
    counting.ports = ports;
    base->Init(&counting);
    int port = ports->Connect(server, static_cast<std::uint8_t>(serverPort));
    if (port < 0) return 6;
    counting.port = port;
    auto hello = Message(24, kMainHello, 0);
    std::uint32_t me = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner.hwnd()));
    std::memcpy(hello.data() + IPC_HEAD_SIZE, &me, 4);
    ports->SendIpcData(port, hello.data(), 24);

    MSG msg;
    while (!closed && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyIpcModule(&base);
    return 0;
}

struct Server {
    OwnerWindow owner;
    XIpcBase* base = nullptr;
    IIpcModule* ports = nullptr;
    int port = -1;
    HWND peer = nullptr;
    long acked = 0;
    bool connected = false;

    struct Sink : IIpcSink {
        Server* s;
        int OnIPCConnect(int) override {
            s->connected = true;
            return 0;
        }
        int OnIPCMessage(int, IPC_Head_t* head, int size) override {
            if (head->wMainID == kMainAck) s->acked = head->wHandleCode;
            if (head->wMainID == kMainHello && size >= 24) {
                std::uint32_t h;
                std::memcpy(&h, reinterpret_cast<std::uint8_t*>(head) + IPC_HEAD_SIZE, 4);
                s->peer = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h));
            }
            return 0;
        }
        int OnIPCClose(int) override { return 0; }
    } sink;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds for `count` messages through the module, the peer acknowledging as it dispatches. At
// most two batches are in flight, so the queue stays small and the peer's dispatch is timed too.
double ThroughModule(Server& s, int size, int count) {
    auto m = Message(size, kMainData, 0);
    const long base = s.acked;
    auto start = std::chrono::steady_clock::now();
    for (int batch = 0; batch < count / kAckEvery; ++batch) {
        const long need = base + static_cast<long>(batch - 1) * kAckEvery;
        if (!PumpUntil([&] { return s.acked >= need; }, 60000)) return -1;
        for (int i = 0; i < kAckEvery; ++i) s.ports->SendIpcData(s.port, m.data(), size);
    }
    if (!PumpUntil([&] { return s.acked >= base + count; }, 60000)) return -1;
    return Seconds(start);
}

// The limit: WM_COPYDATA sent straight from a thread to the peer's window, which only returns.
double BareLoop(Server& s, int size, int count) {
    auto m = Message(size, kMainData, 0);
    HWND from = s.owner.hwnd(), to = s.peer;
    auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        COPYDATASTRUCT cds{kBareId, static_cast<DWORD>(size), m.data()};
        for (int i = 0; i < count; ++i)
            SendMessageW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
    });
    sender.join();
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "peer") == 0)
        return Peer(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10))),
                    std::atoi(argv[3]));

    if (argc >= 2) kMessages = (std::atoi(argv[1]) / kAckEvery) * kAckEvery;
    if (kMessages < 5 * kAckEvery) kMessages = 5 * kAckEvery;
    Server s;
    s.sink.s = &s;
    if (!CreateIpcModule(&s.base, &s.ports, s.owner.hwnd())) return 4;
    s.owner.base = &s.base;
    s.base->Init(&s.sink);
    s.port = s.ports->CreateServer();

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" peer " +
                       std::to_wstring(reinterpret_cast<std::uintptr_t>(s.owner.hwnd())) + L" " +
                       std::to_wstring(s.port);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("ipc_bench: cannot start the peer process\n");
        return 1;
    }
    if (!PumpUntil([&] { return s.connected && s.peer; }, 20000)) {
        std::printf("ipc_bench: the peer did not connect\n");
        return 1;
    }
    std::printf("ipc_bench: %d messages per size and path between two processes\n", kMessages);
    int status = 0;
    // The two paths take turns in five rounds, so a busy machine slows both alike.
    const int rounds = 5, perRound = (kMessages / rounds / kAckEvery) * kAckEvery;
    for (int size : {64, 4096}) {
        double bareTime = 0, moduleTime = 0;
        for (int r = 0; r < rounds && moduleTime >= 0; ++r) {
            bareTime += BareLoop(s, size, perRound);
            double t = ThroughModule(s, size, perRound);
            moduleTime = t < 0 ? -1 : moduleTime + t;
        }
        const double total = static_cast<double>(perRound) * rounds;
        double bare = total / bareTime;
        double module = moduleTime > 0 ? total / moduleTime : 0;
        double ratio = bare > 0 ? module / bare : 0;
        std::printf("  %4d bytes: module %9.0f msg/s, bare WM_COPYDATA %9.0f msg/s, ratio %.2f (target >= 0.50)\n",
                    size, module, bare, ratio);
        if (module == 0) status = 1;
    }
    std::fflush(stdout);
    s.ports->Close(s.port);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    DestroyIpcModule(&s.base);
    return status;
}
