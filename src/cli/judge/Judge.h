// vesk judge: the listener's verdict from evidence gathered elsewhere, while the real service
// owns the port: a capture of what reached its host, or the service's own log.
#pragma once

#include "input/TextSets.h"
#include "judge/JudgeOptions.h"

namespace vesk::cli {

// Exit codes: 0 when every expected datagram is in the evidence and nothing is doubled or
// unknown; 1 when the verdict fails or the evidence could not be read; 2 for bad usage (a list
// that cannot be read among it).
int Judge(const TJudgeOptions& options, const TTextSets& texts);

}  // namespace vesk::cli
