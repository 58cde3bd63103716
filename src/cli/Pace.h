// The pace and the progress of a sending run (vesk send, vesk load): the turns kept to a rate,
// and the progress line of a long run on a terminal.
#pragma once

#include <chrono>

namespace vesk::cli {

using TClock = std::chrono::steady_clock;

class TRunTotals;

// The progress line of a long run on a terminal: sent, failed and the rate so far.
class TProgress {
public:
    explicit TProgress(const TRunTotals& totals);
    void Tick();
    void Finish();

private:
    void Draw(TClock::time_point now);
    const TRunTotals& fTotals;
    bool fShown;
    TClock::time_point fStart = TClock::now(), fLast = fStart;
};

// The time a pacer keeps to, and its pause: the system's steady clock, or a test's own.
class TPaceClock {
public:
    virtual TClock::time_point Now() = 0;
    virtual void SleepUntil(TClock::time_point when) = 0;

protected:
    ~TPaceClock() = default;
};
TPaceClock& SystemPaceClock();

// Steady pacing: each turn waits for its time, and a late one moves the turns after it
// rather than letting them come in a burst. rate: turns a second; 0 for no pace.
class TPacer {
public:
    explicit TPacer(double rate, TPaceClock& clock = SystemPaceClock());
    void Wait();

private:
    TPaceClock& fClock;
    TClock::duration fInterval;
    TClock::time_point fNext;
};

}  // namespace vesk::cli
