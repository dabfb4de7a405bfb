/*
 * A kernel-handle lock waits in the base class, while the critical section has no handle and
 * overrides the wait; the guard reaches either through the virtual calls.
 */
#include "common/MyLock.h"

CMySyncObject::~CMySyncObject() {
    if (m_hHandle) {
        CloseHandle(m_hHandle);
        m_hHandle = nullptr;
    }
}

bool CMySyncObject::Lock(int milliseconds) {
    if (!m_hHandle)
        return false;
    // Cast to DWORD, -1 becomes 0xFFFFFFFF, which is INFINITE; a time-out and a failed wait both
    // give false.
    return WaitForSingleObject(m_hHandle, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

CMyCriticalSection::CMyCriticalSection() { InitializeCriticalSection(&m_cs); }

CMyCriticalSection::~CMyCriticalSection() { DeleteCriticalSection(&m_cs); }

bool CMyCriticalSection::Lock(int) {
    EnterCriticalSection(&m_cs);
    return true;
}

bool CMyCriticalSection::Unlock(int) {
    LeaveCriticalSection(&m_cs);
    return true;
}

CMySemaphore::CMySemaphore() { m_hHandle = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr); }

bool CMySemaphore::Unlock(int count) {
    if (count <= 0 || !m_hHandle)
        return false;
    return ReleaseSemaphore(m_hHandle, count, nullptr) != FALSE;
}

LockGuard::LockGuard(CMySyncObject* lock) : m_pLock(lock) {
    if (m_pLock) {
        m_bActive = true;
        m_bLocked = m_pLock->Lock(-1);
    }
}

LockGuard::~LockGuard() {
    // A critical section ignores the 0, but a semaphore refuses it.
    if (m_bActive && m_bLocked)
        m_pLock->Unlock(0);
}
