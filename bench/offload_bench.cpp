// vesk at the kernel's offload limit, 1,000,000 addresses a round, each figure against C
// programs of this run doing the same work (read a line, MD5, hexadecimal, send; or receive and
// count), sender and receiver on processors of their own:
//   the rate from the sender's start to the receiver's last datagram, vesk load against the C
//   sendmmsg loop into a plain recvmmsg receiver, against the C UDP_SEGMENT loop into a UDP_GRO
//   receiver, and vesk load into vesk listen against the C pair;
//   vesk load's own work, its processor time in user mode, against the C UDP_SEGMENT loop's;
//   the receivers' processor time a datagram on a segmented stream, and vesk listen --summary's
//   against the C UDP_GRO receiver's;
//   the same sends of addresses with accents (in C.UTF-8), against the C loop of the same bytes.
// Prints medians over interleaved rounds, and whether each target is met.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Loopback.h"

namespace {

constexpr int Addresses = 1000000;
constexpr int Rounds = 5;
constexpr std::uint16_t Port = 44514;  // loopback only

struct TRound {
    double Seconds = -1;     // sender's start to the receiver's end; negative when it lost any
    double SenderUser = 0;   // the sender's processor time in user mode
    double ReceiverCpu = 0;  // the receiver's processor time, user and system
};

double UserSeconds(const rusage& use) {
    return double(use.ru_utime.tv_sec) + double(use.ru_utime.tv_usec) / 1e6;
}
double AllSeconds(const rusage& use) {
    return UserSeconds(use) + double(use.ru_stime.tv_sec) + double(use.ru_stime.tv_usec) / 1e6;
}

TRound Measure(const std::vector<std::string>& sender, const std::vector<std::string>& receiver,
               const std::string& input, int senderCpu, int receiverCpu) {
    TRound round;
    const pid_t r = vesk::bench::SpawnOn(receiverCpu, receiver, {}, "/dev/null");
    vesk::bench::WaitUntilBound(Port, r);
    const auto start = std::chrono::steady_clock::now();
    const pid_t s = vesk::bench::SpawnOn(senderCpu, sender, input, "/dev/null");
    int status = 0;
    rusage use{};
    ::wait4(s, &status, 0, &use);
    round.SenderUser = UserSeconds(use);
    const bool sent = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // a receiver that misses any is ended, and the round does not count
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const pid_t done = ::wait4(r, &status, WNOHANG, &use);
        if (done == r) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(r, SIGKILL);
            ::wait4(r, &status, 0, &use);
            return round;
        }
        ::usleep(200);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    round.ReceiverCpu = AllSeconds(use);
    if (sent && WIFEXITED(status) && WEXITSTATUS(status) == 0) round.Seconds = seconds;
    return round;
}

struct TPair {
    const char* Name;
    std::vector<std::string> Sender, Receiver;
    std::vector<TRound> Rounds;
    int Lost = 0;
    bool Accented = false;  // sends the addresses with accents

    std::vector<double> Figures(double TRound::*field) const {
        std::vector<double> v;
        for (const TRound& r : Rounds) v.push_back(r.*field);
        return v;
    }
    bool Any() const { return !Rounds.empty(); }
    double Rate() const { return Addresses / vesk::bench::Median(Figures(&TRound::Seconds)); }
    double SenderUser() const { return vesk::bench::Median(Figures(&TRound::SenderUser)); }
    double ReceiverCpu() const { return vesk::bench::Median(Figures(&TRound::ReceiverCpu)); }
};

// count addresses with accents, usér0@exämple.com and on, one a line.
class TAccentedList : public vesk::bench::TTempFile {
public:
    explicit TAccentedList(long count) {
        std::ofstream out(Path());
        for (long i = 0; i < count; ++i) out << "us\xc3\xa9r" << i << "@ex\xc3\xa4mple.com\n";
    }
};

bool AllMet = true;  // what the exit status says

const char* Verdict(bool met) {
    AllMet = AllMet && met;
    return met ? "met" : "NOT met";
}

}  // namespace

int main() {
    // the addresses with accents are UTF-8, and read so
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const auto [receiverCpu, senderCpu] = vesk::bench::TwoProcessors();
    const vesk::bench::TAddressList inputFile(Addresses);
    const std::string& input = inputFile.Path();
    const TAccentedList accentedFile(Addresses);
    const std::string port = std::to_string(Port), count = std::to_string(Addresses);
    const std::string vesk = vesk::bench::VeskPath();
    const std::vector<std::string> plain = {VESK_BASELINE_RECEIVER_PATH, port, count},
                                   gro = {VESK_BASELINE_RECEIVER_PATH, port, count, "gro"},
                                   cLoop = {VESK_BASELINE_LOAD_PATH, port},
                                   cSegment = {VESK_BASELINE_LOAD_PATH, port, "segment"},
                                   load = {vesk, "load", "--port", port, "-"},
                                   listen = {vesk, "listen", "--port", port, "--count", count},
                                   summary = {vesk,      "listen", "--port",   port,
                                              "--count", count,    "--summary"};
    std::vector<TPair> pairs = {
        {"C sendmmsg loop -> C recvmmsg", cLoop, plain, {}, 0},                // 0
        {"vesk load -> C recvmmsg", load, plain, {}, 0},                       // 1
        {"C UDP_SEGMENT loop -> C recvmmsg", cSegment, plain, {}, 0},          // 2
        {"C UDP_SEGMENT loop -> C UDP_GRO", cSegment, gro, {}, 0},             // 3
        {"vesk load -> C UDP_GRO", load, gro, {}, 0},                          // 4
        {"vesk load -> vesk listen", load, listen, {}, 0},                     // 5
        {"C UDP_SEGMENT loop -> vesk listen", cSegment, listen, {}, 0},        // 6
        {"C UDP_SEGMENT loop -> listen --summary", cSegment, summary, {}, 0},  // 7
        {"accented: C UDP_SEGMENT -> C UDP_GRO", cSegment, gro, {}, 0, true},  // 8
        {"accented: vesk load -> C UDP_GRO", load, gro, {}, 0, true},          // 9
    };
    for (int round = 0; round < Rounds; ++round) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            TPair& p = pairs[(i + std::size_t(round)) % pairs.size()];
            const TRound r = Measure(p.Sender, p.Receiver, p.Accented ? accentedFile.Path() : input,
                                     senderCpu, receiverCpu);
            if (r.Seconds < 0)
                ++p.Lost;
            else
                p.Rounds.push_back(r);
        }
    }
    std::printf("%d addresses a round, medians of up to %d rounds:\n", Addresses, Rounds);
    for (const TPair& p : pairs) {
        if (!p.Any()) {
            std::printf("  %-36s every round lost datagrams or failed\n", p.Name);
            continue;
        }
        std::printf(
            "  %-36s %9.0f datagrams/s   sender %.3f s in user mode   receiver %.3f us a "
            "datagram%s\n",
            p.Name, p.Rate(), p.SenderUser(), p.ReceiverCpu() / Addresses * 1e6,
            p.Lost ? "   (some rounds lost datagrams)" : "");
    }
    for (const TPair& p : pairs)
        if (!p.Any()) return 1;
    const double toPlain = pairs[1].Rate() / pairs[0].Rate();
    const double toGro = pairs[4].Rate() / pairs[3].Rate();
    const double toListen = pairs[5].Rate() / pairs[0].Rate();
    const double ownWork = pairs[4].SenderUser() / pairs[3].SenderUser();
    const double listenCost = pairs[6].ReceiverCpu() / pairs[2].ReceiverCpu();
    const double summaryCost = pairs[7].ReceiverCpu() / pairs[3].ReceiverCpu();
    const double accented = pairs[9].Rate() / pairs[8].Rate();
    std::printf("vesk load -> plain receiver:   %.2fx the C sendmmsg loop (target >= 1.6x: %s)\n",
                toPlain, Verdict(toPlain >= 1.6));
    std::printf(
        "vesk load -> UDP_GRO receiver: %.2fx the C UDP_SEGMENT loop (target >= 0.9x: %s)\n", toGro,
        Verdict(toGro >= 0.9));
    std::printf(
        "  with accents:                %.2fx the C UDP_SEGMENT loop of the same bytes (target >= "
        "0.8x: %s)\n",
        accented, Verdict(accented >= 0.8));
    std::printf(
        "vesk load's own work:          %.2fx the C loop's read, MD5 and hex, in user mode "
        "(target <= 1.5x: %s)\n",
        ownWork, Verdict(ownWork <= 1.5));
    std::printf(
        "vesk load -> vesk listen:      %.2fx the C sendmmsg loop into the C receiver "
        "(target >= 4x: %s)\n",
        toListen, Verdict(toListen >= 4));
    std::printf(
        "vesk listen, segmented stream: %.3fx the plain recvmmsg receiver's processor time "
        "(target <= 0.333x: %s)\n",
        listenCost, Verdict(listenCost <= 1.0 / 3));
    std::printf(
        "vesk listen --summary:         %.2fx the C UDP_GRO receiver's processor time a datagram "
        "(target <= 1.5x: %s)\n",
        summaryCost, Verdict(summaryCost <= 1.5));
    return AllMet ? 0 : 1;
}
