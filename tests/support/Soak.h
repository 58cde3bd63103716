// Many send requests through the real client on loopback, with failures injected at random
// points of the socket layer and real ones mixed in, checking after every request what it
// left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::support {

struct TSoakReport {
    long Requests = 0;
    long Completed = 0;           // sent to the receiver
    long CompletedElsewhere = 0;  // sent to a port nobody listens on
    long Failed = 0;
    long Beeped = 0;
    long InjectedFailures = 0;
    long DatagramsReceived = 0;
    int MostExtraDescriptors = 0;  // above the count before the first request
    long RssStartKiB = 0, RssEndKiB = 0;
    double Seconds = 0;
    std::vector<std::string> Violations;  // empty when every check held
};

TSoakReport RunSoak(long requests, std::uint32_t seed);

}  // namespace vesk::support
