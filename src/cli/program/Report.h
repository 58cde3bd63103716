// vesk report: the page of a run, made from the JSON lines its commands saved.
#pragma once

#include <string>
#include <vector>

#include "input/TextSets.h"
#include "verdict/Criteria.h"

namespace vesk::cli {

struct TReportOptions {
    std::vector<std::string> Files;  // as given; "-" for standard input
    std::string Output;              // the page's file; empty for standard output
    // what the listener's verdict passes by; none given, those its saved lines were judged by
    TCriteria Criteria;
};

// Exit codes: 0 with the page written; 1 where a file could not be read, a line is no object
// of vesk's, or the page could not be written (nothing is written then); 2 for bad usage.
int Report(const TReportOptions& options, const TTextSets& texts);

}  // namespace vesk::cli
