// Text made in a buffer of a fixed size, as a signal handler may make it, and the numbers every
// line writes, made the same way into it or into a std::string.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vesk::cli {

// Text appended to a TText, which is a std::string or a TFixedTextOf: none of these allocate
// beyond what the text itself does.
template <class TText>
void AppendNumber(TText& into, long long number) noexcept(noexcept(into.append("", 0))) {
    char digits[24];
    into.append(digits,
                std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
}
template <class TText>
void AppendNumber(TText& into, unsigned long long number) noexcept(noexcept(into.append("", 0))) {
    char digits[24];
    into.append(digits,
                std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
}
// A value of zero or more with that many decimals, rounded to the nearest: "0.91". Below zero,
// and what is not a number, is 0.
template <class TText>
void AppendDecimal(TText& into, double value, int decimals) noexcept(noexcept(into.append("", 0))) {
    char digits[64];
    const double shown = std::isfinite(value) && value > 0 && value < 1e18 ? value : 0;
    const auto end =
        std::to_chars(digits, digits + sizeof digits, shown, std::chars_format::fixed, decimals)
            .ptr;
    into.append(digits, std::size_t(end - digits));
}
// A limit as it was given: the shortest text that reads back as it ("0.1", "5000", "1e+12").
template <class TText>
void AppendLimit(TText& into, double value) noexcept(noexcept(into.append("", 0))) {
    char digits[32];
    const double shown = std::isfinite(value) && value > 0 ? value : 0;
    into.append(digits,
                std::size_t(std::to_chars(digits, digits + sizeof digits, shown).ptr - digits));
}
// Bits a second as iperf3's users read them, to three figures: "78.4 Mbit/s", "1.25 Gbit/s".
template <class TText>
void AppendBits(TText& into, double bits) noexcept(noexcept(into.append("", 0))) {
    static constexpr const char* Units[] = {" bit/s", " Kbit/s", " Mbit/s", " Gbit/s", " Tbit/s"};
    std::size_t unit = 0;
    double value = std::isfinite(bits) && bits > 0 ? bits : 0;
    while (value >= 999.5 && unit + 1 < std::size(Units)) {
        value /= 1000;
        ++unit;
    }
    AppendDecimal(into, value, unit == 0 ? 0 : value < 9.995 ? 2 : value < 99.95 ? 1 : 0);
    into.append(Units[unit], std::char_traits<char>::length(Units[unit]));
}
// A rate as people read one: "219,780" from 100 up, "12.50" or "0.0010" below.
template <class TText>
void AppendRate(TText& into, double value) noexcept(noexcept(into.append("", 0))) {
    if (!(value > 0)) {
        into.append("0", 1);
        return;
    }
    if (value < 1) return AppendDecimal(into, value, 4);
    if (value < 100) return AppendDecimal(into, value, 2);
    const auto whole = static_cast<unsigned long long>(std::min(value, 1e18) + 0.5);
    char digits[24];
    const std::size_t n =
        std::size_t(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    // the digits in threes from the left, a comma between
    char grouped[32];
    std::size_t g = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    into.append(grouped, g);
}

// A moment in UTC as ISO 8601 has it, to the millisecond: "2026-12-18T01:10:18.123Z". Made of
// arithmetic alone, as a signal handler may make it.
template <class TText>
void AppendUtc(TText& into,
               std::chrono::system_clock::time_point when) noexcept(noexcept(into.append("", 0))) {
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    long long days = ms / 86'400'000, inDay = ms % 86'400'000;
    if (inDay < 0) {
        inDay += 86'400'000;
        --days;
    }
    // the civil date of a day since 1970-01-01, in eras of 400 years
    const long long z = days + 719'468, era = (z >= 0 ? z : z - 146'096) / 146'097;
    const long long doe = z - era * 146'097;
    const long long yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153, day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9, year = yoe + era * 400 + (month <= 2);
    char text[32];
    std::size_t n = 0;
    const auto put = [&](long long v, int digits) {
        for (int d = digits - 1; d >= 0; --d) {
            long long scale = 1;
            for (int i = 0; i < d; ++i) scale *= 10;
            text[n++] = char('0' + (v / scale) % 10);
        }
    };
    put(year, 4);
    text[n++] = '-';
    put(month, 2);
    text[n++] = '-';
    put(day, 2);
    text[n++] = 'T';
    put(inDay / 3'600'000, 2);
    text[n++] = ':';
    put(inDay / 60'000 % 60, 2);
    text[n++] = ':';
    put(inDay / 1000 % 60, 2);
    text[n++] = '.';
    put(inDay % 1000, 3);
    text[n++] = 'Z';
    into.append(text, n);
}

// Text in a buffer of Capacity bytes; what does not fit is cut off.
template <std::size_t Capacity>
class TFixedTextOf {
public:
    void append(const char* data, std::size_t size) noexcept {
        const std::size_t taken = std::min(size, Capacity - fSize);
        std::memcpy(fText + fSize, data, taken);
        fSize += taken;
    }
    void push_back(char c) noexcept {
        if (fSize < Capacity) fText[fSize++] = c;
    }
    void pop_back() noexcept { --fSize; }
    std::size_t size() const noexcept { return fSize; }
    bool empty() const noexcept { return fSize == 0; }
    char back() const noexcept { return fText[fSize - 1]; }

    TFixedTextOf& operator<<(std::string_view text) noexcept {
        append(text.data(), text.size());
        return *this;
    }
    TFixedTextOf& operator<<(const char* text) noexcept { return *this << std::string_view(text); }
    TFixedTextOf& operator<<(long long number) noexcept {
        AppendNumber(*this, number);
        return *this;
    }
    TFixedTextOf& operator<<(unsigned long long number) noexcept {
        AppendNumber(*this, number);
        return *this;
    }
    template <std::size_t Other>
    TFixedTextOf& Append(const TFixedTextOf<Other>& other) noexcept {
        return *this << other.View();
    }
    TFixedTextOf& Decimal(double value, int decimals) noexcept {
        AppendDecimal(*this, value, decimals);
        return *this;
    }
    TFixedTextOf& Rate(double value) noexcept {
        AppendRate(*this, value);
        return *this;
    }
    const char* Data() const noexcept { return fText; }
    std::size_t Size() const noexcept { return fSize; }
    std::string_view View() const noexcept { return {fText, fSize}; }

private:
    char fText[Capacity];
    std::size_t fSize = 0;
};

// The size of a run's last words.
using TFixedText = TFixedTextOf<768>;

// ASCII text as the UTF-16 the messages are made of.
inline std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace vesk::cli
