// ./run bench: 1,000 styled texts (name line, three runs, two faces) from the stand-in to one
// shown client as fast as the socket takes them. Measured: until the last is painted with the
// family chat current. Reference, in the same run: the same texts with another chat current
// (received, validated, converted, resolved and cached, not rendered). Target: at most 20x.
#include "../tests/ChatRig.h"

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
        const auto start = std::chrono::steady_clock::now();
        Command("burst 10005 1000");
        EXPECT_TRUE(PumpUntil([&] { return Rec().chatTexts.size() >= 1000; }, 600000));
        if (current) {
            RedrawWindow(Chat().GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        const double s = Seconds(start);
        trims = Chat().TrimCount();
        TearDown();
        SetUp();
        return s;
    }
    size_t trims = 0;
};

TEST_F(ChatBurstBench, ThousandStyledTexts) {
    const double reference = Burst(false);
    const size_t referenceTrims = trims;
    const double shown = Burst(true);
    std::printf("chat burst: 1000 texts painted with the family chat current %.2f s (%.2f ms a text, %zu trims)\n",
                shown, shown, trims);
    std::printf("chat burst: reference, another chat current (received, cached, not rendered) %.2f s (%zu trims)\n",
                reference, referenceTrims);
    std::printf("chat burst: ratio %.1f (target at most 20)\n", shown / (reference > 0 ? reference : 1e-9));
}

}  // namespace
