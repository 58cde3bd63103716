// What vesk judge takes: the list, the evidence gathered elsewhere, and how to say the verdict.
#pragma once

#include <cstdint>
#include <string>

#include "verdict/Criteria.h"

namespace vesk::cli {

struct TJudgeOptions {
    std::string Expect;       // the address list the senders used
    long long Repeat = 1;     // how often each address of it is expected
    long long SentCount = 0;  // the senders' datagrams in all, going through it again; 0: once
    bool Rounds = false;      // judged from the rounds seen
    std::string Senders;      // the senders' --json lines, whose totals say what they sent
    std::string Capture;      // a capture file; empty for none
    std::string Watch;        // an interface watched live in place of a capture; empty for none
    double Quiet = 0;         // the watch's end: seconds without a datagram; 0 as listen's
    std::string Ready;        // written once the watch has begun; empty for none
    std::uint16_t Port = 0;   // the service's port in the capture
    std::string Log;          // the service's log; empty for none
    std::string DigestField;  // JSON log lines: the digest's field; empty for plain lines
    std::string TimeField;    // JSON log lines: the time's field; empty for none
    bool Json = false;        // the verdict's objects and the totals on standard output
    std::string Report;       // the page, written at the end; empty for none
    TCriteria Criteria;       // what the verdict passes by
    std::string CommandLine;  // as given, UTF-8, for the run's facts
};

}  // namespace vesk::cli
