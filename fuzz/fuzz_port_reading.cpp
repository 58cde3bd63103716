// The integer and port rules against a plain second reading of the same rules.
#include <cstdlib>
#include <optional>

#include "FuzzInput.h"
#include "texts/FieldTextRules.h"

namespace {

bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads optional spaces, one sign, one hex prefix, then digits to the very end; a trailing space
// is therefore a refusal.
std::optional<std::int64_t> Reference(const std::u16string& t) {
    std::size_t i = t.find_first_not_of(u' ');
    if (i == std::u16string::npos) return std::nullopt;
    bool minus = false;
    if (t[i] == u'+' || t[i] == u'-') minus = t[i++] == u'-';
    std::u16string rest = t.substr(i);
    bool hex = false;
    for (const std::u16string prefix : {u"0x", u"0X", u"$", u"x", u"X"})
        if (rest.compare(0, prefix.size(), prefix) == 0) {
            hex = true;
            rest = rest.substr(prefix.size());
            break;
        }
    // A sign or prefix with no digit after it, such as "-" or "$", is no number.
    if (rest.empty()) return std::nullopt;
    for (char16_t c : rest)
        if (hex ? !IsHex(c) : !(c >= u'0' && c <= u'9')) return std::nullopt;
    // Leading zeros go before the digits are counted, so they never make a number too long. At
    // most 8 hex or 10 decimal digits remain, which cannot overflow 64 bits.
    const std::size_t first = rest.find_first_not_of(u'0');
    const std::u16string digits = first == std::u16string::npos ? u"0" : rest.substr(first);
    if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
    std::int64_t value = 0;
    for (char16_t c : digits)
        value = value * (hex ? 16 : 10) + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
    // Hex digits are a 32-bit pattern, so $FFFFFFFF is -1. For -$80000000, v goes from -2147483648
    // to 2147483648 and wraps back to -2147483648.
    if (hex) {
        std::int64_t v = value >= 0x80000000LL ? value - 0x100000000LL : value;
        if (minus) v = -v;
        if (v > 2147483647LL) v -= 0x100000000LL;  // the negated minimum wraps onto itself
        return v;
    }
    if (minus) value = -value;
    // Checked after the sign is applied: -2147483648 is read, 2147483648 is refused.
    if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = vesk::fuzz::FieldText(data, size);
    const auto ours = vesk::TryReadInteger(text);
    const auto reference = Reference(text);
    if (ours.has_value() != reference.has_value()) std::abort();
    if (ours && *ours != *reference) std::abort();
    const std::uint16_t port = vesk::ReadPort(text);
    // The port is the low 16 bits of the integer: 65537 gives 1 and -1 gives 65535. Only a text
    // that is no integer gives DefaultPort.
    if (port != (ours ? std::uint16_t(std::uint32_t(*ours) & 0xFFFF) : vesk::DefaultPort))
        std::abort();
    return 0;
}
