#include "listener/Receive.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "console/Stop.h"
#include "page/WholeFile.h"
#include "shapes/ExitCodes.h"
#include "texts/FieldTextRules.h"

namespace vesk::cli {
namespace {

// Says the listener is ready: a file at the path asked for, holding its address and port,
// written whole under another name and then given its own. Raises EReadyFailed.
void SayReady(const TListenOptions& options, std::uint16_t port) {
    if (options.Ready.empty()) return;
    const std::string text = ToDottedText(options.Address) + ":" + std::to_string(port) + "\n";
    if (const int error = WriteWhole(options.Ready, text)) throw EReadyFailed{error};
}

// The socket's threads let go of the maker, and with it of the list, whatever ends the run.
struct TMakerLetGo {
    TListenSocket& Socket;
    ~TMakerLetGo() { Socket.MakeWith(nullptr); }
};

}  // namespace

double TListenRun::QuietTime() const {
    if (fSettling) return SettlingSeconds;
    if (fOptions.TimeoutSeconds > 0) return fOptions.TimeoutSeconds;
    // with a list, the senders are done once it has been quiet a while after them
    if (fList && fArrived) return ExpectQuietSeconds;
    return 0;
}

void TListenRun::SetWait() {
    double wait = LongestWait;
    if (fIntervals.On()) wait = std::min(wait, fIntervals.SecondsLeft());
    if (const double quiet = QuietTime(); quiet > 0)
        wait = std::min(wait, quiet - SecondsBetween(fLastArrival, fClock.Now()));
    fSocket.SetQuietTime(std::max(wait, 0.001));
}

void TListenRun::Line(const TDatagram& d, double seconds) {
    const TExpectEntry* e =
        Counted(fList ? fList->Look(d.Data, d.Length) : TLookup{nullptr, false}, d.Source, seconds);
    if (fOptions.Summary) return;  // nothing is owed a line
    MakeLine(fOut.Text(), fLines, d, fList, e, fStyle);
}

void TListenRun::TakeAll(int n, double seconds) {
    // nothing to write, count or keep of each: the totals have them already
    if (fOptions.Summary && !fList && !fPaged && !fAwaitingList) return;
    std::string_view made;
    TMark mark;
    for (int i = 0; i < n; ++i) {
        if (!fAwaitingList && fKept.Empty() && fSocket.MadeAt(i, made, mark)) {
            // the entry it counts was looked up on another processor, and is asked for here
            // ahead of its count, as a look-up is
            std::string_view aheadMade;
            TMark ahead;
            const int k = i + int(TExpectedList::EntriesAhead);
            if (k < n && fSocket.MadeAt(k, aheadMade, ahead))
                TExpectedList::AskAhead(static_cast<const TExpectEntry*>(ahead.Of));
            TakeMade(fSocket.At(i).Source, made, mark, seconds);
            continue;
        }
        if (fList)
            fList->AskAhead(std::size_t(i), std::size_t(n), [&](std::size_t k) {
                const TDatagram d = fSocket.At(int(k));
                return TExpectedList::TPayload{d.Data, d.Length};
            });
        Take(fSocket.At(i), seconds);
    }
}

void TListenRun::Take(const TDatagram& d, double seconds) {
    if (!fAwaitingList && fKept.Empty()) return Line(d, seconds);
    fKept.Keep(d, seconds);
}

// The kept ones judged and named, in the order they came, most of them at a time: between two
// receives, so that the socket is read meanwhile and never overflows. Each of Kept's batches is
// handed to the verdict as a source's batch.
void TListenRun::JudgeKept(std::size_t most) {
    fKept.Take(most, [&](const TDatagram* kept, const double* arrivals, std::size_t n) {
        TArrival batch[TKeptDatagrams::Batch];
        const TExpectEntry* found[TKeptDatagrams::Batch];
        for (std::size_t i = 0; i < n; ++i)
            batch[i] = {kept[i].Data, kept[i].Length, arrivals[i], SourceOf(kept[i].Source)};
        fList->Count(batch, n, found);
        for (std::size_t i = 0; i < n; ++i) {
            if (fPaged) fPage.From(kept[i].Source);
            if (!fOptions.Summary) MakeLine(fOut.Text(), fLines, kept[i], fList, found[i], fStyle);
        }
        if (fOut.Full()) Flush();
    });
    if (fKept.Empty() && fList && fList->AllArrived()) fSettling = true;
}

// Once the list is read: what came meanwhile, counted and named in the order it came.
bool TListenRun::ListArrives(TListReading* reading, std::string& why) {
    auto read = reading->Take(why);
    fAwaitingList = false;
    if (!read) return false;
    fList = fTotals.Keep(std::move(read));
    fTotals.ListUnread = false;
    fMaker.Judging(fList);
    fSocket.MakeWith(&fMaker);
    // what came meanwhile is judged a piece at a time between receives (JudgeKept)
    fSettling = fKept.Empty() && fList->AllArrived();
    // the quiet time counts from when the listener could judge
    fLastArrival = std::max(fLastArrival, fClock.Now());
    // the file first: a script that sees the line may look for it at once
    SayReady(fOptions, fSocket.BoundPort());
    Say(stderr,
        Ascii(std::string(Prefix(TCommand::Listen)) + ": ready: expecting " +
              std::to_string(fList->Expected()) + " datagrams\n"),
        fCodePage);
    return true;
}

// Nothing came: the lines held back are written first; then, once the quiet time has come,
// the run's end (before the count when one was asked for: a failure).
std::optional<int> TListenRun::Quiet() {
    if (!fOut.Empty()) {
        Flush();
        return std::nullopt;
    }
    ShowProgress();
    CheckIntervals();
    const double quiet = QuietTime();
    if (quiet == 0 || SecondsBetween(fLastArrival, fClock.Now()) < quiet || fAwaitingList ||
        !fKept.Empty())
        return std::nullopt;
    return fSettling || fOptions.Count == 0 ? ExitOk : ExitFailed;
}

// The n datagrams a receive took: timed, taken in, and their lines written where it is time.
void TListenRun::Arrived(int n) {
    fLastArrival = fClock.Now();
    if (!fArrived) {
        fIntervals.Start();
        fFirstArrival = fRateFrom = fLastArrival;
        fTotals.FirstAfterStart = SecondsBetween(fStart, fFirstArrival);
    }
    fArrived = true;
    // the verdict's times count from the first datagram, as the intervals and the page do
    TakeAll(n, SecondsBetween(fFirstArrival, fClock.Now()));
    if (fPaged) Paged(n);
    ShowProgress();
    if (fList && !fSettling && fList->AllArrived()) fSettling = true;
    CheckIntervals();
    // written when the socket had no more, on a terminal at once, and in large pieces
    if (fSocket.Drained() || fTerminal || fOut.Full()) Flush();
}

int TListenRun::Receive(TListReading* reading, std::string& why) {
    const TMakerLetGo letGo{fSocket};
    fAwaitingList = reading != nullptr;
    if (!reading) fSocket.MakeWith(&fMaker);
    if (!reading) SayReady(fOptions, fSocket.BoundPort());
    while (Wanted()) {
        if (TStopOnSignal::Requested() != 0) break;
        if (fAwaitingList && reading->Done() && !ListArrives(reading, why)) return ExitUsage;
        if (!fAwaitingList && !fKept.Empty()) JudgeKept(KeptATurn);
        const int wanted =
            fOptions.Count == 0
                ? LargestReceive
                : int(std::min<long long>(LargestReceive, fOptions.Count - fTotals.Received));
        // A receive waits for the first datagram and takes what else is there; with lines still
        // unwritten it does not wait, so that none is held back while all is quiet.
        std::u16string failure;
        SetWait();
        fTotals.Receiving = true;
        // nor while kept ones wait to be judged
        const int n =
            fSocket.Receive(wanted, fOut.Empty() && (fAwaitingList || fKept.Empty()), failure);
        {
            const TCountingStep counting;
            fTotals.Receiving = false;
            if (n > 0) {
                fTotals.Received += n;
                // counted: a second signal's totals must not count them again
                fSocket.Forget();
            }
        }
        if (n == 0) {
            if (const std::optional<int> end = Quiet()) return *end;
            continue;
        }
        if (n < 0) {
            Flush();
            Say(stderr, Ascii(Prefix(TCommand::Listen)) + u": " + failure + u"\n", fCodePage);
            return ExitFailed;
        }
        Arrived(n);
    }
    // a list still being read when the run ended is waited for, unless a stop cuts it short
    while (fAwaitingList && !reading->Done() && TStopOnSignal::Requested() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fAwaitingList && TStopOnSignal::Requested() == 0 && !ListArrives(reading, why))
        return ExitUsage;
    if (!fAwaitingList) JudgeKept(SIZE_MAX);
    Flush();
    return ExitOk;
}

}  // namespace vesk::cli
