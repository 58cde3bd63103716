#include "console/Machine.h"

#include "shapes/Records.h"

namespace vesk::cli {

std::vector<TFigure> RunFigures(const std::string& command, const std::string& startUtc,
                                const std::string& charset) {
    std::vector<TFigure> facts{Figure(field::Command, command), Figure(field::StartUtc, startUtc)};
    for (TFigure& f : MachineFigures()) facts.push_back(std::move(f));
    facts.push_back(Figure(field::Locale, LocaleName()));
    facts.push_back(Figure(field::Charset, charset));
    return facts;
}

}  // namespace vesk::cli
