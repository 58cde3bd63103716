// A file written whole, or not at all: the page and the ready file, which a script or a browser
// may read the moment it appears.
#pragma once

#include <string>
#include <string_view>

namespace vesk::cli {

// Writes text to path by a file of its own made beside it under a fresh name (created anew,
// never opened through anything planted there), renamed to path once whole; a signal that ends
// the run meanwhile removes it. A device, a pipe or a terminal named (/dev/stdout) is written
// where it is, without waiting for a reader that takes nothing: a pipe no one reads fails at
// once, one whose reader stalls within a moment. The errno where it could not (ENXIO, a pipe no
// one reads; ETIMEDOUT, a reader that stalled), with nothing left behind, else 0.
int WriteWhole(const std::string& path, std::string_view text);

// Why a WriteWhole failed, in words.
std::string WhyNotWritten(int error);

namespace platform {
// How long a reader of a pipe or a device may take nothing before the write gives up.
inline constexpr int StalledReaderMs = 2000;
}  // namespace platform

}  // namespace vesk::cli
