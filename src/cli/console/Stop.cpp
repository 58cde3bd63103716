#include "console/Stop.h"

#include <atomic>

#include "shapes/ExitCodes.h"

namespace vesk::cli {
namespace {

// Where the run and an interrupt meet: a signal handler, or on Windows the console's thread.
std::atomic<int> Pending{0};     // the signal that asked to stop
std::atomic<int> Waiting{0};     // inside a TMayWait
std::atomic<int> WritingTo{-1};  // the descriptor that TMayWait writes to
std::atomic<int> Leaving{0};
std::atomic<int> Signals{0};               // how many came
std::atomic<bool> OwnEnding{false};        // the run ends in its own flow at the first
std::atomic<int> Counting{0};              // inside a TCountingStep
std::atomic<int> LeaveAfterCount{0};       // the signal a TCountingStep ends the run with
std::atomic<const char*> Making{nullptr};  // a file that TFileInTheMaking makes
std::atomic<unsigned> Waits{0};            // each wait begun, counted
// the grace a run that ends in its own flow gives a reader that stalls after the first signal:
// a wait the same at two ticks of a second ends the run as a second signal does
unsigned GraceSeen = 0;
bool GraceStalled = false;
const TLastWords* Words = nullptr;
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void Leave(int signal) {
    if (Leaving.exchange(1) != 0) platform::WaitForTheEnd();
    if (const char* part = Making.exchange(nullptr)) platform::RemoveFile(part);
    TFixedText out, err, lost;
    if (Words) Words->Say(out, err, Waiting != 0);
    if (Words && out.Size() > 0) Words->SayOutputLost(lost);
    // a write to standard output cut off in the middle leaves no line to add to
    platform::SayLastWords(WritingTo != 1 ? &out : nullptr, err, lost);
    platform::Exit(ExitOnSignal(signal));
}

}  // namespace

namespace platform {

void LeaveOnceCounted() noexcept {
    if (Counting)
        LeaveAfterCount = Pending.load();
    else
        Leave(Pending);
}

void GraceTick() noexcept {
    if (Leaving || Pending == 0) return;
    const unsigned seen = Waits;
    if (Waiting == 0 || seen != GraceSeen || !GraceStalled) {
        GraceSeen = seen;
        GraceStalled = Waiting != 0;
        return;
    }
    LeaveOnceCounted();
}

void Interrupted(int signal) noexcept {
    if (Leaving) return;
    if (Pending == 0) Pending = signal;
    if (OwnEnding) {
        // the first is the run's to act on, within the grace; a second ends it from here, or
        // where it counts, once it has counted
        if (++Signals < 2) return StartGrace();
        LeaveOnceCounted();
        return;
    }
    if (Waiting) Leave(signal);
}

}  // namespace platform

TStopOnSignal::TStopOnSignal(const TLastWords& words, TEnding ending) {
    Words = &words;
    OwnEnding = ending == TEnding::InTheRunsFlow;
    platform::Catch();
}

TStopOnSignal::~TStopOnSignal() {
    platform::Release();
    Words = nullptr;
    OwnEnding = false;
}

void TStopOnSignal::StopIfRequested() noexcept {
    if (OwnEnding) return;
    if (const int signal = Pending) Leave(signal);
}

int TStopOnSignal::Requested() noexcept { return Pending; }

TMayWait::TMayWait(int writing) noexcept {
    WritingTo = writing;
    ++Waits;
    Waiting = 1;
    // one that came just before is seen here; one that comes from now on finds Waiting set
    if (const int signal = Pending; signal != 0 && !OwnEnding) Leave(signal);
}

TMayWait::~TMayWait() {
    Waiting = 0;
    WritingTo = -1;
}

TFileInTheMaking::TFileInTheMaking(const char* path) noexcept { Making = path; }

TFileInTheMaking::~TFileInTheMaking() { Making = nullptr; }

TCountingStep::TCountingStep() noexcept { Counting = 1; }

TCountingStep::~TCountingStep() {
    Counting = 0;
    if (const int signal = LeaveAfterCount) Leave(signal);
}

TCountedWrite::TCountedWrite(int fd) noexcept {
    WritingTo = fd;
    // held from here to the write's end; where they cannot be, it is a TMayWait
    fHeld = platform::HoldSignals();
    if (!fHeld) {
        Waiting = 1;
        if (const int signal = Pending; signal != 0 && !OwnEnding) Leave(signal);
        return;
    }
    if (platform::HasRoom(fd)) return;
    // a run that ends in its own flow writes what it counted, stopped only by a second signal
    if (!OwnEnding && (Pending != 0 || platform::StopHeld())) {
        // asked to stop: the report gets the moment the last words get, and no more
        if (platform::TakesWrites(fd)) return;
        Waiting = 1;
        if (const int signal = Pending) Leave(signal);
        platform::ReleaseSignals();  // the one held: its handler leaves
        platform::WaitForTheEnd();
    }
    ++Waits;
    Waiting = 1;
    platform::WaitForRoom(fd);  // open to a stop meanwhile, which leaves with nothing written
    Waiting = 0;
}

TCountedWrite::~TCountedWrite() {
    Waiting = 0;
    WritingTo = -1;
    if (fHeld) platform::ReleaseSignals();  // one that came meanwhile is pending now
}

}  // namespace vesk::cli
