// The head of every inter-process message and the connection-control messages. A wire record:
// 20 bytes, little-endian, the body follows the head directly. Free of Windows headers so every
// library that builds or reads these messages can include it.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct IPC_Head_t {
    int32_t wDataSize;    // size of head and body together
    int32_t wMainID;      // 0 is reserved for connection control
    int32_t wSubID;
    int32_t wHandleCode;
    int32_t wFlag;        // 1 in every message this system builds
};
#pragma pack(pop)
static_assert(sizeof(IPC_Head_t) == 20, "IPC_Head_t is 20 bytes on the wire");
static_assert(offsetof(IPC_Head_t, wMainID) == 4 && offsetof(IPC_Head_t, wSubID) == 8 &&
              offsetof(IPC_Head_t, wHandleCode) == 12 && offsetof(IPC_Head_t, wFlag) == 16,
              "IPC_Head_t field offsets");

constexpr int IPC_HEAD_SIZE = 20;
constexpr int IPC_MAX_MESSAGE = 4096;    // head included
constexpr int IPC_PORT_COUNT = 10;
// Received messages a port holds before the owner dispatches them; past it a message is refused.
constexpr int IPC_MAX_QUEUED_PER_PORT = 512;

constexpr int IPC_MAIN_CONTROL = 0;      // wMainID of the control messages
constexpr int IPC_SUB_CONNECT = 1;       // head + one byte: the server port at the receiver
constexpr int IPC_SUB_CONNECT_ALT = 2;   // dispatched like a connect
constexpr int IPC_SUB_CLOSE = 3;         // head only, sent at once
constexpr int IPC_CONNECT_SIZE = IPC_HEAD_SIZE + 1;

constexpr int IPC_COPYDATA_ID = 1;       // COPYDATASTRUCT::dwData of every message
constexpr unsigned WM_IPC_NOTIFY = 0x400 + 999;   // WM_USER + 999, wParam = port
