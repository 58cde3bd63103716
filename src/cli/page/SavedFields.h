// The fields of saved objects as a page's figures: labelled, and in the order a page shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shapes/Figures.h"
#include "shapes/JsonReader.h"

namespace vesk::cli {

TFigure FigureOf(const std::string& name, const TJsonValue& value);

// The command a run object's command line names: the word after the program's name
// ("vesk listen --expect ..." is listen's, "vesk send 'a listen'" send's).
std::string_view CommandWord(const TJsonFields& f);

// An object's fields but its kind (and leftOut), as figures in the order a page shows them.
std::vector<TFigure> FiguresOf(const TJsonFields& fields, const char* leftOut = nullptr);

}  // namespace vesk::cli
