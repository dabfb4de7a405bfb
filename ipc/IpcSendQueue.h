// Outgoing messages waiting for the send thread, copied in by value. The semaphore wakes the
// thread when it sleeps on an empty queue; while items wait, the thread takes them without a
// kernel wait per item, which under load is a large part of a message's cost.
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
    // Copies size bytes (at most IPC_MAX_MESSAGE, checked by the caller); wakes a sleeping Pop.
    void Push(int port, const void* data, int size);
    // The oldest item, waiting up to timeoutMs for one. Empty when none came, or when the item
    // that woke it was removed meanwhile by RemovePort or Clear.
    std::list<IpcSendItem> Pop(int timeoutMs);
    void RemovePort(int port);
    void Clear();

private:
    CMyCriticalSection m_lock;
    CMySemaphore m_items;
    std::list<IpcSendItem> m_list;
    bool m_waiting = false;   // the consumer sleeps on the semaphore: the next push wakes it
};
