// vesk report: the page of a run, made from the JSON lines its commands saved.
#pragma once

#include <string>
#include <vector>

#include "input/TextSets.h"

namespace vesk::cli {

struct TReportOptions {
    std::vector<std::string> Files;  // as given; "-" for standard input
    std::string Output;              // the page's file; empty for standard output
};

// Exit codes: 0 with the page written; 1 where a file could not be read, a line is no object
// of vesk's, or the page could not be written (nothing is written then); 2 for bad usage.
int Report(const TReportOptions& options, const TTextSets& texts);

}  // namespace vesk::cli
