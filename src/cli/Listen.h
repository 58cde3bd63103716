#pragma once

#include <cstdint>
#include <string>

namespace vesk::cli {

// Prints a line per datagram received on address:port until count have come (0: no end)
// or an interrupt; gives the exit code.
int Listen(const std::string& address, std::uint16_t port, long count);

}  // namespace vesk::cli
