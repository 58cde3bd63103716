#include "page/SavedFields.h"

#include <algorithm>

#include "shapes/Vocabulary.h"

namespace vesk::cli {
namespace {

// Where a figure stands among the labelled ones; after them all, one of no label.
std::size_t PlaceOf(const std::string& name) {
    std::size_t place = 0;
    for (const TField* f : PageOrder) {
        if (name == f->Json) return place;
        ++place;
    }
    return place;
}

const char* LabelOf(const std::string& name) {
    const std::size_t place = PlaceOf(name);
    return place < std::size(PageOrder) ? PageOrder[place]->Label : nullptr;
}

}  // namespace

TFigure FigureOf(const std::string& name, const TJsonValue& value) {
    const char* label = LabelOf(name);
    const bool number = value.Kind == TJsonValue::TKind::Number;
    return {name, label ? label : name,
            value.Kind == TJsonValue::TKind::Null ? "unknown" : value.Text, number};
}

std::string_view CommandWord(const TJsonFields& f) {
    const std::string* command = TextField(f, field::Command.Json);
    if (!command) return {};
    const std::string_view words(*command);
    const std::size_t from = words.find(' ');
    if (from == std::string_view::npos) return {};
    const std::string_view rest = words.substr(from + 1);
    return rest.substr(0, rest.find(' '));
}

std::vector<TFigure> FiguresOf(const TJsonFields& fields, const char* leftOut) {
    std::vector<TFigure> figures;
    for (const auto& [name, value] : fields)
        if (name != field::Kind.Json && (!leftOut || name != leftOut))
            figures.push_back(FigureOf(name, value));
    std::stable_sort(figures.begin(), figures.end(), [](const TFigure& a, const TFigure& b) {
        return PlaceOf(a.Name) < PlaceOf(b.Name);
    });
    return figures;
}

}  // namespace vesk::cli
