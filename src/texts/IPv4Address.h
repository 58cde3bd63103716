// An IPv4 address as its four bytes, most significant first.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace vesk {

using TIPv4 = std::array<std::uint8_t, 4>;

// The longest dotted text, "255.255.255.255".
inline constexpr std::size_t DottedTextMost = 15;

// The dotted text written at out, which has room for DottedTextMost; gives its end.
inline char* PutDottedText(const TIPv4& address, char* out) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i > 0) *out++ = '.';
        out = std::to_chars(out, out + 3, address[i]).ptr;
    }
    return out;
}

inline std::string ToDottedText(const TIPv4& address) {
    char text[DottedTextMost];
    return std::string(text, PutDottedText(address, text));
}

}  // namespace vesk
