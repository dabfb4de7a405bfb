// Outgoing messages waiting for the send thread, copied in by value and counted by a semaphore.
#pragma once
#include <cstdint>
#include <list>

#include "common/MyLock.h"
#include "ipc/IpcHead.h"

struct IpcSendItem {
    std::int32_t port;
    std::int32_t size;
    std::uint8_t data[IPC_MAX_MESSAGE];
};

class IpcSendQueue {
public:
    // Copies size bytes (at most IPC_MAX_MESSAGE, checked by the caller) and counts the item.
    void Push(int port, const void* data, int size);
    // Waits up to timeoutMs for an item. Empty when none came, or when the counted item was
    // removed meanwhile by RemovePort or Clear.
    std::list<IpcSendItem> Pop(int timeoutMs);
    void RemovePort(int port);
    void Clear();

private:
    CMyCriticalSection m_lock;
    CMySemaphore m_items;
    std::list<IpcSendItem> m_list;
    bool m_waiting = false;   // the consumer sleeps on the semaphore: the next push wakes it
};
