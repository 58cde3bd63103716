// vesk digest - with a million addresses against a C program of the same work (read a line,
// MD5, hexadecimal, written through a buffer), both to /dev/null: the processor time of each
// (user and system), the median over interleaved rounds, as a ratio.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Loopback.h"
#include "Spawn.h"

namespace {

constexpr int Addresses = 1000000;
constexpr int Rounds = 7;
constexpr double Target = 1.5;

// The child's processor seconds, or a negative figure when it did not end with 0.
double ProcessorSeconds(const std::vector<std::string>& argv, const std::string& input) {
    const pid_t pid = vesk::bench::Spawn(argv, input, "/dev/null");
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main() {
    const vesk::bench::TAddressList input(Addresses);
    const std::vector<std::string> floor = {VESK_BASELINE_DIGEST_PATH};
    const std::vector<std::string> vesk = {vesk::bench::VeskPath(), "digest", "-"};
    std::vector<double> floors, vesks;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool first : {round % 2 == 0, round % 2 != 0}) {
            const double s = ProcessorSeconds(first ? floor : vesk, input.Path());
            if (s < 0) {
                std::printf("vesk digest bench: a run failed\n");
                return 1;
            }
            (first ? floors : vesks).push_back(s);
        }
    }
    const double f = vesk::bench::Median(floors), v = vesk::bench::Median(vesks);
    const bool met = v / f <= Target;
    std::printf("%d addresses to /dev/null, processor time, median of %d rounds:\n", Addresses,
                Rounds);
    std::printf("  C loop (getline, MD5, stdio)   %.3f s\n", f);
    std::printf(
        "  vesk digest -                  %.3f s   %.3fx the C loop (target <= %.1fx: %s)\n", v,
        v / f, Target, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
