// How a run shows itself as it goes: the reports over time that sending runs and the listener
// share (--interval), and the status line of a sending run on a terminal.
#pragma once

#include <atomic>

#include "console/Clock.h"

namespace vesk::cli {

// What a sending run has done so far: datagrams the system took (sent) and refused (failed),
// addresses never sent (refused), and how many sent or failed have no report on standard output
// yet (unlogged). Atomic, since a signal handler reads them.
struct TRunCounts {
    std::atomic<long long> Sent{0}, Failed{0}, Refused{0}, Unlogged{0};
};

// Reports over time (--interval): a line per interval on standard error, its start and end in
// seconds since the run began, its counts and rate; with --json an object per interval on
// standard output ("kind":"interval"). A sending run counts what was sent and failed in it;
// the listener what it received in it, and what the system dropped so far.
class TIntervals {
public:
    enum class TKind { Sending, Listening };
    // seconds: each interval's length; 0 for none. clock: what the intervals are measured by.
    // startNow: the axis begins now, else at Start (the listener's first datagram).
    TIntervals(const char* command, TKind kind, double seconds, bool json, TPaceClock& clock,
               bool startNow = true);
    bool On() const noexcept { return fSeconds > 0 && fStarted; }
    // The axis begins now: each interval's object names its start in UTC from it.
    void Start();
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
    double Elapsed() const { return SecondsBetween(fStart, fClock.Now()); }
    const char* fCommand;
    TKind fKind;
    double fSeconds;
    bool fJson;
    TPaceClock& fClock;
    TClock::time_point fStart;
    std::chrono::system_clock::time_point fWallStart;
    bool fStarted;
    long long fDone = 0;                    // intervals reported
    long long fFirstAt = 0, fSecondAt = 0;  // the counts when the last one ended
    long long fBuffers = 0;                 // coalesced buffers dropped so far
};

class TProgress;

// A run's clock for its pacer, whose pauses wake at each interval's end, so that a slow pace
// still reports every interval when it ends.
class TReportingClock final : public TPaceClock {
public:
    TReportingClock(TProgress& progress, TPaceClock& clock) : fProgress(progress), fClock(clock) {}
    TClock::time_point Now() override { return fClock.Now(); }
    void SleepUntil(TClock::time_point when) override;

private:
    TProgress& fProgress;
    TPaceClock& fClock;
};

// Whether a status line is due now: a second into a run, and four times a second after that.
bool StatusDue(TClock::time_point start, TClock::time_point& last, TClock::time_point now);

// The status line of a long sending run on a terminal: sent, failed and the rate so far; and
// the run's reports over time.
class TProgress {
public:
    TProgress(const char* command, const TRunCounts& counts, TPaceClock& clock,
              double intervalSeconds, bool json);
    // What the run will send, where that is known: so many datagrams, or so many seconds; the
    // line then says the share done and the time left.
    void Expect(long long datagrams) noexcept { fTotal = datagrams; }
    void ExpectSeconds(double seconds) noexcept { fSeconds = seconds; }
    void Tick();
    // The last reports over time; the status line cleared.
    void Finish();
    // The clock its run's pacer keeps to.
    TPaceClock& Clock() { return fReporting; }
    const TIntervals& Intervals() const { return fIntervals; }

private:
    void Draw(TClock::time_point now);
    const char* fCommand;
    const TRunCounts& fCounts;
    TPaceClock& fClock;
    bool fShown;
    long long fTotal = 0;
    double fSeconds = 0;
    TClock::time_point fStart, fLast;
    TIntervals fIntervals;
    TReportingClock fReporting{*this, fClock};
};

}  // namespace vesk::cli
