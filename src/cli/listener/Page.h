// The page of a listener's run (--report FILE): one HTML file that holds everything it shows
// (the verdict, the run's facts, a chart of datagrams a second drawn as inline SVG, the runs of
// missing lines and the duplicates, and every figure of the chart as a table), written when
// the run ends, from the run's own flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Verdict.h"

namespace vesk::cli {

// Datagrams a second over a run, in slices of time that widen as the run goes on, so that a
// run of any length keeps at most MostSlices of them.
class TArrivalSeries {
public:
    static constexpr std::size_t MostSlices = 2048;
    // count datagrams came so many seconds after the first
    void Add(double seconds, long long count);
    double SliceSeconds() const noexcept { return fSlice; }
    const std::vector<long long>& Counts() const noexcept { return fCounts; }

private:
    double fSlice = 0.1;
    std::vector<long long> fCounts;
};

// The run's end, as its totals give it.
struct TListenFigures {
    long long Received = 0, Unread = 0, DroppedBuffers = 0;
    std::optional<long long> Dropped;
    std::string StartUtc;
};

// What the page says of the run itself.
struct TRunFacts {
    std::string Command;          // as given, UTF-8
    std::string Listening;        // address and port
    long long ReceiveBuffer = 0;  // granted
    bool Coalescing = false;
    std::string Charset;
};

// The page, whole. list: the verdict's list, or null without one.
std::string RunPage(const TRunFacts& facts, const TListenFigures& figures,
                    const TArrivalSeries& series, const TExpectedList* list);

// Writes text to path by a file of its own beside it (path.part), renamed to path once whole;
// the errno where it could not, with nothing left behind, else 0.
int WriteWhole(const std::string& path, std::string_view text);
// The same for the page, with the system's reason where it could not.
bool WritePage(const std::string& path, const std::string& page, std::string& why);

}  // namespace vesk::cli
