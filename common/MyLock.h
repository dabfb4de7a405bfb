// Lock classes over Win32 synchronisation objects, with a scoped guard. Compiled into every
// library that uses them; nothing here crosses a library boundary.
#pragma once
#include <windows.h>

// Base of the lock family. The destructor is not virtual (the class layout is a vtable with
// Lock and Unlock only), so it is protected: nobody deletes a lock through this base.
class CMySyncObject {
public:
    CMySyncObject() = default;
    CMySyncObject(const CMySyncObject&) = delete;
    CMySyncObject& operator=(const CMySyncObject&) = delete;

    // Waits for the handle; true only when the wait was satisfied. -1 waits forever.
    virtual bool Lock(int milliseconds);
    virtual bool Unlock(int count) = 0;

    HANDLE GetHandle() const { return m_hHandle; }

protected:
    ~CMySyncObject();
    HANDLE m_hHandle = nullptr;   // null when the object has no kernel handle
};

// Re-entrant for its owning thread; the time-out and the count are ignored.
class CMyCriticalSection : public CMySyncObject {
public:
    CMyCriticalSection();
    ~CMyCriticalSection();
    bool Lock(int milliseconds) override;
    bool Unlock(int count) override;

private:
    CRITICAL_SECTION m_cs;
};

// Counts queued work items: producers Unlock(1) per item, consumers Lock(time-out) to take one.
class CMySemaphore : public CMySyncObject {
public:
    CMySemaphore();   // unnamed, initial count 0, maximum 0x7FFFFFFF
    ~CMySemaphore() = default;
    // A count of 0 or less releases nothing and is false by our own check: some systems
    // report success for ReleaseSemaphore(h, 0, ...).
    bool Unlock(int count) override;
};

// Takes the lock (waiting forever) for its scope. A guard that did not get the lock releases
// nothing on exit.
class LockGuard {
public:
    explicit LockGuard(CMySyncObject& lock) : LockGuard(&lock) {}
    explicit LockGuard(CMySyncObject* lock);
    ~LockGuard();
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    bool IsLocked() const { return m_bLocked; }

private:
    bool m_bActive = false;
    bool m_bLocked = false;
    CMySyncObject* m_pLock = nullptr;
};
