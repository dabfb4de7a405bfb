#pragma once
// Where the chat window's time goes while texts arrive: the burst benchmark prints it. Each
// phase counts its own time only (a nested phase's time goes to the nested one), and all the
// work of re-rendering the view after a cache trim counts as the trim.
namespace chat {

enum class Phase { Dispatch, Markup, RichEdit, Objects, Trims, Count };

struct PhaseTotals {
    double seconds[int(Phase::Count)] = {};
    long long calls[int(Phase::Count)] = {};
};

PhaseTotals& Phases();
void ResetPhases();

class PhaseTimer {
public:
    explicit PhaseTimer(Phase phase);
    ~PhaseTimer();
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    Phase phase_;
    bool active_;
    long long start_ = 0;
    PhaseTimer* outer_ = nullptr;
};

}  // namespace chat
