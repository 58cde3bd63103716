// How vesk reads its words before any command runs: the words as the parser takes them, and
// the numbers options give.
#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace vesk::cli {

// The words as the option parser is given them. The parser reads meaning into a value's bytes
// (it splits "[a,b]" into two and drops "[]"), so it never sees one: each word that is not an
// option's name or the command's becomes a stand-in, and each stand-in goes back to its word
// once the parser is done. The addresses follow the options, after one "--". CLI11 takes its
// words last first (it pops them off the back).
class TParserWords {
public:
    // Whether the option so named takes a value, or nullopt where the command (empty before
    // the command word) has none of that name.
    using TOptionLookup =
        std::function<std::optional<bool>(std::string_view command, std::string_view name)>;
    using TIsCommand = std::function<bool(std::string_view word)>;

    // Why the words cannot be handed to the parser.
    struct TFault {
        enum class TKind { UnknownOption, ValueOfFlag } Kind;
        std::string Command;  // empty before the command word
        std::string Word;
    };

    TParserWords(const std::vector<std::string>& arguments, const TOptionLookup& lookup,
                 const TIsCommand& isCommand);

    const std::optional<TFault>& Fault() const noexcept { return fFault; }
    const std::vector<std::string>& LastFirst() const noexcept { return fLastFirst; }
    // The word a stand-in stands for; any other text as it is.
    void Restore(std::string& text) const;
    void Restore(std::vector<std::string>& texts) const;
    // A parser's message with the words it names in place of their stand-ins, in the order
    // they were given (the parser lists them as it popped them).
    std::string Restored(const std::string& message) const;

private:
    std::string StandIn(const std::string& word);
    std::vector<std::string> fLastFirst, fWords;
    std::optional<TFault> fFault;
};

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

enum class TNumberFault { None, NotANumber, NotWhole, OutOfRange };

// A decimal number of any option, perhaps with a fraction and an exponent ("2.5e3"), read
// exactly: a count must come out whole, and a large one is not rounded through a double.
TNumberFault ReadWholeNumber(std::string_view text, long long min, long long max, long long& value);
// A finite number (not nan), from min to max.
TNumberFault ReadRealNumber(std::string_view text, double min, double max, double& value);

// A limit of a pass criterion: a count from 0 ("10"), or a percentage from 0 to 100 ("0.1%").
TNumberFault ReadLimit(std::string_view text, double& value, bool& percent);

// The whole text as a number from min to max, into value.
template <typename T>
TNumberFault ReadNumber(std::string_view text, T min, T max, T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        double read = 0;
        const TNumberFault fault = ReadRealNumber(text, double(min), double(max), read);
        if (fault == TNumberFault::None) value = T(read);
        return fault;
    } else {
        long long read = 0;
        const TNumberFault fault =
            ReadWholeNumber(text, static_cast<long long>(min), static_cast<long long>(max), read);
        if (fault == TNumberFault::None) value = static_cast<T>(read);
        return fault;
    }
}

}  // namespace vesk::cli
