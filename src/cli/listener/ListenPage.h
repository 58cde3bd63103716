// What vesk listen --report keeps while it runs (arrivals and the system's drops a slice of
// time, datagrams by source: bounded by the slices and the sources, never by the datagrams),
// and the page it makes of them when the run ends.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "page/Page.h"
#include "sending/SocketAddress.h"
#include "verdict/Criteria.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {

// The run's end, as its totals give it.
struct TListenFigures {
    long long Received = 0, Unread = 0, DroppedBuffers = 0;
    std::optional<long long> Dropped;
    std::optional<std::chrono::system_clock::time_point> FirstUtc;  // once a datagram came
};

class TListenPage {
public:
    // n datagrams came so many seconds after the first
    void Arrived(double seconds, long long n) {
        fModel.Series.Add(ReceivedRow, seconds, n);
        fLastSeconds = std::max(fLastSeconds, seconds);
    }
    void From(const TSockAddrIn& source) {
        const std::uint64_t key =
            (std::uint64_t(source.Address[0]) << 40 | std::uint64_t(source.Address[1]) << 32 |
             std::uint64_t(source.Address[2]) << 24 | std::uint64_t(source.Address[3]) << 16 |
             source.Port) +
            1;
        fModel.Sources.Add(key, 1, [&] {
            return ToDottedText(source.Address) + ":" + std::to_string(source.Port);
        });
    }
    // the system's drops so far, so many seconds after the first datagram
    void DroppedSoFar(double seconds, long long dropped);

    // Where the missing datagrams were lost, each stage a row on the chart: for a judge of
    // evidence from more than one stage.
    void Stages(std::vector<TStage> stages) { fStages = std::move(stages); }
    // The verdict as its criteria judged it, each criterion shown where given.
    void Judged(const TCriteriaResults& results, bool shown) {
        fPassed = results.Passed();
        if (shown) fModel.Criteria.assign(results.begin(), results.end());
    }
    // The command whose page it is, where another's than listen's.
    void Titled(std::string title) { fTitle = std::move(title); }

    // facts: the run's own (RunFigures and the listener's); list: the verdict's, or null
    std::string Page(std::vector<TFigure> facts, const TListenFigures& figures,
                     const TExpectedList* list);

private:
    TPageModel fModel;
    long long fDropped = 0;
    double fLastSeconds = 0;  // the latest arrival, after the first
    std::vector<TStage> fStages;
    std::optional<bool> fPassed;  // by the criteria; where not judged, as nothing lost
    std::string fTitle = "vesk listen";
};

}  // namespace vesk::cli
