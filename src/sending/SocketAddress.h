// The values the socket layer and the client pass between them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "texts/IPv4Address.h"

namespace vesk {

using TSocket = std::intptr_t;
constexpr TSocket InvalidSocket = -1;
constexpr int SocketError = -1;

struct TSockAddrIn {
    TIPv4 Address{};
    std::uint16_t Port = 0;  // host byte order here; the layer converts
    bool operator==(const TSockAddrIn&) const = default;
};

struct TLookupResult {
    std::optional<int> Error;  // a Winsock number, which may be 0; none on success
    bool SystemError = false;  // the resolver failed in the system itself
    int SystemCode = 0;        // with SystemError: the OS error code
    std::vector<TIPv4> Addresses;
};

}  // namespace vesk
