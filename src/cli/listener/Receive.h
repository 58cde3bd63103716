// The receiving and the lines of a listening run, on its socket and its clock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/Clock.h"
#include "console/Output.h"
#include "console/Progress.h"
#include "listener/Kept.h"
#include "listener/Lines.h"
#include "listener/ListenOptions.h"
#include "listener/ListenPage.h"
#include "listener/ListReading.h"
#include "listener/Totals.h"
#include "shapes/CommandNames.h"
#include "sockets/ListenSocket.h"

namespace vesk::cli {

// The ready file could not be written: the run ends, since a script waits on it in vain.
struct EReadyFailed {
    int Error;
};

// The receiving and the lines of a run: until the count, the quiet time, a stop, or a failure
// of the socket.
class TListenRun {
public:
    // lines written out at once, at most
    static constexpr std::size_t LargePiece = 1 << 20;
    // quiet after the last expected one, for late doubles
    static constexpr double SettlingSeconds = 0.5;
    // the longest a receive waits before the run looks again at a stop, its quiet time and its
    // intervals: a signal that comes just before a receive begins is seen this late at most
    static constexpr double LongestWait = 0.25;
    // how many of the datagrams kept while the list was read are judged between two receives
    static constexpr std::size_t KeptATurn = 16384;

    TListenRun(const TListenOptions& options, TListenSocket& socket, TListenTotals& totals,
               TIntervals& intervals, TPaceClock& clock, const TAnsiConverter& codePage)
        : fOptions(options),
          fSocket(socket),
          fTotals(totals),
          fIntervals(intervals),
          fClock(clock),
          fCodePage(codePage),
          fTerminal(platform::IsTerminal(stdout)) {}

    // Until the count, the quiet time, a stop or the socket's failure; reading: the list
    // still being read, or null. Gives the exit code (ExitUsage, with why, where the list
    // could not be read); raises EWriteFailed and EReadyFailed.
    int Receive(TListReading* reading, std::string& why);

private:
    bool Wanted() const { return fOptions.Count == 0 || fTotals.Received < fOptions.Count; }
    double QuietTime() const;
    void SetWait();
    void Take(const TDatagram& d, double seconds);
    // A datagram counted, by what its look-up in the list found, and kept for the page.
    const TExpectEntry* Counted(const TLookup& look, const TSockAddrIn& source, double seconds) {
        const TExpectEntry* e = fList ? fList->Count(look, seconds, SourceOf(source)) : nullptr;
        if (fPaged) fPage.From(source);
        return e;
    }
    // One that the socket's own thread made: counted by its mark, its line as made.
    void TakeMade(const TSockAddrIn& source, std::string_view made, const TMark& mark,
                  double seconds) {
        Counted({static_cast<const TExpectEntry*>(mark.Of), mark.Flag}, source, seconds);
        if (!fOptions.Summary) fOut.Text() += made;
    }
    // The n datagrams a receive took; the list's memory for each asked for ahead of it.
    void TakeAll(int n, double seconds);
    void Arrived(int n);
    void Line(const TDatagram& d, double seconds);
    // Each line out is counted as it goes, so that the totals of a run a signal ends
    // mid-write say what was logged exactly.
    void Flush() { fOut.Write(); }
    bool ListArrives(TListReading* reading, std::string& why);
    std::optional<int> Quiet();
    // The status line on a terminal, drawn on time whether anything comes or not: what came,
    // the rate of the last second (so that a stall shows as one), and what of the list is still
    // to come.
    void ShowProgress() {
        const auto now = fClock.Now();
        if (!fStatusShown || !fArrived || !StatusDue(fStart, fStatusLast, now)) return;
        const long long received = fTotals.Received;
        if (const double span = SecondsBetween(fRateFrom, now); span >= 1) {
            fLastRate = double(received - fRateFromCount) / span;
            fRateFrom = now;
            fRateFromCount = received;
        } else if (fRateFromCount == 0) {
            // the first second: what came since the first datagram
            const double since = SecondsBetween(fFirstArrival, now);
            fLastRate = since > 0 ? double(received) / since : 0;
        }
        TFixedTextOf<160> line;
        line << Prefix(TCommand::Listen) << ": " << received << " received, ";
        line.Rate(fLastRate) << " a second";
        if (fList) line << ", " << fList->StillToCome() << " still to come";
        ShowStatus(line.View());
    }
    // The page's arrivals, and the system's drops read each tenth of a second at most.
    void Paged(int n) {
        const double seconds = SecondsBetween(fFirstArrival, fLastArrival);
        fPage.Arrived(seconds, n);
        if (SecondsBetween(fDropsRead, fLastArrival) < 0.1) return;
        fDropsRead = fLastArrival;
        if (const std::optional<long long> dropped = fSocket.Dropped())
            fPage.DroppedSoFar(seconds, *dropped);
    }
    void CheckIntervals() {
        if (fIntervals.On())
            fIntervals.Check(fTotals.Received, fSocket.Dropped().value_or(-1),
                             fSocket.DroppedBuffers());
    }

    const TListenOptions& fOptions;
    TListenSocket& fSocket;
    TListenTotals& fTotals;
    TIntervals& fIntervals;
    TPaceClock& fClock;
    const TAnsiConverter& fCodePage;
    const TLineStyle fStyle{fOptions.Json, fOptions.Summary, fCodePage};
    TLineMaker fMaker{fStyle};
    TDatagramLines fLines;
    const bool fTerminal;
    TExpectedList* fList = nullptr;
    bool fAwaitingList = false;
    bool fSettling = false;  // every expected one is in: a moment's quiet for late doubles
    bool fArrived = false;   // a datagram has come
    TClock::time_point fStart = fClock.Now(), fLastArrival = fStart, fFirstArrival = fStart,
                       fStatusLast = fStart;
    const bool fStatusShown = platform::IsTerminal(stderr);
    // the status line's rate: over the last second, from this moment and count
    TClock::time_point fRateFrom = fStart;
    long long fRateFromCount = 0;
    double fLastRate = 0;
    const bool fPaged = !fOptions.Report.empty();
    TListenPage fPage;
    TClock::time_point fDropsRead = fStart;

public:
    TListenPage& Page() noexcept { return fPage; }

private:
    TLineGather fOut{stdout, LargePiece, nullptr, &fTotals.Logged};
    // what came before the list was read, and what came after it until those are judged, so
    // that each source's datagrams are judged in the order they came
    TKeptDatagrams fKept;
    void JudgeKept(std::size_t most);
};

}  // namespace vesk::cli
