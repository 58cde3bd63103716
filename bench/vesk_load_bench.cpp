// vesk load - with 200,000 addresses against a bare program doing the same work (read a line,
// MD5, hexadecimal, sendmmsg of 64 on one connected socket), both to a receiver that reads
// every datagram. Prints the median rate over interleaved rounds as a ratio against the bare
// program's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Loopback.h"

namespace {

constexpr int Addresses = 200000;
constexpr int Rounds = 11;
constexpr std::uint16_t Port = 44513;  // loopback only
constexpr double Target = 0.9;

// The sender's wall seconds from start to its end, once the receiver has all; negative when
// anything was lost.
double Measure(const std::vector<std::string>& sender, const std::string& input, int senderCpu,
               int receiverCpu) {
    const pid_t receiver = vesk::bench::SpawnOn(
        receiverCpu,
        {VESK_BASELINE_RECEIVER_PATH, std::to_string(Port), std::to_string(Addresses)});
    vesk::bench::WaitUntilBound(Port);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = vesk::bench::SpawnOn(senderCpu, sender, input);
    const int sent = vesk::bench::WaitFor(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // a receiver that misses any is ended, and the round does not count
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (::waitpid(receiver, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(receiver, SIGKILL);
            ::waitpid(receiver, &status, 0);
            return -1;
        }
        ::usleep(1000);
    }
    return sent == 0 ? seconds : -1;
}

}  // namespace

int main() {
    const auto [receiverCpu, senderCpu] = vesk::bench::TwoProcessors();
    const vesk::bench::TAddressList inputFile(Addresses);
    const std::string& input = inputFile.Path();
    const std::string port = std::to_string(Port);
    const std::vector<std::string> floor = {VESK_BASELINE_LOAD_PATH, port};
    const std::vector<std::string> vesk = {vesk::bench::VeskPath(), "load", "--port", port, "-"};
    std::vector<double> floors, vesks;
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool first : {round % 2 == 0, round % 2 != 0}) {
            const double s = Measure(first ? floor : vesk, input, senderCpu, receiverCpu);
            if (s < 0)
                ++lost;
            else
                (first ? floors : vesks).push_back(s);
        }
    }
    if (floors.empty() || vesks.empty()) {
        std::printf("vesk load bench: every round lost datagrams\n");
        return 1;
    }
    const double f = vesk::bench::Median(floors), v = vesk::bench::Median(vesks);
    std::printf(
        "%d addresses, median of %zu and %zu rounds (%d lost a datagram and were left out):\n",
        Addresses, floors.size(), vesks.size(), lost);
    std::printf("  bare sendmmsg loop   %9.0f datagrams/s\n", Addresses / f);
    std::printf(
        "  vesk load -          %9.0f datagrams/s   %.3fx the bare loop (target >= %.2fx: %s)\n",
        Addresses / v, f / v, Target, f / v >= Target ? "met" : "NOT met");
    return f / v >= Target ? 0 : 1;
}
