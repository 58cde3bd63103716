#include <thread>

#include "console/Clock.h"

namespace vesk::cli::platform {

void SleepUntil(TClock::time_point when) {
    // a sleep wakes up to a timer tick late; the last stretch is spun, and what falls behind
    // beyond it the schedule catches up
    constexpr auto Spun = std::chrono::milliseconds(2);
    if (when - TClock::now() > Spun) std::this_thread::sleep_until(when - Spun);
    while (TClock::now() < when) {}
}

}  // namespace vesk::cli::platform
