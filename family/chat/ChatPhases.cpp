/*
 * Charges elapsed time to phases through scoped timers, each linked to the one it interrupts; they
 * must end in reverse order and share one thread.
 */
#include "family/chat/ChatPhases.h"

#include <windows.h>

namespace chat {

namespace {

PhaseTotals g_totals;
PhaseTimer* g_current = nullptr;
bool g_inTrim = false;

long long Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double ToSeconds(long long ticks) {
    static const double perSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    return double(ticks) / perSecond;
}

}  // namespace

PhaseTotals& Phases() { return g_totals; }

void ResetPhases() { g_totals = PhaseTotals(); }

// Reads g_inTrim before setting it, so a Trims timer counts while those inside it stay idle.
PhaseTimer::PhaseTimer(Phase phase) : phase_(phase), active_(!g_inTrim) {
    if (!active_) return;
    if (phase_ == Phase::Trims) g_inTrim = true;
    outer_ = g_current;
    g_current = this;
    start_ = Now();
}

PhaseTimer::~PhaseTimer() {
    if (!active_) return;
    const double spent = ToSeconds(Now() - start_);
    g_totals.seconds[int(phase_)] += spent;
    ++g_totals.calls[int(phase_)];
    // An outer span of 10 with 4 nested ends as -4 + 10 = 6.
    if (outer_) g_totals.seconds[int(outer_->phase_)] -= spent;
    g_current = outer_;
    if (phase_ == Phase::Trims) g_inTrim = false;
}

}  // namespace chat
