/*
 * Holds the atomic count that the counted holders share.
 */
#include "capture/GrabletHolders.h"

namespace grablet {

std::atomic<int>& LiveGdiObjects() {
    static std::atomic<int> live{0};
    return live;
}

}  // namespace grablet
