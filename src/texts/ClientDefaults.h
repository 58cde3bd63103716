// Where a send goes before anyone types: the host and port the window opens with, and the
// port a text that is no number stands for.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr char16_t DefaultHost[] = u"127.0.0.1";
inline constexpr std::uint16_t DefaultPort = 44023;
inline constexpr char16_t DefaultPortText[] = u"44023";

namespace detail {
constexpr bool Spells(const char16_t* text, unsigned value) {
    unsigned read = 0;
    for (; *text; ++text) read = read * 10 + unsigned(*text - u'0');
    return read == value;
}
}  // namespace detail
static_assert(detail::Spells(DefaultPortText, DefaultPort));

}  // namespace vesk
