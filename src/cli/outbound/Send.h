// vesk send: one datagram per address, each from a fresh socket with the host and port read
// anew, as the window sends; the addresses from the arguments in order, "-" standing for the
// lines of standard input, each sent as soon as it is read.
#pragma once

#include <string>
#include <vector>

#include "console/Clock.h"
#include "input/TextSets.h"
#include "outbound/SendOptions.h"
#include "shapes/ExitCodes.h"

namespace vesk::cli {

// addresses: as given, in the arguments' character set. clock: what the run's pace, intervals
// and totals keep to.
int Send(const TSendOptions& options, const std::vector<std::string>& addresses,
         const TTextSets& texts, TPaceClock& clock = SystemPaceClock());

}  // namespace vesk::cli
