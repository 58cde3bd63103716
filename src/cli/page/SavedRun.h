// What vesk report holds of each saved run while it reads: its facts, its reports over time and
// its totals; shared by the reading and by the drawing of the senders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shapes/Figures.h"
#include "shapes/JsonReader.h"

namespace vesk::cli {

// One interval of a run: where it began on the clock, how long it was, what it counted.
struct TSpan {
    double Start = 0, Seconds = 0, Count = 0;
    std::optional<double> DroppedSoFar;
};

struct TSavedRun {
    std::string File;
    enum class TRole { Unknown, Listener, Sender } Role = TRole::Unknown;
    std::vector<TFigure> Facts;
    std::vector<TSpan> Spans;
    std::optional<TJsonFields> Totals;
    std::optional<double> Start;  // the run's own start on the clock
    bool Seen = false;            // an object of it has been read
};

}  // namespace vesk::cli
