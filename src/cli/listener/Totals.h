// What a listening run took in, said at its end and by the last words of a signal.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "console/Clock.h"
#include "console/Stop.h"
#include "listener/ListenPage.h"
#include "shapes/CommandNames.h"
#include "shapes/FixedText.h"
#include "sockets/ListenSocket.h"
#include "verdict/Criteria.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

// What the run took in, what the system dropped for want of room on the socket, and what
// still waited unread at the end; made without allocating, as an interrupt may ask for it.
class TListenTotals final : public TLastWords {
public:
    // how long what is left unread is counted, at most
    static constexpr auto UnreadCap = std::chrono::milliseconds(250);
    // summary: no datagram is owed a line, so none is ever not logged
    TListenTotals(TListenSocket& socket, bool json, bool summary, TPaceClock& clock)
        : fSocket(socket),
          fJson(json),
          fSummary(summary),
          fClock(clock),
          fWallStart(clock.WallNow()) {}
    std::atomic<long long> Received{0};
    // while a receive waits: what it takes is counted from the socket's own marks
    std::atomic<bool> Receiving{false};
    std::atomic<long long> Logged{0};  // of them, those whose lines are out
    std::atomic<const TExpectedList*> List{nullptr};
    // The list, once read, held here: what the last words read lives as long as they may.
    TExpectedList* Keep(std::unique_ptr<TExpectedList> list) {
        fOwned = std::move(list);
        List = fOwned.get();
        return fOwned.get();
    }
    TExpectedList* Judged() noexcept { return fOwned.get(); }
    // What the verdict passes by, each criterion said after the counts where any was given.
    void JudgeBy(const TCriteria& criteria, TCriteriaMarks marks) {
        fCriteria = &criteria;
        fMarks = std::move(marks);
    }
    // The verdict's criteria judged now; today's (nothing lost) where none were set.
    TCriteriaResults Criteria(const TExpectedList& list) const noexcept {
        static const TCriteria none;
        const long long received = Received;
        return JudgeCriteria(fCriteria ? *fCriteria : none, list.Counts(received), received);
    }
    std::atomic<bool> ListUnread{false};  // a list was asked for and is not read yet
    // when the first datagram came, in seconds after the start; below 0 before it has: the
    // zero of every time the run gives in seconds
    std::atomic<double> FirstAfterStart{-1};
    // The first datagram's time on the clock.
    std::chrono::system_clock::time_point FirstUtc() const {
        return fWallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(FirstAfterStart.load()));
    }
    // The run's end, as the totals say it.
    TListenFigures Figures() const {
        TListenFigures f;
        f.Received = Received;
        f.Unread = TakeUnread();
        f.Dropped = fSocket.Dropped();
        f.DroppedBuffers = fSocket.DroppedBuffers();
        if (FirstAfterStart >= 0) f.FirstUtc = FirstUtc();
        return f;
    }
    std::chrono::system_clock::time_point StartTime() const { return fWallStart; }
    std::string StartUtc() const {
        std::string text;
        AppendUtc(text, fWallStart);
        return text;
    }

    void SayOutputLost(TFixedText& toError) const noexcept override {
        toError << Prefix(TCommand::Listen) << ": " << OutputLostWords << "\n";
    }

    void Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept override;

private:
    // Counted by taking them off the queue, for a quarter of a second at most; once, and
    // the same count after that.
    long long TakeUnread() const noexcept {
        if (const long long counted = fUnread; counted >= 0) return counted;
        fUnread = CountUnread();
        return fUnread;
    }
    long long CountUnread() const noexcept;
    TListenSocket& fSocket;
    bool fJson, fSummary;
    TPaceClock& fClock;
    mutable std::atomic<long long> fUnread{-1};
    const std::chrono::system_clock::time_point fWallStart;
    std::unique_ptr<TExpectedList> fOwned;
    const TCriteria* fCriteria = nullptr;
    TCriteriaMarks fMarks;
};

// The ordinary end: the totals written as any line is, checked.
int SayTotals(const TLastWords& totals, bool outputLost, int status);

}  // namespace vesk::cli
