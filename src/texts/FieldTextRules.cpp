#include "texts/FieldTextRules.h"

namespace vesk {

// The result points into the caller's text, so it is valid no longer than that text is.
std::u16string_view Trim(std::u16string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] <= u' ') ++begin;
    while (end > begin && text[end - 1] <= u' ') --end;
    return text.substr(begin, end - begin);
}

namespace {

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> TryReadInteger(std::u16string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digit after it is no number, and neither is blank text.
    if (i == n) return std::nullopt;

    if (hex) {
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0) return std::nullopt;
            // Leading zeros do not count, so 0x00000000FF still reads as 255, while nine digits
            // starting with a nonzero one are refused.
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 8) return std::nullopt;
            value = (value << 4) | std::uint32_t(digit);
        }
        // the 32 bits are a signed value; negating the minimum wraps onto itself
        if (negative) value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        // 2147483648 passes here because its negative is in range; the check after the sign
        // refuses it when positive. Testing at each digit also keeps the 64-bit value from
        // overflowing on long input.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::uint16_t ReadPort(std::u16string_view text) {
    const auto value = TryReadInteger(text);
    if (!value) return DefaultPort;
    // Numbers outside the port range wrap: 65537 gives 1, and -1 gives 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu);
}

std::optional<TIPv4> TryParseLiteralIPv4(std::u16string_view text) {
    TIPv4 address{};
    const std::size_t n = text.size();
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        // one to three decimal digits, the usual field, are read on the way to the dot
        std::size_t end = start;
        std::int32_t value = 0;
        bool digits = true;
        for (; end < n && text[end] != u'.'; ++end) {
            const char16_t c = text[end];
            // A fourth character, or one that is no digit, clears this for the rest of the field
            // and leaves it to TryReadInteger, so 0x7F and 0001 still read.
            digits = digits && c >= u'0' && c <= u'9' && end - start < 3;
            if (digits) value = value * 10 + (c - u'0');
        }
        const bool dotted = end < n;
        if (field < 3 && !dotted) return std::nullopt;
        if (!digits || end == start) {
            const auto read = TryReadInteger(Trim(text.substr(start, end - start)));
            if (!read) return std::nullopt;
            value = *read;
        }
        if (value < 0 || value > 255) return std::nullopt;
        address[static_cast<std::size_t>(field)] = static_cast<std::uint8_t>(value);
        if (field == 3 && dotted && end + 1 != n) return std::nullopt;
        start = end + 1;
    }
    return address;
}

std::optional<TIPv4> TryReadLiteralHost(std::u16string_view host) {
    if (IsLocalhost(host)) return TIPv4{127, 0, 0, 1};
    return TryParseLiteralIPv4(host);
}

bool IsLocalhost(std::u16string_view host) {
    static constexpr std::u16string_view name = u"LOCALHOST";
    if (host.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Folds ASCII letters only, whatever the locale.
        const char16_t c =
            host[i] >= u'a' && host[i] <= u'z' ? char16_t(host[i] - u'a' + u'A') : host[i];
        if (c != name[i]) return false;
    }
    return true;
}

}  // namespace vesk
