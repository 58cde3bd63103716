// vesk report: the page of a run made after the fact from the JSON lines its commands saved
// (the listener's and any number of senders', whole or in their summary, one file or many),
// on one time axis from the clock times the objects carry.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/Page.h"
#include "shapes/Records.h"

namespace vesk::cli {

struct TSavedRun;

class TSavedRuns {
public:
    // One line of a file (without its line break): false, with why, where it is no JSON
    // object or says what cannot be so (a second listener).
    bool Line(const std::string& file, std::string_view line, std::string& why);
    // The listener's totals, where its lines hold them with a verdict's counts.
    std::optional<TListenerTotalsRecord> ListenerTotals() const;
    // The datagrams the listener's missing objects name, where it saved any.
    std::optional<double> MissingNamed() const;
    // The criteria the listener's verdict was judged by, as its lines say them.
    std::vector<TCriterionRecord> SavedCriteria() const;
    // What the page must say of its lines beside what they say themselves.
    void Note(std::string note);
    // The page's model of every line given.
    TPageModel Model() const;

    using TRun = TSavedRun;  // one command's run, as its lines say it
    struct TState;

private:
    std::shared_ptr<TState> fState;
};

}  // namespace vesk::cli
