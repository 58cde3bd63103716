#include <sys/prctl.h>
#include <time.h>

#include "Pace.h"

namespace vesk::cli::platform {

namespace {

// the last stretch is spun: a timer's wake-up comes this late at worst on a loaded machine
constexpr auto Spun = std::chrono::microseconds(80);

}  // namespace

void SleepUntil(TClock::time_point when) {
    // the kernel's timer slack (50 microseconds unless set) is added to every sleep; a paced
    // run asks for none
    static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    (void)precise;
    if (when - TClock::now() > Spun) {
        const auto wake =
            std::chrono::duration_cast<std::chrono::nanoseconds>((when - Spun).time_since_epoch())
                .count();
        // the steady clock is CLOCK_MONOTONIC
        const timespec at{time_t(wake / 1000000000), long(wake % 1000000000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {}
    }
    while (TClock::now() < when) {}
}

}  // namespace vesk::cli::platform
