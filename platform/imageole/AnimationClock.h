// One timer per thread moves the frames of every animated picture of that thread. The clock
// holds no reference: an object leaves it when it stops animating or is destroyed, and the
// thread's timer stops with the last one.
#pragma once
#include <windows.h>

namespace imageole {

class Animated {
public:
    // Milliseconds until the object's next frame is due.
    virtual DWORD DueInMs() const = 0;
    // Time moved on by `ms`: step the frames and invalidate when one changed.
    virtual void Advance(DWORD ms) = 0;

protected:
    ~Animated() = default;
};

void StartAnimating(Animated* object);
void StopAnimating(Animated* object);

// Test seam: with the manual clock no timer runs and time moves only through AdvanceClock.
void UseManualClock(bool manual);
void AdvanceClock(DWORD ms);

}  // namespace imageole
