// The long soak: 100,000 send requests with failures injected and real ones mixed in.
#include <cstdio>
#include <cstdlib>

#include "Soak.h"

// Hands the request count and a fixed 1 to RunSoak, prints the totals of the report it returns,
// then a line for each violation. The exit status rests on the violations alone: injected failures
// may be counted without making it 1.
int main(int argc, char** argv) {
    // "5000" runs 5000 requests; a first argument starting with a dash leaves the default of
    // 100000.
    const long requests = argc > 1 && argv[1][0] != '-' ? std::atol(argv[1]) : 100000;
    const vesk::support::TSoakReport r = vesk::support::RunSoak(requests, 1);
    std::printf("requests            %ld\n", r.Requests);
    std::printf("completed           %ld to the receiver, %ld to a closed port\n", r.Completed,
                r.CompletedElsewhere);
    std::printf("failed              %ld (injected failures: %ld)\n", r.Failed, r.InjectedFailures);
    std::printf("beeped              %ld\n", r.Beeped);
    std::printf("datagrams received  %ld\n", r.DatagramsReceived);
    std::printf("most extra sockets  %d\n", r.MostExtraDescriptors);
    std::printf("resident memory     %ld KiB at 10%%, %ld KiB at the end\n", r.RssStartKiB,
                r.RssEndKiB);
    std::printf("time                %.1f s (%.0f requests/s)\n", r.Seconds,
                r.Requests / r.Seconds);
    for (const auto& v : r.Violations) std::printf("VIOLATION: %s\n", v.c_str());
    return r.Violations.empty() ? 0 : 1;
}
