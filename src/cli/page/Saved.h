// vesk report: the page of a run made after the fact from the JSON lines its commands saved
// (the listener's and any number of senders', whole or in their summary, one file or many),
// on one time axis from the clock times the objects carry.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "page/Page.h"

namespace vesk::cli {

// A moment in UTC as vesk writes it ("2026-12-18T01:10:18.123Z"), in seconds since 1970; none
// outside the years the system's clock can hold (1970 to 2261).
std::optional<double> UtcSeconds(std::string_view text);

class TSavedRuns {
public:
    // One line of a file (without its line break): false, with why, where it is no JSON
    // object or says what cannot be so (a second listener).
    bool Line(const std::string& file, std::string_view line, std::string& why);
    // The page's model of every line given.
    TPageModel Model() const;

    struct TRun;  // one command's run, as its lines say it
    struct TState;

private:
    std::shared_ptr<TState> fState;
};

}  // namespace vesk::cli
