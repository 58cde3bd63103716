// What vesk listen takes, which each of its rooms reads.
#pragma once

#include <cstdint>
#include <string>

#include "sockets/ListenSocket.h"
#include "texts/IPv4Address.h"
#include "verdict/Criteria.h"

namespace vesk::cli {

// With a list and no --timeout: the quiet time, once a datagram has come, that ends the run.
inline constexpr double ExpectQuietSeconds = 5;

struct TListenOptions {
    TIPv4 Address{127, 0, 0, 1};
    std::uint16_t Port = 0;
    long long Count = 0;        // stop after this many; 0 for no end
    double TimeoutSeconds = 0;  // stop after this long without a datagram; 0 for never
    bool Json = false;
    bool Verbose = false;
    std::string Expect;    // the address list the senders used; empty for none
    long long Repeat = 1;  // how often each address of it is expected
    double Interval = 0;   // seconds between reports over time; 0 for none
    std::string Ready;     // a file to write once the listener is ready; empty for none
    long long ReceiveBuffer = DefaultReceiveBuffer;  // bytes asked of the system, each socket
    int Sockets = 1;  // receiving sockets on the port, each on a thread of its own
    // with a list: the senders' datagrams in all, going through it again (send --count); 0
    // for each line expected Repeat times
    long long SentCount = 0;
    // with a list: the senders went through it as far as they did, judged from the rounds seen
    bool Rounds = false;
    // with a list: the senders' --json lines, whose totals say what they sent, read at the end
    std::string Senders;
    bool Summary = false;     // the reports over time, the totals and the verdict only
    bool NoOffload = false;   // no coalescing of datagrams by the system
    std::string Report;       // the run's page, written when it ends; empty for none
    TCriteria Criteria;       // with a list: what the verdict passes by
    std::string CommandLine;  // as given, UTF-8, for the page
};

}  // namespace vesk::cli
