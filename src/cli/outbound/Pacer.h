// The pace of a sending run (--rate).
#pragma once

#include "console/Clock.h"

namespace vesk::cli {

// Pacing that keeps its word: turn n has its time on a schedule fixed at the start, start +
// n / rate, so that by any moment t at most rate * t + 1 turns have gone. What falls behind by
// the run's own doing (a pause that woke late, a slow send) is caught up at once; time spent
// waiting for a slow producer is forgiven, moving the turns after it instead of letting them
// come in a burst. rate: turns a second; 0 for no pace.
class TPacer {
public:
    TPacer(double rate, TPaceClock& clock);
    void Wait();
    // Time spent waiting for a producer since the last turn.
    void Forgive(TClock::duration waited) { fForgiven += waited; }

private:
    TClock::time_point Due() const;

    TPaceClock& fClock;
    double fInterval;  // seconds
    TClock::time_point fStart;
    long long fTurn = 0;
    TClock::duration fShift{}, fForgiven{};
};

}  // namespace vesk::cli
