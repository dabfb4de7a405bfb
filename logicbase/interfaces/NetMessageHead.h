// Head of every message exchanged with the servers and with the parent hall process.
// A wire record: little-endian, 24 bytes, the body follows directly. No Windows headers, so
// stand-in peers and parsers in the native tree use the same definition.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NetMessageHead {
    uint32_t uMessageSize;   // head plus body in bytes
    uint32_t uMainID;        // main message id; the key of handler registration
    uint32_t uAssistantID;   // assistant (sub) id
    uint32_t uHandleCode;    // result or handle code
    uint32_t uReserve1;      // 0 on send
    uint32_t uReserve2;      // 0 on send
};
#pragma pack(pop)

static_assert(sizeof(NetMessageHead) == 24, "NetMessageHead is 24 bytes on the wire");
static_assert(offsetof(NetMessageHead, uMessageSize) == 0, "NetMessageHead layout");
static_assert(offsetof(NetMessageHead, uMainID) == 4, "NetMessageHead layout");
static_assert(offsetof(NetMessageHead, uAssistantID) == 8, "NetMessageHead layout");
static_assert(offsetof(NetMessageHead, uHandleCode) == 12, "NetMessageHead layout");
static_assert(offsetof(NetMessageHead, uReserve1) == 16, "NetMessageHead layout");
static_assert(offsetof(NetMessageHead, uReserve2) == 20, "NetMessageHead layout");

// Received messages are lent as the head plus a body pointer equal to head + 24.
inline const void* NetMessageBody(const NetMessageHead* head) {
    return reinterpret_cast<const unsigned char*>(head) + sizeof(NetMessageHead);
}
