// Where each missing datagram was lost, as far as the evidence tells: not sent (the senders'
// own failures), on the way to the service's host (not in its capture), or in the host or the
// service (in the capture, not in the service's log).
#pragma once

#include <vector>

#include "shapes/Records.h"
#include "verdict/Senders.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {

struct TStaging {
    std::vector<TStage> Stages;  // the stages the names are told by; none where none is told
    TStagesRecord Counts;        // how many each lost; below 0 where the evidence cannot tell
};

// named: the verdict whose missing datagrams are named (the log's, or else the capture's);
// capture: the capture's where the log's is named, or null; namedIsCapture: whether named is
// a capture's; failed: what the senders failed, where their lines were given. The lists are
// read from one file, each address at the same place in each.
TStaging StagesOf(const TExpectedList& named, const TExpectedList* capture, bool namedIsCapture,
                  const TSendersFailed* failed);

}  // namespace vesk::cli
