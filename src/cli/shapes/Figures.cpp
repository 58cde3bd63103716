#include "shapes/Figures.h"

#include <charconv>

#include "shapes/Json.h"
#include "shapes/Vocabulary.h"

namespace vesk::cli {

std::string RunObjectLine(const std::vector<TFigure>& facts) {
    TJsonObject object;
    object.Add(field::Kind.Name(), kind::Run);
    for (const TFigure& f : facts) {
        long long number = 0;
        const char* end = f.Value.data() + f.Value.size();
        if (f.Number && std::from_chars(f.Value.data(), end, number).ptr == end)
            object.Add(f.Name, number);
        else
            object.Add(f.Name, f.Value);
    }
    return object.Line();
}

}  // namespace vesk::cli
