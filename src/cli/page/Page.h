// The page of a run: one HTML file that holds everything it shows (the verdict, the runs'
// facts, a chart of datagrams a second drawn as inline SVG, the runs of missing lines, the
// duplicates, the sources, and every figure of the chart as a table). vesk listen --report
// makes it when its run ends, and vesk report after the fact from saved JSON lines; both fill
// the same model, and nothing in it grows with the datagrams.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "page/Model.h"
#include "page/WholeFile.h"

namespace vesk::cli {

// The headline of a verdict's counts: what arrived of what was expected, the rate, the time
// from the first arrival to the last, and their moments where the first is known.
void FillHeadline(TPageModel& m, const TVerdictCounts& counts,
                  std::optional<std::chrono::system_clock::time_point> firstUtc);

// The page, whole.
std::string RunPage(const TPageModel& model);

// The page written whole (WriteWhole), with the reason where it could not.
bool WritePage(const std::string& path, const std::string& page, std::string& why);

}  // namespace vesk::cli
