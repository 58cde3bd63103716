// UTF-8 and UTF-16 conversions, by the code-page converter with UTF-8 as the code page;
// an ill-formed sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace vesk
