#include "shapes/Json.h"

#include <algorithm>

namespace vesk::cli {

std::size_t Utf8SequenceLength(std::string_view text) noexcept {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty: its first byte is read before any size check.
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // C0 and C1 could only begin an overlong form of ASCII, so they end in 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so that at(1) stays within the text.
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return length;
}

char32_t Utf8CodePoint(std::string_view text, std::size_t length) noexcept {
    if (length <= 1) return static_cast<unsigned char>(text[0]);
    // The mask keeps the lead's own bits, 0x0F for length 3: E2 82 AC gives 2, then 0x82, then
    // 0x20AC.
    char32_t point = static_cast<unsigned char>(text[0]) & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
        point = point << 6 | (static_cast<unsigned char>(text[k]) & 0x3Fu);
    return point;
}

TJsonWriter<std::string> TJsonObject::Next(std::string_view name) {
    // Read before the name is added, or the first field would get a comma before it.
    const bool any = !fNames.empty();
    fNames.push_back(name);
    return TJsonWriter<std::string>::Continuing(fText, any);
}

bool TJsonObject::Has(std::string_view name) const {
    return std::find(fNames.begin(), fNames.end(), name) != fNames.end();
}

std::string TJsonObject::Line() const {
    std::string line = fText;
    // The brace goes onto the copy, so fields can still be added afterwards.
    TJsonWriter<std::string>::Continuing(line, true).End();
    return line;
}

TJsonObject& TJsonObject::AddDecimal(std::string_view name, double number, int decimals) {
    Next(name).Decimal(name, number, decimals);
    return *this;
}

TJsonObject& TJsonObject::AddShortened(std::string_view name, std::string_view text,
                                       bool shortened) {
    Next(name).Shortened(name, text, shortened);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view name, bool value) {
    Next(name).Bool(name, value);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view name, long long number) {
    Next(name).Number(name, number);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view name, unsigned long long number) {
    Next(name).Unsigned(name, number);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view name, std::string_view text) {
    Next(name).Text(name, text);
    return *this;
}

}  // namespace vesk::cli
