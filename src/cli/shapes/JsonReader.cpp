#include "shapes/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vesk::cli {

std::optional<double> NumberField(const TJsonFields& fields, const std::string& name) {
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.Kind != TJsonValue::TKind::Number) return std::nullopt;
    const std::string& text = it->second.Text;
    double value = 0;
    // the locale's decimal point is never consulted
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond a double's range, as 1e999, counts as absent.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

long long WholeOf(double value) {
    constexpr double Most = 9007199254740992.0;  // 2^53
    // Clamped before the cast, since casting a double that long long cannot hold is undefined.
    return static_cast<long long>(std::clamp(value, -Most, Most));
}

long long WholeField(const TJsonFields& fields, const std::string& name) {
    return WholeOf(NumberField(fields, name).value_or(0));
}

}  // namespace vesk::cli
