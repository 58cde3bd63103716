// The pace and the progress of a sending run (vesk send, vesk load): the turns kept to a rate,
// and the progress line of a long run on a terminal; and the reports over time that sending
// runs and the listener share (TIntervals).
#pragma once

#include <chrono>

namespace vesk::cli {

using TClock = std::chrono::steady_clock;

class TRunTotals;

// The time a pacer keeps to, and its pause: the system's steady clock, or a test's own.
class TPaceClock {
public:
    virtual TClock::time_point Now() = 0;
    virtual void SleepUntil(TClock::time_point when) = 0;

protected:
    ~TPaceClock() = default;
};
TPaceClock& SystemPaceClock();

// Reports over time (--interval): a line per interval on standard error, its start and end in
// seconds since the run began, its counts and rate; with --json an object per interval on
// standard output ("kind":"interval"). A sending run counts what was sent and failed in it;
// the listener what it received in it, and what the system dropped so far.
class TIntervals {
public:
    enum class TKind { Sending, Listening };
    // seconds: each interval's length; 0 for none. clock: what the intervals are measured by,
    // the system's steady clock unless a test gives its own.
    TIntervals(const char* command, TKind kind, double seconds, bool json,
               TPaceClock& clock = SystemPaceClock());
    bool On() const noexcept { return fSeconds > 0; }
    // The time until the next interval ends, for a wait that should not outlast it.
    double SecondsLeft() const;
    // Reports the intervals that have ended by now, given the run's counts so far (first:
    // sent or received; second: failed, or dropped so far, -1 where that is not known in
    // datagrams; buffers: for a listener whose system counts coalesced buffers dropped, those).
    void Check(long long first, long long second, long long buffers = 0);
    // Reports the last one, to the end of the run.
    void Finish(long long first, long long second, long long buffers = 0);

private:
    void Say(double start, double end, long long first, long long second);
    double Elapsed() const { return std::chrono::duration<double>(fClock.Now() - fStart).count(); }
    const char* fCommand;
    TKind fKind;
    double fSeconds;
    bool fJson;
    TPaceClock& fClock;
    TClock::time_point fStart;
    long long fDone = 0;                    // intervals reported
    long long fFirstAt = 0, fSecondAt = 0;  // the counts when the last one ended
    long long fBuffers = 0;                 // coalesced buffers dropped so far
};

class TProgress;

// The system's clock for a pacer whose pauses wake at each interval's end, so that a slow pace
// still reports every interval when it ends.
class TReportingClock final : public TPaceClock {
public:
    explicit TReportingClock(TProgress& progress) : fProgress(progress) {}
    TClock::time_point Now() override { return TClock::now(); }
    void SleepUntil(TClock::time_point when) override;

private:
    TProgress& fProgress;
};

// The progress line of a long run on a terminal: sent, failed and the rate so far; and the
// run's reports over time.
class TProgress {
public:
    explicit TProgress(const TRunTotals& totals, double intervalSeconds = 0, bool json = false);
    void Tick();
    void Finish();
    // The clock its run's pacer keeps to.
    TPaceClock& Clock() { return fClock; }
    const TIntervals& Intervals() const { return fIntervals; }

private:
    void Draw(TClock::time_point now);
    const TRunTotals& fTotals;
    bool fShown;
    TClock::time_point fStart = TClock::now(), fLast = fStart;
    TIntervals fIntervals;
    TReportingClock fClock{*this};
};

// Pacing that keeps its word: turn n has its time on a schedule fixed at the start, start +
// n / rate, so that by any moment t at most rate * t + 1 turns have gone. What falls behind by
// the run's own doing (a pause that woke late, a slow send) is caught up at once; time spent
// waiting for a slow producer is forgiven, moving the turns after it instead of letting them
// come in a burst. rate: turns a second; 0 for no pace.
class TPacer {
public:
    explicit TPacer(double rate, TPaceClock& clock = SystemPaceClock());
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

namespace platform {
// A pause to that moment, as close to it as the system allows, open to an interrupt; a pause
// the system refuses is spun instead.
void SleepUntil(TClock::time_point when);
}  // namespace platform

}  // namespace vesk::cli
