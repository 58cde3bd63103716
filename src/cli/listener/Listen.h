// vesk listen: a line (or a JSON object) per datagram received, until a count, a quiet time
// or an interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "console/Clock.h"
#include "input/TextSets.h"
#include "listener/ListenOptions.h"
#include "shapes/ExitCodes.h"
#include "sockets/ListenSocket.h"
#include "texts/AnsiText.h"
#include "texts/IPv4Address.h"

namespace vesk::cli {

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
