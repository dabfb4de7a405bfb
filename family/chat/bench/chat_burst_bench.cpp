// ./run bench: 1,000 styled texts (name line, three runs, two faces) from the stand-in to one
// shown client as fast as the socket takes them. Measured: until the last is painted with the
// family chat current. Reference, in the same run: the same texts with another chat current
// (received, validated, converted, resolved and cached, not rendered). Target: at most 20x.
#include "../tests/ChatRig.h"
#include "family/chat/ChatPhases.h"

#include <chrono>
#include <cstdio>

using namespace chattest;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class ChatBurstBench : public ChatRig {
protected:
    double Burst(bool current) {
        Login(10003, L"阿珍");
        Chat().OpenChatWindow();
        Pump(100);
        if (!current) {
            Chat().OpenChatItem(10005);
            Chat().SelectChat(10005);
        }
        Rec().chatTexts.clear();
        chat::ResetPhases();
        const auto start = std::chrono::steady_clock::now();
        Command("burst 10005 1000");
        EXPECT_TRUE(PumpUntil([&] { return Rec().chatTexts.size() >= 1000; }, 600000));
        const auto received = std::chrono::steady_clock::now();
        if (current) {
            RedrawWindow(Chat().GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        const double s = Seconds(start);
        paint = Seconds(received);
        phases = chat::Phases();
        trims = Chat().TrimCount();
        TearDown();
        SetUp();
        return s;
    }
    size_t trims = 0;
    double paint = 0;
    chat::PhaseTotals phases;
};

void PrintSplit(const char* run, double total, const chat::PhaseTotals& p, double paint) {
    static const char* const names[] = {"dispatch", "markup", "rich edit insertion", "OLE objects",
                                        "trims (view re-rendered)"};
    double counted = paint;
    std::printf("chat burst: split of %s (%.2f s)\n", run, total);
    for (int i = 0; i < int(chat::Phase::Count); ++i) {
        std::printf("  %-26s %7.2f s  %6lld calls\n", names[i], p.seconds[i], p.calls[i]);
        counted += p.seconds[i];
    }
    std::printf("  %-26s %7.2f s\n", "last paint", paint);
    std::printf("  %-26s %7.2f s\n", "socket, pump, rest", total - counted);
}

TEST_F(ChatBurstBench, ThousandStyledTexts) {
    const double reference = Burst(false);
    const size_t referenceTrims = trims;
    const chat::PhaseTotals referencePhases = phases;
    const double referencePaint = paint;
    const double shown = Burst(true);
    std::printf("chat burst: 1000 texts painted with the family chat current %.2f s (%.2f ms a text, %zu trims)\n",
                shown, shown, trims);
    std::printf("chat burst: reference, another chat current (received, cached, not rendered) %.2f s (%zu trims)\n",
                reference, referenceTrims);
    PrintSplit("the family chat current", shown, phases, paint);
    PrintSplit("the reference", reference, referencePhases, referencePaint);
    std::printf("chat burst: ratio %.1f (target at most 20)\n", shown / (reference > 0 ? reference : 1e-9));
}

}  // namespace
