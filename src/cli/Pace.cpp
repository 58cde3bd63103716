#include "Pace.h"

#include <cstdio>
#include <algorithm>

#include "Output.h"
#include "RunReport.h"
#include "Stop.h"

namespace vesk::cli {

TProgress::TProgress(const TRunTotals& totals)
    : fTotals(totals), fShown(platform::IsTerminal(stderr)) {}

void TProgress::Tick() {
    if (!fShown) return;
    const auto now = TClock::now();
    if (now - fStart < std::chrono::seconds(1) || now - fLast < std::chrono::milliseconds(250))
        return;
    fLast = now;
    Draw(now);
}

void TProgress::Finish() {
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
