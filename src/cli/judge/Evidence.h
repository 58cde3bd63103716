// The evidence a judge reads, counted into the verdict as it is read: a capture file, or a
// service's log; what each held said on standard error and kept for the JSON.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "judge/JudgeOptions.h"
#include "listener/ListenPage.h"
#include "shapes/Records.h"
#include "texts/AnsiText.h"
#include "verdict/Source.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

// The evidence's datagrams counted as they are read: times from the first datagram's, which
// is the run's zero as the listener's is. They are counted in batches, so that the verdict asks
// for the memory of those ahead while it counts; a reader's payload lives only until its next,
// so each is copied, as far as it could be a digest (a payload past a digest's length is none,
// and one byte more keeps it so).
class TCounting {
public:
    static constexpr std::size_t Batch = 256, Kept = 33;
    TCounting(TExpectedList& list, TListenPage* page) : fList(list), fPage(page) {}
    TCounting(const TCounting&) = delete;
    TCounting& operator=(const TCounting&) = delete;

    void operator()(const TArrival& arrival) {
        TArrival& counted = fBatch[fHeld];
        counted = arrival;
        counted.Length = std::min(arrival.Length, Kept);
        std::copy_n(arrival.Data, counted.Length, fBytes[fHeld]);
        counted.Data = fBytes[fHeld];
        if (arrival.Seconds >= 0) {
            if (fZero < 0) fZero = arrival.Seconds;
            // a log's lines need not be in the order of their times
            counted.Seconds = std::max(arrival.Seconds - fZero, 0.0);
            if (fPage) fPage->Arrived(counted.Seconds, 1);
        }
        if (fPage && arrival.From.Family == TSource::TFamily::IPv4)
            fPage->From({{arrival.From.Address[0], arrival.From.Address[1], arrival.From.Address[2],
                          arrival.From.Address[3]},
                         arrival.From.Port});
        ++fReceived;
        if (++fHeld == Batch) Flush();
    }
    // What is held counted: at the evidence's end.
    void Flush() {
        fList.Count(fBatch, fHeld);
        fHeld = 0;
    }
    long long Received() const { return fReceived; }
    // Whether every expected datagram has come, what is held counted first.
    bool AllCame() {
        Flush();
        return fList.AllArrived();
    }
    // the zero's moment, once a timed datagram has come
    std::optional<TUtc> ZeroUtc() const {
        if (fZero < 0) return std::nullopt;
        return TUtc(std::chrono::duration_cast<TUtc::duration>(
            std::chrono::milliseconds(static_cast<long long>(fZero * 1000 + 0.5))));
    }

private:
    TExpectedList& fList;
    TListenPage* fPage;
    TArrival fBatch[Batch];
    char fBytes[Batch][Kept];
    std::size_t fHeld = 0;
    double fZero = -1;
    long long fReceived = 0;
};

// A line of the judge's on standard error: "vesk judge: " and utf8.
void SayJudged(const std::string& utf8, const TAnsiConverter& codePage);

// The capture or the watch (capture) or the log (else) that options name read into counting, what
// it held said and kept in record; false, said, where it could not be read.
bool ReadEvidence(const TJudgeOptions& options, bool capture, TCounting& counting,
                  TEvidenceRecord& record, const TAnsiConverter& codePage);

}  // namespace vesk::cli
