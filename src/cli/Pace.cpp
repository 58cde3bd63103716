/*
 * Keeps a sending run to its rate and reports on it as it goes. On each Tick, TProgress reads the
 * run's totals, lets TIntervals report the intervals that have ended, and redraws the status line
 * when standard error is a terminal. TPacer works out when each turn is due and sleeps through a
 * TPaceClock. With TReportingClock as that clock, a long sleep is cut at interval ends, where it
 * calls Tick, so reports come out during the pause as well.
 */
#include "Pace.h"

#include <cstdio>
#include <algorithm>

#include "Output.h"
#include "RunReport.h"
#include "Stop.h"

namespace vesk::cli {

TProgress::TProgress(const TRunTotals& totals, double intervalSeconds, bool json)
    : fTotals(totals),
      fShown(platform::IsTerminal(stderr)),
      fIntervals(totals.Command(), TIntervals::TKind::Sending, intervalSeconds, json) {}

void TProgress::Tick() {
    if (fIntervals.On()) fIntervals.Check(fTotals.Sent, fTotals.Failed);
    if (!fShown) return;
    const auto now = TClock::now();
    // Nothing is drawn in the first second, and after that at most four times a second, however
    // often Tick is called.
    if (now - fStart < std::chrono::seconds(1) || now - fLast < std::chrono::milliseconds(250))
        return;
    fLast = now;
    Draw(now);
}

void TProgress::Finish() {
    if (fIntervals.On()) fIntervals.Finish(fTotals.Sent, fTotals.Failed);
    if (!StatusShown()) return;
    Draw(TClock::now());
    EndStatus();
}

void TProgress::Draw(TClock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - fStart).count();
    const long long sent = fTotals.Sent, failed = fTotals.Failed;
    char line[128];
    std::snprintf(line, sizeof line, "%s: %lld sent, %lld failed, %.0f/s", fTotals.Command(), sent,
                  failed, seconds > 0 ? double(sent + failed) / seconds : 0.0);
    ShowStatus(line);
}

TIntervals::TIntervals(const char* command, TKind kind, double seconds, bool json,
                       TPaceClock& clock)
    : fCommand(command),
      fKind(kind),
      fSeconds(seconds),
      fJson(json),
      fClock(clock),
      fStart(clock.Now()) {}

double TIntervals::SecondsLeft() const {
    return std::max(0.0, double(fDone + 1) * fSeconds - Elapsed());
}

// Needs fSeconds above 0, or the loop would never end; TProgress tests On() before calling. With 2
// s intervals, one already reported and 6.5 s gone, it reports 2 to 4 s with all the new counts
// and 4 to 6 s with none, then stops because 8 s has not come.
void TIntervals::Check(long long first, long long second, long long buffers) {
    fBuffers = buffers;
    const double now = Elapsed();
    // what came since the last report belongs to the first interval that ended; any after it
    // that passed without a report are reported as they were, empty
    while (now >= double(fDone + 1) * fSeconds) {
        Say(double(fDone) * fSeconds, double(fDone + 1) * fSeconds, first, second);
        ++fDone;
    }
}

void TIntervals::Finish(long long first, long long second, long long buffers) {
    Check(first, second, buffers);
    const double now = Elapsed();
    // The last piece is shorter than a full interval: in a run of 6.5 s with 2 s intervals it
    // covers 6 to 6.5 s. A run that ends exactly on a boundary has none.
    if (now > double(fDone) * fSeconds) Say(double(fDone) * fSeconds, now, first, second);
}

void TIntervals::Say(double start, double end, long long first, long long second) {
    const bool sending = fKind == TKind::Sending;
    const long long inFirst = first - fFirstAt;
    // sending: failed in it; listening: dropped so far
    const long long inSecond = sending ? second - fSecondAt : second;
    fFirstAt = first;
    fSecondAt = second;
    // Failed datagrams count toward a sending run's rate, so 90 sent and 10 failed in 2 s give 50
    // a second; a listener's rate takes in only what it received.
    const double rate =
        end > start ? double(inFirst + (sending ? inSecond : 0)) / (end - start) : 0;
    TFixedText line, object;
    line << fCommand << ": ";
    line.Decimal(start, 2) << "-";
    line.Decimal(end, 2) << " s: " << inFirst << (sending ? " sent, " : " received (");
    if (sending) line << inSecond << " failed (";
    line.Rate(rate) << " a second)";
    if (!sending && inSecond >= 0) line << ", " << inSecond << " dropped so far";
    // the system's count in its own unit, as the totals give it
    if (!sending && inSecond < 0 && fBuffers > 0)
        line << ", " << fBuffers << " coalesced buffers dropped so far";
    line << "\n";
    SayUtf8(stderr, std::string_view(line.Data(), line.Size()));
    if (!fJson) return;
    object << "{\"kind\":\"interval\",\"start\":";
    object.Decimal(start, 3) << ",\"end\":";
    object.Decimal(end, 3) << (sending ? ",\"sent\":" : ",\"received\":") << inFirst;
    object << (sending ? ",\"failed\":" : ",\"dropped\":");
    if (inSecond >= 0)
        object << inSecond;
    else
        object << "null";  // a system that keeps no count of its drops, or not in datagrams
    if (!sending && inSecond < 0 && fBuffers > 0) object << ",\"dropped_buffers\":" << fBuffers;
    object << ",\"rate\":";
    object.Decimal(rate, 3) << "}\n";
    SayUtf8(stdout, std::string_view(object.Data(), object.Size()));
}

namespace {

// The pause is open to an interrupt.
class TSystemPaceClock final : public TPaceClock {
public:
    TClock::time_point Now() override { return TClock::now(); }
    void SleepUntil(TClock::time_point when) override {
        TMayWait pausing;
        platform::SleepUntil(when);
    }
};

}  // namespace

TPaceClock& SystemPaceClock() {
    static TSystemPaceClock clock;
    return clock;
}

// Sleeps in pieces while an interval ends before the wanted moment. From the start of a run with 2
// s intervals, a pause to 5 s wakes at 2 s and 4 s to report, then sleeps straight on to 5 s,
// since the next end, 6 s, lies beyond it. Each Tick moves the intervals on, which brings the loop
// to its end.
void TReportingClock::SleepUntil(TClock::time_point when) {
    for (;;) {
        const TIntervals& intervals = fProgress.Intervals();
        const auto report =
            TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                std::chrono::duration<double>(intervals.SecondsLeft()));
        if (!intervals.On() || report >= when) return SystemPaceClock().SleepUntil(when);
        SystemPaceClock().SleepUntil(report);
        fProgress.Tick();
    }
}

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
        // If the turn was due at 1.0 s, it is now 1.5 s and 0.3 s is forgiven, the schedule moves
        // by 0.3 s and the other 0.2 s is still caught up. Forgiving 0.8 s would move it by only
        // 0.5 s, so forgiveness never puts a turn later than now.
        if (late > TClock::duration::zero()) fShift += std::min(late, fForgiven);
        fForgiven = TClock::duration::zero();
    }
    // Due is worked out again because fShift may just have changed; a turn already late goes
    // without a pause.
    if (const auto due = Due(); due > now) fClock.SleepUntil(due);
    ++fTurn;
}

}  // namespace vesk::cli
