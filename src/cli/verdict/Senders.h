// What the senders say they sent, read from the lines they saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::cli {

// What the senders' totals in their saved --json lines say they sent in all; none, with why,
// where the file cannot be read or holds no sender's totals.
std::optional<std::uint64_t> SendersSent(const std::string& path, std::string& why);

}  // namespace vesk::cli
