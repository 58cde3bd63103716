// The rules by which the send request reads its field texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "texts/ClientDefaults.h"
#include "texts/IPv4Address.h"

namespace vesk {

// Strips U+0000..U+0020 from both ends; every other character stays.
std::u16string_view Trim(std::u16string_view text);

// Leading spaces, one sign, then decimal or $/x/X/0x/0X hexadecimal, nothing after;
// decimal within the signed 32-bit range, hexadecimal at most eight significant digits.
std::optional<std::int32_t> TryReadInteger(std::u16string_view text);

// The low 16 bits of the text's integer, or DefaultPort when it is not one.
std::uint16_t ReadPort(std::u16string_view text);

// Four dot-separated fields, each trimmed and read as an integer from 0 to 255;
// one dot more is allowed at the very end.
std::optional<TIPv4> TryParseLiteralIPv4(std::u16string_view text);

// LOCALHOST in any case, which names the loopback address without a lookup.
bool IsLocalhost(std::u16string_view host);

// What a host text names without a lookup: LOCALHOST, or a literal IPv4 address.
std::optional<TIPv4> TryReadLiteralHost(std::u16string_view host);

}  // namespace vesk
