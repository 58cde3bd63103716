// How an interrupt (SIGINT, SIGTERM; Ctrl+C on a Windows console) ends a run: at once and
// wherever the run is, with its totals, and exit code 128 + the signal's number.
//
// Between two steps a run calls StopIfRequested(), which ends it when a signal asked for that. A
// step that may wait without end (a lookup, a read of standard input, a write to a stalled reader,
// a pause) runs inside a TMayWait: an interrupt that comes before or during it ends the process
// from where it is, writing the last words the run left with TStopOnSignal. That is why the last
// words are made without allocating and written without stdio, and why a step whose result must be
// counted (a receive) is one only where its last words can tell what it did.
#pragma once

#include <cstddef>

#include "shapes/FixedText.h"

namespace vesk::cli {

// What a run that could not write its last object to standard output says of it.
inline constexpr const char* OutputLostWords =
    "the totals' object is not on standard output, which took no more";

// What the run says as it ends: to standard output (only when no write to it was cut off)
// and to standard error. Called from a signal handler too: no allocation, no locks. cutShort:
// the run ends from inside a TMayWait, whose step may have done part of its work.
struct TLastWords {
    virtual void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept = 0;
    // The line that says what Say wrote for standard output is not there, where that stream
    // took no more of it.
    virtual void SayOutputLost(TFixedText& toError) const noexcept = 0;

protected:
    ~TLastWords() = default;
};

// Holds SIGINT, SIGTERM and SIGHUP for this run while it lives. A run that ends in its own
// flow (the listener, whose verdict names what it counted) is told of the first signal and
// ends itself: a wait is cut short by it, and nothing ends the process until a second signal,
// which ends it at once with the last words.
class TStopOnSignal {
public:
    enum class TEnding { AtOnce, InTheRunsFlow };
    explicit TStopOnSignal(const TLastWords& words, TEnding ending = TEnding::AtOnce);
    ~TStopOnSignal();
    TStopOnSignal(const TStopOnSignal&) = delete;
    TStopOnSignal& operator=(const TStopOnSignal&) = delete;

    // Between two steps: ends the run with its last words when a signal asked for that (a run
    // that ends in its own flow asks Requested instead).
    static void StopIfRequested() noexcept;
    // The signal that asked the run to stop, or 0.
    static int Requested() noexcept;
};

// Around a step that may wait without end. writing: the descriptor it writes to, or -1.
class TMayWait {
public:
    explicit TMayWait(int writing = -1) noexcept;
    ~TMayWait();
    TMayWait(const TMayWait&) = delete;
    TMayWait& operator=(const TMayWait&) = delete;
};

// Around the few steps that count what a receive took: a second signal that comes meanwhile
// ends the run once they are done, so that its last words count each datagram once.
class TCountingStep {
public:
    TCountingStep() noexcept;
    ~TCountingStep();
    TCountingStep(const TCountingStep&) = delete;
    TCountingStep& operator=(const TCountingStep&) = delete;
};

// Around the write of a report of something already counted (at most a pipe's atomic write): a
// stop asked for before it, or while it waits for room, lets it through when the stream takes
// it within a moment, as the last words are given a moment; a reader that has stopped reading
// is not waited for. While it writes, a stop waits for the write's end, so that a report the
// totals count as written was.
class TCountedWrite {
public:
    explicit TCountedWrite(int fd) noexcept;
    ~TCountedWrite();
    TCountedWrite(const TCountedWrite&) = delete;
    TCountedWrite& operator=(const TCountedWrite&) = delete;

private:
    bool fHeld = false;
};

// Around the making of a file under a name of its own that is renamed to its own once whole:
// a signal that ends the run meanwhile removes it first, so that nothing partial is left. The
// path lives as long as this.
class TFileInTheMaking {
public:
    explicit TFileInTheMaking(const char* path) noexcept;
    ~TFileInTheMaking();
    TFileInTheMaking(const TFileInTheMaking&) = delete;
    TFileInTheMaking& operator=(const TFileInTheMaking&) = delete;
};

namespace platform {
// The system's part: SIGINT, SIGTERM and SIGHUP (a console's Ctrl+C, and its window closed)
// caught and let go, handing each to Interrupted; the last words written as far as the
// streams take them without stalling; the end.
void Catch();
void Release();
void Interrupted(int signal) noexcept;
// After the first signal of a run that ends in its own flow: a tick each second, given to
// GraceTick, until the run's end (Release), so that a wait that stalls (a reader that takes
// nothing) ends the run within a second or two, as a second signal would.
void StartGrace() noexcept;
void GraceTick() noexcept;
// Ends the run at once, or once the counting step under way is done.
void LeaveOnceCounted() noexcept;
// ifOutputLost follows toError where toOutput was not written whole (or is null: cut off).
void SayLastWords(const TFixedText* toOutput, const TFixedText& toError,
                  const TFixedText& ifOutputLost) noexcept;
// Holds SIGINT and SIGTERM back (gives whether it could), and lets them through again; whether
// one of them came while held.
bool HoldSignals() noexcept;
void ReleaseSignals() noexcept;
bool StopHeld() noexcept;
// Whether a pipe's atomic write to the descriptor would go ahead now; or within the moment
// last words get.
bool HasRoom(int fd) noexcept;
bool TakesWrites(int fd) noexcept;
// Waits for that room with SIGINT and SIGTERM let through while it waits.
void WaitForRoom(int fd) noexcept;
[[noreturn]] void WaitForTheEnd();
// Removes a file, from a signal handler too.
void RemoveFile(const char* path) noexcept;
[[noreturn]] void Exit(int code);
}  // namespace platform

}  // namespace vesk::cli
