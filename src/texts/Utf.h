// UTF-8 and UTF-16 conversions, by the code-page converter with UTF-8 as the code page;
// an ill-formed sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// UTF-16's surrogates: a high one and a low one, in that order, are one character beyond the
// first 65,536; either alone is none.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsSurrogatePairAt(std::u16string_view text, std::size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}
constexpr char32_t CodePointOfPair(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace vesk
