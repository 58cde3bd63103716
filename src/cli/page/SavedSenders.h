// The senders of a page made from saved lines: each drawn as its own line, facts and column
// where there are a handful, and beyond that grouped by host (or, all on one host, by their
// names with the digits left out), so that the page of a million shards is as small as that of
// ten, and made in one pass over them.
#pragma once

#include <string>
#include <vector>

#include "page/Model.h"
#include "page/SavedRun.h"

namespace vesk::cli {

struct TSenderRun {
    const TSavedRun* Run;
    std::string Name;
    std::vector<TSpan> Spans;
};

class TSenderGroups {
public:
    static constexpr long long Handful = 8;
    explicit TSenderGroups(const std::vector<TSenderRun>& runs);
    // Each group's line on the chart, its facts and the senders' totals.
    void Draw(TPageModel& m, double zero) const;

private:
    struct TGroup {
        std::string Name;
        std::vector<const TSenderRun*> Runs;
    };
    std::vector<TGroup> fGroups;
    bool fGrouped = false;
};

}  // namespace vesk::cli
