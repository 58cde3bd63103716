#include "program/Arguments.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vesk::cli {
namespace {

// A stand-in is the unit separator, the word's index and the separator again: the parser
// gives it no meaning, and no option name or message text of ours holds one.
constexpr char Mark = '\x1F';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The index a stand-in at text[at] holds, and where it ends; nullopt where none begins there.
std::optional<std::size_t> StandInAt(const std::string& text, std::size_t at, std::size_t& end) {
    if (at >= text.size() || text[at] != Mark) return std::nullopt;
    std::size_t i = at + 1, index = 0;
    while (i < text.size() && IsDigit(text[i]) && i - at <= 9)
        index = index * 10 + std::size_t(text[i++] - '0');
    if (i == at + 1 || i >= text.size() || text[i] != Mark) return std::nullopt;
    end = i + 1;
    return index;
}

}  // namespace

TParserWords::TParserWords(const std::vector<std::string>& arguments, const TOptionLookup& lookup,
                           const TIsCommand& isCommand) {
    // the addresses go last, after one "--", in the order given: the parser then takes each
    // for an address wherever it stood among the options
    std::vector<std::string> words, addressWords;
    std::string command;
    bool addresses = false;  // after "--" every word is one
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (addresses) {
            addressWords.push_back(StandIn(word));
        } else if (word == "--") {
            addresses = true;
        } else if (word.size() < 2 || word[0] != '-') {
            if (command.empty() && isCommand(word)) {
                command = word;
                words.push_back(word);
            } else {
                addressWords.push_back(StandIn(word));
            }
        } else {
            const std::size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            const std::optional<bool> takesValue = lookup(command, name);
            if (!takesValue) {
                fFault = TFault{TFault::TKind::UnknownOption, command, word};
                return;
            }
            if (equals != std::string::npos && !*takesValue) {
                fFault = TFault{TFault::TKind::ValueOfFlag, command, name};
                return;
            }
            words.push_back(name);
            if (equals != std::string::npos)
                words.push_back(StandIn(word.substr(equals + 1)));
            else if (*takesValue && i + 1 < arguments.size())
                words.push_back(StandIn(arguments[++i]));
        }
    }
    if (!addressWords.empty()) words.push_back("--");
    words.insert(words.end(), addressWords.begin(), addressWords.end());
    fLastFirst.assign(words.rbegin(), words.rend());
}

std::string TParserWords::StandIn(const std::string& word) {
    fWords.push_back(word);
    return Mark + std::to_string(fWords.size() - 1) + Mark;
}

void TParserWords::Restore(std::string& text) const {
    std::size_t end = 0;
    const auto index = StandInAt(text, 0, end);
    if (index && end == text.size() && *index < fWords.size()) text = fWords[*index];
}

void TParserWords::Restore(std::vector<std::string>& texts) const {
    for (std::string& text : texts) Restore(text);
}

std::string TParserWords::Restored(const std::string& message) const {
    std::vector<std::size_t> named;
    for (std::size_t at = 0, end = 0; at < message.size(); ++at)
        if (const auto index = StandInAt(message, at, end); index && *index < fWords.size())
            named.push_back(*index);
    std::sort(named.begin(), named.end());
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0, end = 0; at < message.size();) {
        const auto index = StandInAt(message, at, end);
        if (index && *index < fWords.size()) {
            out += fWords[named[next++]];
            at = end;
        } else {
            out += message[at++];
        }
    }
    return out;
}

TNumberFault ReadWholeNumber(std::string_view text, long long min, long long max,
                             long long& value) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::string digits;  // the significant ones, the point left out
    long long exponent = 0;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i, anyDigit = true) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i, anyDigit = true) {
            digits += text[i];
            --exponent;
        }
    }
    if (!anyDigit) return TNumberFault::NotANumber;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) down = text[i++] == '-';
        long long power = 0;
        const std::size_t first = i;
        // beyond a million the number is out of range or zero whatever follows
        for (; i < text.size() && IsDigit(text[i]); ++i)
            power = std::min(power * 10 + (text[i] - '0'), 1'000'000LL);
        if (i == first) return TNumberFault::NotANumber;
        exponent += down ? -power : power;
    }
    if (i != text.size()) return TNumberFault::NotANumber;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty()) exponent = 0;  // zero, however written
    if (exponent < 0) return TNumberFault::NotWhole;
    if (std::int64_t(digits.size()) + exponent > 19) return TNumberFault::OutOfRange;
    digits.append(std::size_t(exponent), '0');
    // as a magnitude, of which LLONG_MIN's is one more than LLONG_MAX's
    unsigned long long magnitude = 0;
    for (const char d : digits) {
        if (__builtin_mul_overflow(magnitude, 10ULL, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<unsigned long long>(d - '0'), &magnitude))
            return TNumberFault::OutOfRange;
    }
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
    if (magnitude > limit) return TNumberFault::OutOfRange;
    const long long read =
        negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    if (read < min || read > max) return TNumberFault::OutOfRange;
    value = read;
    return TNumberFault::None;
}

TNumberFault ReadRealNumber(std::string_view text, double min, double max, double& value) {
    double read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    const bool number = !text.empty() && error != std::errc::invalid_argument &&
                        end == text.data() + text.size() && !std::isnan(read);
    if (!number) return TNumberFault::NotANumber;
    if (error == std::errc::result_out_of_range || !(read >= min && read <= max))
        return TNumberFault::OutOfRange;
    value = read;
    return TNumberFault::None;
}

TNumberFault ReadLimit(std::string_view text, double& value, bool& percent) {
    if (text.ends_with('%')) {
        double read = 0;
        const TNumberFault fault = ReadRealNumber(text.substr(0, text.size() - 1), 0, 100, read);
        if (fault != TNumberFault::None) return fault;
        value = read == 0 ? 0 : read;  // -0% is 0%
        percent = true;
        return fault;
    }
    long long read = 0;
    const TNumberFault fault = ReadWholeNumber(text, 0, LLONG_MAX, read);
    if (fault != TNumberFault::None) return fault;
    value = double(read);
    percent = false;
    return fault;
}

}  // namespace vesk::cli
