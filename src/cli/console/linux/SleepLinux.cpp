#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "console/Clock.h"
#include "console/linux/Sleep.h"

namespace vesk::cli::platform {

TNanosleep Nanosleep = ::clock_nanosleep;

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
        // it gives its error rather than setting errno; only an interrupt is slept again,
        // and any other error leaves the rest to the spin below
        while (platform::Nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    }
    while (TClock::now() < when) {}
}

}  // namespace vesk::cli::platform
