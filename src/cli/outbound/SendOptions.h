// What vesk send and vesk load take, which the run they share reads.
#pragma once

#include <string>

namespace vesk::cli {

// the slowest pace is one datagram every 1000 s
inline constexpr double MinimumRate = 0.001, MaximumRate = 1e7;

// What send and load take.
struct TSendOptions {
    std::u16string Host, Port;  // as given
    bool Verbose = false;
    bool Json = false;
    long long Repeat = 1;  // requests per address
    double Rate = 0;       // datagrams a second at most; 0 for no cap
    double Interval = 0;   // seconds between reports over time; 0 for none
    // the list again from its start until this many datagrams, or this long, have gone; 0
    // for no such limit
    long long Count = 0;
    double Duration = 0;
    bool Summary = false;     // intervals and totals only, no line or object a datagram
    bool NoOffload = false;   // load: every datagram a packet of its own on the way out
    std::string CommandLine;  // as given, UTF-8, for the run's first JSON object
};

}  // namespace vesk::cli
