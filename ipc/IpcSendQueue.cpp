/*
 * Passes messages from Push to Pop through a list under one lock, moving whole nodes so no message
 * is copied while it is held. Pop sets m_waiting when it finds nothing; the next Push clears it
 * and signals the semaphore once.
 */
#include "ipc/IpcSendQueue.h"

#include <cstring>

void IpcSendQueue::Push(int port, const void* data, int size) {
    std::list<IpcSendItem> node(1);   // made outside the lock; only the splice is guarded
    IpcSendItem& item = node.front();
    item.port = port;
    item.size = size;
    std::memcpy(item.data, data, static_cast<std::size_t>(size));
    bool wake;
    {
        LockGuard guard(m_lock);
        m_list.splice(m_list.end(), node);
        wake = m_waiting;
        m_waiting = false;
    }
    if (wake) m_items.Unlock(1);
}

std::list<IpcSendItem> IpcSendQueue::Pop(int timeoutMs) {
    std::list<IpcSendItem> taken;
    {
        LockGuard guard(m_lock);
        if (!m_list.empty()) {
            taken.splice(taken.end(), m_list, m_list.begin());
            return taken;
        }
        m_waiting = true;
    }
    // After a timeout m_waiting stays true, so the next Push still signals; that leftover count
    // can end a later wait early with an empty result.
    if (!m_items.Lock(timeoutMs)) return taken;
    LockGuard guard(m_lock);
    if (!m_list.empty()) taken.splice(taken.end(), m_list, m_list.begin());
    return taken;
}

void IpcSendQueue::RemovePort(int port) {
    std::list<IpcSendItem> gone;   // freed outside the lock
    LockGuard guard(m_lock);
    for (auto it = m_list.begin(); it != m_list.end();) {
        // Step on first: the splice moves this node into the other list.
        auto here = it++;
        if (here->port == port) gone.splice(gone.end(), m_list, here);
    }
}

void IpcSendQueue::Clear() {
    std::list<IpcSendItem> gone;
    LockGuard guard(m_lock);
    gone.swap(m_list);
}
