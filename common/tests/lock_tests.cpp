/*
 * Checks the semaphore and critical section on real Win32 objects, with zero waits to probe a
 * count without blocking and second threads to show waking and exclusion. The guard is also run on
 * a scripted lock, which can refuse on demand and records what the guard passes to it.
 */
#include "common/MyLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A lock whose Lock result is chosen by the test and which counts Unlock calls.
class ScriptedLock : public CMySyncObject {
public:
    explicit ScriptedLock(bool grant) : m_grant(grant) {}
    bool Lock(int ms) override {
        lastWait = ms;
        return m_grant;
    }
    bool Unlock(int count) override {
        ++unlocks;
        lastCount = count;
        return true;
    }
    // The 99 is a value the guard does not pass, so a recorded 0 proves that Unlock was called
    // with 0.
    int unlocks = 0, lastCount = 99, lastWait = 0;

private:
    bool m_grant;
};

}  // namespace

TEST(Semaphore, NonPositiveCountReleasesNothing) {
    CMySemaphore sem;
    ASSERT_NE(sem.GetHandle(), nullptr);
    EXPECT_FALSE(sem.Unlock(0));
    EXPECT_FALSE(sem.Unlock(-1));
    EXPECT_FALSE(sem.Lock(0));   // still zero
    EXPECT_TRUE(sem.Unlock(2));
    EXPECT_TRUE(sem.Lock(0));
    EXPECT_TRUE(sem.Lock(0));
    EXPECT_FALSE(sem.Lock(0));
}

TEST(Semaphore, LockTimesOutOnZeroCount) {
    CMySemaphore sem;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(sem.Lock(200));
    const auto waited = std::chrono::steady_clock::now() - t0;
    // A wait may end slightly before its nominal time because of timer granularity, hence 180 for
    // a wait of 200.
    EXPECT_GE(waited, std::chrono::milliseconds(180));
}

TEST(Semaphore, ConsumerWakesForEachItem) {
    CMySemaphore sem;
    std::atomic<int> taken{0};
    std::thread consumer([&] {
        // The time-out bounds the test: if a release were lost, the loop would end, join would
        // return and the count check would fail.
        while (taken < 3 && sem.Lock(5000))
            ++taken;
    });
    // Releases may come before the consumer first waits; the semaphore keeps them as a count, so
    // the order does not matter.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sem.Unlock(1));
    consumer.join();
    EXPECT_EQ(taken, 3);
}

TEST(Guard, ReleasesOnlyWhatItGot) {
    ScriptedLock refused(false);
    { LockGuard g(refused); EXPECT_FALSE(g.IsLocked()); }
    EXPECT_EQ(refused.lastWait, -1);
    EXPECT_EQ(refused.unlocks, 0);

    ScriptedLock granted(true);
    { LockGuard g(&granted); EXPECT_TRUE(g.IsLocked()); }
    EXPECT_EQ(granted.unlocks, 1);
    EXPECT_EQ(granted.lastCount, 0);

    { LockGuard g(static_cast<CMySyncObject*>(nullptr)); EXPECT_FALSE(g.IsLocked()); }
}

TEST(Guard, OnSemaphoreTakesACountAndGivesNoneBack) {
    CMySemaphore sem;
    ASSERT_TRUE(sem.Unlock(1));
    { LockGuard g(sem); EXPECT_TRUE(g.IsLocked()); }
    EXPECT_FALSE(sem.Lock(0));
}

TEST(CriticalSection, ReentrantForOwnerAndExcludesOthers) {
    CMyCriticalSection cs;
    EXPECT_EQ(cs.GetHandle(), nullptr);
    EXPECT_TRUE(cs.Lock(0));
    EXPECT_TRUE(cs.Lock(0));   // same thread again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        LockGuard g(cs);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    // Two Locks need two Unlocks: this one lowers the owner's depth from 2 to 1, so the other
    // thread stays blocked.
    EXPECT_TRUE(cs.Unlock(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);   // still held once
    EXPECT_TRUE(cs.Unlock(0));
    other.join();
    EXPECT_TRUE(entered);
}
