// An IPv4 address as its four bytes, most significant first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

using TIPv4 = std::array<std::uint8_t, 4>;

inline std::string ToDottedText(const TIPv4& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

}  // namespace vesk
