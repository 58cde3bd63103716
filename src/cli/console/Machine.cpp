#include "console/Machine.h"

namespace vesk::cli {

std::vector<TFigure> RunFigures(const std::string& command, const std::string& startUtc,
                                const std::string& charset) {
    std::vector<TFigure> facts{{"command", "command", command},
                               {"start_utc", "began (UTC)", startUtc}};
    for (TFigure& f : MachineFigures()) facts.push_back(std::move(f));
    facts.push_back({"locale", "locale", LocaleName()});
    facts.push_back({"charset", "character set", charset});
    return facts;
}

}  // namespace vesk::cli
