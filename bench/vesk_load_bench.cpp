// vesk load - with 200,000 addresses against a bare program doing the same work (read a line,
// MD5, hexadecimal, sendmmsg of 64 on one connected socket), both to a receiver that reads
// every datagram. Prints the median rate over interleaved rounds as a ratio against the bare
// program's; and vesk load --json --summary (the totals alone) against vesk load.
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
constexpr double SummaryTarget = 0.9;  // --json --summary against no --json

// The sender's wall seconds from start to its end, once the receiver has all; negative when
// anything was lost.
double Measure(const std::vector<std::string>& sender, const std::string& input, int senderCpu,
               int receiverCpu) {
    const pid_t receiver = vesk::bench::SpawnOn(
        receiverCpu,
        {VESK_BASELINE_RECEIVER_PATH, std::to_string(Port), std::to_string(Addresses)});
    vesk::bench::WaitUntilBound(Port, receiver);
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
    const std::vector<std::string> summary = {
        vesk::bench::VeskPath(), "load", "--json", "--summary", "--port", port, "-"};
    const std::vector<std::string>* commands[] = {&floor, &vesk, &summary};
    std::vector<double> results[3];
    std::vector<double>& floors = results[0];
    std::vector<double>& vesks = results[1];
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const double s = Measure(*commands[which], input, senderCpu, receiverCpu);
            if (s < 0)
                ++lost;
            else
                results[which].push_back(s);
        }
    }
    if (floors.empty() || vesks.empty() || results[2].empty()) {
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
    const double j = vesk::bench::Median(results[2]);
    std::printf(
        "  --json --summary     %9.0f datagrams/s   %.3fx vesk load - (target >= %.2fx: %s)\n",
        Addresses / j, v / j, SummaryTarget, v / j >= SummaryTarget ? "met" : "NOT met");
    return f / v >= Target && v / j >= SummaryTarget ? 0 : 1;
}
