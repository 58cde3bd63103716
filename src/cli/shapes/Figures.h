// The figures of a run's facts and totals, as a page shows them and as the run's first JSON
// object ("kind":"run") gives them, so that a page made later from saved lines can say them.
#pragma once

#include <string>
#include <vector>

namespace vesk::cli {

// A figure: its name for a script, its label for a person, its value as shown.
struct TFigure {
    std::string Name, Label, Value;
    bool Number = false;  // a number in JSON, not a string
};

// {"kind":"run",...}: each figure by its name, and a line break.
std::string RunObjectLine(const std::vector<TFigure>& facts);

}  // namespace vesk::cli
