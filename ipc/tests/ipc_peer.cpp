// The peer process of the message module's tests: ipc_peer <server window> <server port>.
// Connects to the server port, answers every message under main id + 100, and ends with exit
// code 0 on the server's close message (3 when nothing happens for 20 seconds).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ipc/tests/IpcTestSupport.h"

using namespace ipctest;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HWND server = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
    int serverPort = std::atoi(argv[2]);

    OwnerWindow owner;
    XIpcBase* base = nullptr;
    IIpcModule* ports = nullptr;
    if (!CreateIpcModule(&base, &ports, owner.hwnd())) return 4;
    owner.base = &base;
    RecordingSink sink;
    if (base->Init(&sink) != 0) return 5;
    int port = ports->Connect(server, static_cast<std::uint8_t>(serverPort));
    if (port < 0) return 6;

    bool closed = false;
    sink.onEvent = [&](const SinkEvent& e) {
        if (e.kind == SinkEvent::Close) {
            closed = true;
            return;
        }
        if (e.kind != SinkEvent::Message) return;
        std::vector<std::uint8_t> answer = e.bytes;
        IPC_Head_t head;
        std::memcpy(&head, answer.data(), sizeof head);
        head.wMainID += 100;
        std::memcpy(answer.data(), &head, sizeof head);
        ports->SendIpcData(port, answer.data(), static_cast<int>(answer.size()));
    };
    bool done = PumpUntil([&] { return closed; }, 20000);
    // Let the answers still queued leave before the module goes.
    PumpUntil([] { return false; }, 200);
    DestroyIpcModule(&base);
    return done ? 0 : 3;
}
