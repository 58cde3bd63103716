// vesk listen: a line (or a JSON object) per datagram received, until a count, a quiet time
// or an interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "AnsiText.h"
#include "ExitCodes.h"
#include "IPv4Address.h"
#include "TextSets.h"

namespace vesk::cli {

struct TListenOptions {
    TIPv4 Address{127, 0, 0, 1};
    std::uint16_t Port = 0;
    long long Count = 0;        // stop after this many; 0 for no end
    double TimeoutSeconds = 0;  // stop after this long without a datagram; 0 for never
    bool Json = false;
    std::string Expect;    // the address list the senders used; empty for none
    long long Repeat = 1;  // how often each address of it is expected
    double Interval = 0;   // seconds between reports over time; 0 for none
};

// Exit codes: 0 at the count, or at the quiet time when no count was asked for; 1 at the
// quiet time before the count, when the socket fails or a line could not be written; 130 and
// 143 for SIGINT and SIGTERM. codePage: what the lines for a person are written in.
// With a list expected: 0 only when every address arrived as often as expected and nothing
// else came. texts: how the list is read, as vesk send reads standard input.
int Listen(const TListenOptions& options, const TTextSets& texts);

}  // namespace vesk::cli
