// The time everything that keeps time reads, and its pause: the system's steady clock, or a
// test's own, handed in.
#pragma once

#include <chrono>

namespace vesk::cli {

using TClock = std::chrono::steady_clock;

class TPaceClock {
public:
    // Safe in a signal handler, where a run's last words read the time.
    virtual TClock::time_point Now() = 0;
    virtual void SleepUntil(TClock::time_point when) = 0;
    // The clock time, for the moments a report names in UTC.
    virtual std::chrono::system_clock::time_point WallNow() {
        return std::chrono::system_clock::now();
    }

protected:
    ~TPaceClock() = default;
};
// The system's: its pause is open to an interrupt.
TPaceClock& SystemPaceClock();

inline double SecondsBetween(TClock::time_point start, TClock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

namespace platform {
// A pause to that moment, as close to it as the system allows, open to an interrupt; a pause
// the system refuses is spun instead.
void SleepUntil(TClock::time_point when);
}  // namespace platform

}  // namespace vesk::cli
