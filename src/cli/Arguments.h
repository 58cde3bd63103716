// How vesk reads its words before any command runs: the words as the parser takes them, and
// the numbers options give.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace vesk::cli {

// The words as the parser takes them. It would take "--host=" as "--host" wanting the next
// argument; it means the empty text. CLI11 takes a vector of words last first (it pops them
// off the back), so it is built that way.
std::vector<std::string> ParserWords(const std::vector<std::string>& arguments);

// A number as a person writes it: 0 and 1000000, not 0.000000 and 1000000.000000.
template <typename T>
std::string NumberText(T value) {
    char text[64];
    const auto written = [&] {
        if constexpr (std::is_floating_point_v<T>)
            return std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        else
            return std::to_chars(text, text + sizeof text, value);
    }();
    return std::string(text, written.ptr);
}

enum class TNumberFault { None, NotANumber, OutOfRange };

// The whole text as a number from min to max, into value; a floating one must be a number
// (not nan) and finite.
template <typename T>
TNumberFault ReadNumber(const std::string& text, T min, T max, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool number =
        !text.empty() && error != std::errc::invalid_argument && end == text.data() + text.size();
    if constexpr (std::is_floating_point_v<T>) number = number && !std::isnan(value);
    if (!number) return TNumberFault::NotANumber;
    if (error == std::errc::result_out_of_range || !(value >= min && value <= max))
        return TNumberFault::OutOfRange;
    return TNumberFault::None;
}

}  // namespace vesk::cli
