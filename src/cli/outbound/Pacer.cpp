#include "outbound/Pacer.h"

#include <algorithm>

namespace vesk::cli {

TPacer::TPacer(double rate, TPaceClock& clock)
    : fClock(clock), fInterval(rate > 0 ? 1 / rate : 0), fStart(clock.Now()) {}

TClock::time_point TPacer::Due() const {
    // rounded up, so that no turn comes before its time
    return fStart + fShift +
           std::chrono::ceil<TClock::duration>(
               std::chrono::duration<double>(double(fTurn) * fInterval));
}

void TPacer::Wait() {
    if (fInterval == 0) return;
    const auto now = fClock.Now();
    if (fForgiven > TClock::duration::zero()) {
        // only as late as the producer made it: what the run fell behind by itself stays
        const auto late = now - Due();
        if (late > TClock::duration::zero()) fShift += std::min(late, fForgiven);
        fForgiven = TClock::duration::zero();
    }
    if (const auto due = Due(); due > now) fClock.SleepUntil(due);
    ++fTurn;
}

}  // namespace vesk::cli
