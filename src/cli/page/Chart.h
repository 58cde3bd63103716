// The page's chart of datagrams a second: the received slices as bars with what went missing in
// each stacked on them in proportion, the system's drops, the stages' bands, the senders' lines,
// ticks and gridlines on both axes (with clock times where the axis has one), a title on each
// slice with its figures; and its key.
#pragma once

#include <string>
#include <vector>

#include "page/Model.h"

namespace vesk::cli {

void Chart(std::string& page, const TPageModel& m);

// A row's figures as whole counts, each slice's rounded so that they add up to the row's
// rounded sum (the largest remainders rounded up), as the slice table and the titles give them.
std::vector<long long> WholeCounts(const TSeriesSet& series, std::size_t row);

}  // namespace vesk::cli
