// The number reader of every numeric option: a count is read exactly and only when it comes
// out whole, agrees with the floating reader wherever a double holds it exactly, and reads
// back from its own text; a whole number written with an exponent reads as itself; a
// criterion's limit reads as a count or a percentage does.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "FuzzInput.h"
#include "program/Arguments.h"

using vesk::cli::ReadNumber;
using vesk::cli::TNumberFault;

namespace {

constexpr long long Min = std::numeric_limits<long long>::min();
constexpr long long Max = std::numeric_limits<long long>::max();

// A criterion's limit is a count as a count is read, or with "%" a number from 0 to 100.
void CheckLimit(const std::string& text) {
    double value = -1;
    bool percent = false;
    const TNumberFault fault = vesk::cli::ReadLimit(text, value, percent);
    if (!text.empty() && text.back() == '%') {
        double share = 0;
        const TNumberFault same = ReadNumber<double>(
            std::string_view(text).substr(0, text.size() - 1), 0.0, 100.0, share);
        if (fault != same) std::abort();
        if (fault == TNumberFault::None && (!percent || !(value >= 0 && value <= 100)))
            std::abort();
        return;
    }
    long long count = 0;
    if (fault != ReadNumber<long long>(text, 0, Max, count)) std::abort();
    if (fault == TNumberFault::None && (percent || value != static_cast<double>(count)))
        std::abort();
}

void CheckText(const std::string& text) {
    long long whole = 0;
    const TNumberFault fault = ReadNumber<long long>(text, Min, Max, whole);
    double real = 0;
    const TNumberFault realFault = ReadNumber<double>(text, -HUGE_VAL, HUGE_VAL, real);
    if (fault == TNumberFault::None) {
        // what reads as a count is a number to the floating reader too, and the same one
        if (realFault != TNumberFault::None) std::abort();
        if (std::llabs(whole == Min ? whole + 1 : whole) <= (1LL << 53) &&
            real != static_cast<double>(whole))
            std::abort();
        long long again = 0;
        if (ReadNumber<long long>(vesk::cli::NumberText(whole), Min, Max, again) !=
                TNumberFault::None ||
            again != whole)
            std::abort();
        // a range it is outside of refuses it
        if (whole < Max &&
            ReadNumber<long long>(text, whole + 1, Max, again) != TNumberFault::OutOfRange)
            std::abort();
    } else if (fault == TNumberFault::NotWhole || fault == TNumberFault::OutOfRange) {
        // a number all the same
        if (realFault == TNumberFault::NotANumber) std::abort();
    }
    if (realFault == TNumberFault::None && std::isnan(real)) std::abort();
    CheckLimit(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t how = in.Byte();
    if (how & 1) {
        // a count, written with its point moved and an exponent that puts it back
        const long long n = static_cast<long long>(in.Word());
        const int shift = in.Byte() % 40;
        std::string digits = std::to_string(n < 0 ? -(n + 1) : n);
        if (n < 0) {
            // the magnitude of n, one more than that of -(n + 1), written out by hand
            int i = int(digits.size()) - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
            if (i < 0)
                digits.insert(0, "1");
            else
                ++digits[std::size_t(i)];
        }
        while (digits.size() <= std::size_t(shift)) digits.insert(0, "0");
        digits.insert(digits.size() - std::size_t(shift), ".");
        const std::string text = (n < 0 ? "-" : "") + digits + "e" + std::to_string(shift);
        long long read = 0;
        if (ReadNumber<long long>(text, Min, Max, read) != TNumberFault::None || read != n)
            std::abort();
        CheckText(text);
        return 0;
    }
    CheckText(std::string(in.Rest()));
    return 0;
}
