// vesk load: the same addresses and reports as vesk send, all on one socket connected once,
// many datagrams to a system call; a load test of a service, not what the window does.
#pragma once

#include <string>
#include <vector>

#include "outbound/Send.h"

namespace vesk::cli {

int Load(const TSendOptions& options, const std::vector<std::string>& addresses,
         const TTextSets& texts, TPaceClock& clock = SystemPaceClock());

}  // namespace vesk::cli
