// vesk listen: a line (or a JSON object) per datagram received, until a count, a quiet time
// or an interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "AnsiText.h"
#include "Clock.h"
#include "ExitCodes.h"
#include "IPv4Address.h"
#include "ListenSocket.h"
#include "TextSets.h"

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
    std::string CommandLine;  // as given, UTF-8, for the page
};

// The socket is bound first; what arrives while the list is read is kept, and counted and
// named once it is. Ready then: a line on standard error (with a list) and the file asked for.
// Exit codes: 0 at the count, or at the quiet time when no count was asked for; 1 at the
// quiet time before the count, when the socket fails or a line could not be written; 128 and
// the signal's number for SIGINT, SIGTERM and SIGHUP, after every line and the whole verdict.
// With a list expected: 0 only when every address arrived as often as expected and nothing
// else came; with neither a count nor a quiet time, the run ends ExpectQuietSeconds after the
// last datagram. texts: how the list is read, as vesk send reads standard input.
// clock: what the run's quiet times, arrivals and intervals keep to.
int Listen(const TListenOptions& options, const TTextSets& texts,
           TPaceClock& clock = SystemPaceClock());

}  // namespace vesk::cli
