// Turns fuzzer bytes into field texts: either raw UTF-16 units, or characters from the
// alphabet the rules care about, so that short inputs reach the interesting paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::fuzz {

inline std::u16string FieldText(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size == 0) return text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
        return text;
    }
    static const char16_t alphabet[] =
        u" +-$xX0123456789abcdefABCDEFgG.\t\r\n\u00a0\u3000\u0000\xD800\xDC00\u3042\U0001F600";
    constexpr std::size_t n = sizeof alphabet / sizeof alphabet[0] - 1;
    for (std::size_t i = 1; i < size; ++i) text += alphabet[data[i] % n];
    return text;
}

}  // namespace vesk::fuzz
