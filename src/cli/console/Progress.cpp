#include "console/Progress.h"

#include <algorithm>

#include "console/Output.h"
#include "console/Stop.h"
#include "shapes/Json.h"
#include "shapes/Records.h"

namespace vesk::cli {

// Members are initialised in declaration order: fLast copies fStart and fReporting binds to
// fClock, so each must stay declared after what it uses.
TProgress::TProgress(const char* command, const TRunCounts& counts, TPaceClock& clock,
                     double intervalSeconds, bool json)
    : fCommand(command),
      fCounts(counts),
      fClock(clock),
      fShown(platform::IsTerminal(stderr)),
      fStart(clock.Now()),
      fLast(fStart),
      fIntervals(command, TIntervals::TKind::Sending, intervalSeconds, json, clock) {}

// With last at 1.00 s into the run, a call at 1.20 s gives false; one at 1.25 s gives true and
// moves last there.
bool StatusDue(TClock::time_point start, TClock::time_point& last, TClock::time_point now) {
    if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(250))
        return false;
    last = now;
    return true;
}

void TProgress::Tick() {
    if (fIntervals.On()) fIntervals.Check(fCounts.Sent, fCounts.Failed);
    if (!fShown) return;
    const auto now = fClock.Now();
    if (StatusDue(fStart, fLast, now)) Draw(now);
}

void TProgress::Finish() {
    if (fIntervals.On()) fIntervals.Finish(fCounts.Sent, fCounts.Failed);
    ClearStatus();
}

void TProgress::Draw(TClock::time_point now) {
    const double seconds = SecondsBetween(fStart, now);
    const long long sent = fCounts.Sent, failed = fCounts.Failed, done = sent + failed;
    const double rate = seconds > 0 ? double(done) / seconds : 0.0;
    TFixedTextOf<192> line;
    line << fCommand << ": " << sent << " sent, " << failed << " failed, ";
    line.Rate(rate) << " a second";
    if (fTotal > 0) {
        const auto share =
            static_cast<long long>(std::min(100.0, 100.0 * double(done) / double(fTotal)));
        line << ", " << share << "% of " << fTotal << ", ";
        line.Decimal(rate > 0 ? double(std::max(0LL, fTotal - done)) / rate : 0, 0) << " s left";
    } else if (fSeconds > 0) {
        line << ", " << static_cast<long long>(std::min(100.0, seconds * 100 / fSeconds))
             << "% of ";
        line.Decimal(fSeconds, 0) << " s, ";
        line.Decimal(fSeconds - seconds, 0) << " s left";
    }
    ShowStatus(line.View());
}

TIntervals::TIntervals(const char* command, TKind kind, double seconds, bool json,
                       TPaceClock& clock, bool startNow)
    : fCommand(command),
      fKind(kind),
      fSeconds(seconds),
      fJson(json),
      fClock(clock),
      fStart(clock.Now()),
      fWallStart(clock.WallNow()),
      fStarted(startNow) {}

void TIntervals::Start() {
    fStart = fClock.Now();
    fWallStart = fClock.WallNow();
    fStarted = true;
}

double TIntervals::SecondsLeft() const {
    // With 5 s intervals, two reported and 12 s elapsed, (2 + 1) * 5 - 12 leaves 3 s; an overdue
    // interval gives 0.
    return std::max(0.0, double(fDone + 1) * fSeconds - Elapsed());
}

// Needs fSeconds above zero, or the loop would never end; TProgress asks On() first. Interval ends
// are multiples of fSeconds, so late calls do not make them drift. At 3.2 s with 1 s intervals and
// none reported, it reports three, the first holding all the counts.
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
    // The last interval may be a short one; a run that ends exactly on a boundary adds none.
    if (now > double(fDone) * fSeconds) Say(double(fDone) * fSeconds, now, first, second);
}

void TIntervals::Say(double start, double end, long long first, long long second) {
    const bool sending = fKind == TKind::Sending;
    const long long inFirst = first - fFirstAt;
    // sending: failed in it; listening: dropped so far, or -1 where not known in datagrams
    const long long inSecond = sending ? second - fSecondAt : second;
    fFirstAt = first;
    fSecondAt = second;
    const double rate =
        end > start ? double(inFirst + (sending ? inSecond : 0)) / (end - start) : 0;
    // the system's count in its own unit, as the totals give it
    const bool buffersOnly = !sending && inSecond < 0 && fBuffers > 0;
    TFixedText line;
    line << fCommand << ": ";
    line.Decimal(start, 2) << "-";
    line.Decimal(end, 2) << " s: " << inFirst << (sending ? " sent, " : " received (");
    if (sending) line << inSecond << " failed (";
    line.Rate(rate) << " a second)";
    if (!sending && inSecond >= 0) line << ", " << inSecond << " dropped so far";
    if (buffersOnly) line << ", " << fBuffers << " coalesced buffers dropped so far";
    line << "\n";
    SayUtf8(stderr, line.View());
    if (!fJson) return;
    TFixedText object;
    Write(object, TIntervalRecord{
                      sending, start, end, inFirst, inSecond, buffersOnly ? fBuffers : 0, rate,
                      fWallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                       std::chrono::duration<double>(start))});
    SayUtf8(stdout, object.View());
}

// Sleeps in steps. With 12 s to wait and intervals ending in 3 s and 8 s, it wakes and ticks at
// both, then sleeps out the rest. The tick's report moves SecondsLeft on to the next interval,
// which is why it is asked again on each turn.
void TReportingClock::SleepUntil(TClock::time_point when) {
    for (;;) {
        const TIntervals& intervals = fProgress.Intervals();
        const auto report =
            fClock.Now() + std::chrono::duration_cast<TClock::duration>(
                               std::chrono::duration<double>(intervals.SecondsLeft()));
        if (!intervals.On() || report >= when) return fClock.SleepUntil(when);
        fClock.SleepUntil(report);
        fProgress.Tick();
    }
}

}  // namespace vesk::cli
