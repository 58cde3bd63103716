// A service's log read whole as evidence: each line's digest handed on as a datagram of no
// known source, at the line's time where it gives one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "judge/LogLines.h"
#include "verdict/Source.h"

namespace vesk::cli {

struct TLogFacts {
    long long Lines = 0;       // that are not blank
    long long Digests = 0;     // handed on
    long long Timed = 0;       // of them, with a time
    long long NoDigest = 0;    // lines with none
    long long NotObjects = 0;  // of them, JSON lines that were no object of plain values
    // the first lines without a digest, by their numbers, as they were
    static constexpr std::size_t Shown = 5;
    std::vector<std::pair<long long, std::string>> FirstWithout;
};

// Each line of the log at path ("-" for standard input) with a digest, in order, handed to each
// with its time in seconds since 1970 (below 0 where the line gives none); false with why where
// the file cannot be opened or read.
bool ReadLog(const std::string& path, const TLogFormat& format,
             const std::function<void(const TArrival&)>& each, TLogFacts& facts, std::string& why);

}  // namespace vesk::cli
