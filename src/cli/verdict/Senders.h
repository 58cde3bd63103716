// What the senders say they sent, read from the lines they saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "texts/AnsiText.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

// What the senders' totals in their saved --json lines say they went through in all: the
// datagrams they sent and those they failed to send, each of which took its place in the list;
// none, with why, where the file cannot be read or holds no sender's totals.
std::optional<std::uint64_t> SendersSent(const std::string& path, std::string& why);

// What the senders failed to send: the datagrams their totals count failed, and, where they
// saved an object a request (no --summary), how often each digest failed.
struct TSendersFailed {
    long long Failed = 0;  // by their totals
    long long Named = 0;   // by their objects
    std::unordered_map<std::string, long long> Digests;
};
std::optional<TSendersFailed> SendersFailed(const std::string& path, std::string& why);

// What each address was expected to be, where that is known only at the run's end: from the
// senders' totals in the file senders names, or, where it names none or they say nothing of
// what was sent (which is said, after command, on standard error), from the rounds the
// datagrams came in.
void Settle(TExpectedList& list, const std::string& senders, const char* command,
            const TAnsiConverter& codePage);

}  // namespace vesk::cli
