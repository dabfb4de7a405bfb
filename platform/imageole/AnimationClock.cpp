#include "platform/imageole/AnimationClock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/imageole/ImageOle.h"

namespace imageole {
namespace {

struct ThreadClock {
    std::vector<Animated*> objects;
    UINT_PTR timer = 0;
    DWORD last = 0;   // tick count of the last step
    DWORD armedAt = 0, armedFor = 0;   // when the timer was set, for how long
};

std::mutex g_lock;
std::atomic<bool> g_manual{false};

std::map<DWORD, ThreadClock>& Clocks() {
    static std::map<DWORD, ThreadClock> clocks;
    return clocks;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);

// Sets the thread's timer to the next due frame; the lock is held.
void Arm(ThreadClock& clock) {
    if (g_manual || clock.objects.empty()) {
        if (clock.timer) KillTimer(nullptr, clock.timer);
        clock.timer = 0;
        return;
    }
    DWORD due = 0xFFFFFFFF;
    for (Animated* o : clock.objects) due = std::min(due, o->DueInMs());
    due = std::max<DWORD>(due, USER_TIMER_MINIMUM);
    // A thread timer (no window) is replaced when its id is given again.
    clock.timer = SetTimer(nullptr, clock.timer, due, OnTimer);
    clock.armedAt = GetTickCount();
    clock.armedFor = due;
}

bool IsRegistered(DWORD thread, Animated* object) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Clocks().find(thread);
    return it != Clocks().end() &&
           std::find(it->second.objects.begin(), it->second.objects.end(), object) != it->second.objects.end();
}

void Step(DWORD ms) {
    const DWORD thread = GetCurrentThreadId();
    std::vector<Animated*> objects;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = Clocks().find(thread);
        if (it == Clocks().end()) return;
        it->second.last = GetTickCount();
        objects = it->second.objects;
    }
    // An object may leave while another one invalidates; only those still here are stepped.
    for (Animated* o : objects)
        if (IsRegistered(thread, o)) o->Advance(ms);
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Clocks().find(thread);
    if (it != Clocks().end()) Arm(it->second);
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_manual) return;
    DWORD last = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = Clocks().find(GetCurrentThreadId());
        if (it == Clocks().end()) return;
        last = it->second.last;
    }
    Step(GetTickCount() - last);
}

}  // namespace

void StartAnimating(Animated* object) {
    std::lock_guard<std::mutex> lock(g_lock);
    ThreadClock& clock = Clocks()[GetCurrentThreadId()];
    if (std::find(clock.objects.begin(), clock.objects.end(), object) != clock.objects.end()) return;
    if (clock.objects.empty()) clock.last = GetTickCount();
    clock.objects.push_back(object);
    // Setting a timer is a call to the window system: a view filling with faces would make one
    // per face. The timer that runs already is kept when it is due before the new object.
    if (clock.timer && !g_manual) {
        const DWORD elapsed = GetTickCount() - clock.armedAt;
        if (elapsed <= clock.armedFor && object->DueInMs() >= clock.armedFor - elapsed) return;
    }
    Arm(clock);
}

void StopAnimating(Animated* object) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Clocks().find(GetCurrentThreadId());
    if (it == Clocks().end()) return;
    auto& objects = it->second.objects;
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    if (objects.empty()) {
        if (it->second.timer) KillTimer(nullptr, it->second.timer);
        Clocks().erase(it);
    }
}

void UseManualClock(bool manual) {
    g_manual = manual;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Clocks().find(GetCurrentThreadId());
    if (it != Clocks().end()) {
        it->second.last = GetTickCount();
        Arm(it->second);
    }
}

void AdvanceClock(DWORD ms) { Step(ms); }

}  // namespace imageole

extern "C" void WINAPI ImageOleUseManualClock(BOOL manual) { imageole::UseManualClock(manual != FALSE); }
extern "C" void WINAPI ImageOleAdvanceClock(DWORD ms) { imageole::AdvanceClock(ms); }
