// The processor time vesk listen spends on each datagram, written to /dev/null as text and as
// JSON, against a bare recvmmsg receiver that shows nothing, all on the same steady stream of
// 100,000 datagrams; the receivers and the sender keep processors of their own. Prints the
// medians over interleaved rounds as ratios against the bare receiver.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Loopback.h"

namespace {

constexpr int Datagrams = 100000;
constexpr int PerSecond = 200000, Burst = 20;  // a burst every 100 us
constexpr int Rounds = 7;
constexpr std::uint16_t Port = 44512;  // loopback only
constexpr double Target = 1.3, ExpectTarget = 1.5;

// The receiver's processor seconds a datagram, or a negative figure when it lost any.
// ends: the exit code of a receiver that took them all (vesk listen --expect says 1 for the
// addresses of its list that never came)
double Measure(const std::vector<std::string>& receiver, int cpu, int ends) {
    const pid_t pid = vesk::bench::SpawnOn(cpu, receiver, {}, "/dev/null");
    vesk::bench::WaitUntilBound(Port, pid);
    const int taken = vesk::bench::PacedStream(Port, Datagrams, PerSecond, Burst);
    int code = 0;
    const double seconds = vesk::bench::ProcessorSeconds(pid, &code);
    return taken == Datagrams && code == ends ? seconds / Datagrams : -1;
}

}  // namespace

int main() {
    const auto [receiverCpu, senderCpu] = vesk::bench::TwoProcessors();
    vesk::bench::Pin(senderCpu);
    const std::string port = std::to_string(Port), count = std::to_string(Datagrams);
    // a list of a thousand addresses, the stream's own among them
    const vesk::bench::TTempFile list, page;
    {
        std::ofstream out(list.Path());
        for (int i = 0; i < 1000; ++i)
            out << (i == 500 ? std::string("you@example.com")
                             : "user" + std::to_string(i) + "@example.com")
                << "\n";
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> receivers = {
        {"bare recvmmsg receiver", {VESK_BASELINE_RECEIVER_PATH, port, count}},
        {"vesk listen", {vesk::bench::VeskPath(), "listen", "--port", port, "--count", count}},
        {"vesk listen --json",
         {vesk::bench::VeskPath(), "listen", "--port", port, "--count", count, "--json"}},
        {"vesk listen --expect",
         {vesk::bench::VeskPath(), "listen", "--port", port, "--count", count, "--expect",
          list.Path(), "--repeat", count}},
        // what the page keeps: arrivals a slice, the sources, the drops read now and then
        {"vesk listen --report",
         {vesk::bench::VeskPath(), "listen", "--port", port, "--count", count, "--report",
          page.Path()}},
    };
    std::vector<std::vector<double>> figures(receivers.size());
    for (int round = 0; round < Rounds; ++round)
        for (std::size_t r = 0; r < receivers.size(); ++r)
            figures[r].push_back(Measure(receivers[r].second, receiverCpu, r == 3 ? 1 : 0));
    const double floor = vesk::bench::Median(figures[0]);
    std::printf("processor time a datagram, median of %d rounds of %d at %d/s:\n", Rounds,
                Datagrams, PerSecond);
    bool allMet = true;
    for (std::size_t r = 0; r < receivers.size(); ++r) {
        const double median = vesk::bench::Median(figures[r]);
        if (median < 0) {
            std::printf("  %-24s lost datagrams or failed\n", receivers[r].first);
            allMet = false;
            continue;
        }
        std::printf("  %-24s %7.3f us", receivers[r].first, median * 1e6);
        const double target = r == 3 ? ExpectTarget : Target;
        const bool met = r == 0 || median / floor <= target;
        allMet = allMet && met;
        if (r > 0)
            std::printf("   %.3fx the bare receiver (target <= %.1fx: %s)", median / floor, target,
                        met ? "met" : "NOT met");
        std::printf("\n");
    }
    return allMet ? 0 : 1;
}
