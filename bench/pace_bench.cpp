// Whether --rate keeps its word: vesk send at 1,000, 10,000 and 20,000 a second and vesk load
// at 20,000, 100,000 and 1,000,000 (or the unpaced rate measured here, whichever is lower),
// each to a receiver of the benchmark's own that stamps every arrival. Prints the rate achieved
// over the rate asked (target 0.99 to 1.01) and the 50th and 99th percentile of the gaps
// between arrivals, over the interval the rate asks for.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackAddress.h"
#include "Spawn.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TRun {
    long long Received = 0;
    double Seconds = 0;        // from the first arrival to the last
    std::vector<double> Gaps;  // between arrivals, in seconds
};

// Runs vesk with its arguments and the receiver's port, and reads the kernel's time stamp of
// every arrival until vesk has ended and the socket has gone quiet.
TRun Receive(const std::vector<std::string>& vesk) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int big = 64 << 20, on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    ::setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in at = vesk::support::LoopbackAddress(0);
    socklen_t length = sizeof at;
    ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    timeval quiet{0, 300000};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    std::vector<std::string> argv = vesk;
    argv.insert(argv.begin() + 2, {"--port", std::to_string(ntohs(at.sin_port))});
    const pid_t pid = vesk::bench::Spawn(argv, "/dev/null", "/dev/null");
    constexpr int Batch = 256;
    static char payloads[Batch][64];
    static char controls[Batch][CMSG_SPACE(sizeof(timespec))];
    iovec iov[Batch];
    mmsghdr messages[Batch];
    std::vector<double> stamps;
    stamps.reserve(1 << 21);
    for (bool ended = false;;) {
        for (int i = 0; i < Batch; ++i) {
            iov[i] = {payloads[i], sizeof payloads[i]};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &iov[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int n = ::recvmmsg(s, messages, Batch, MSG_WAITFORONE, nullptr);
        if (n <= 0) {
            if (ended) break;  // quiet after the sender has gone: the end
            int status = 0;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            continue;
        }
        for (int i = 0; i < n; ++i)
            for (cmsghdr* c = CMSG_FIRSTHDR(&messages[i].msg_hdr); c;
                 c = CMSG_NXTHDR(&messages[i].msg_hdr, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t;
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    stamps.push_back(double(t.tv_sec) + double(t.tv_nsec) * 1e-9);
                }
    }
    ::close(s);
    TRun run;
    run.Received = static_cast<long long>(stamps.size());
    if (stamps.size() < 2) return run;
    run.Seconds = stamps.back() - stamps.front();
    for (std::size_t i = 1; i < stamps.size(); ++i) run.Gaps.push_back(stamps[i] - stamps[i - 1]);
    return run;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main() {
    const std::string vesk = vesk::bench::VeskPath();
    // what load does unpaced here into the same receiver, which caps the rates it is asked
    // for: few enough that the receiver's buffer holds them all
    const TRun unpaced = Receive({vesk, "load", "--repeat", "50000", "a"});
    const double most = unpaced.Seconds > 0 ? double(unpaced.Received - 1) / unpaced.Seconds : 1e6;
    std::printf("vesk load unpaced here: %.0f a second\n", most);
    std::printf("%-5s %10s %12s %9s %14s %14s\n", "", "asked", "achieved", "ratio",
                "gap p50/interval", "p99/interval");
    bool ok = true;
    const std::pair<const char*, double> runs[] = {{"send", 1000},   {"send", 10000},
                                                   {"send", 20000},  {"load", 20000},
                                                   {"load", 100000}, {"load", 1000000}};
    for (const auto& [command, wanted] : runs) {
        const double rate = std::string(command) == "load" ? std::min(wanted, most) : wanted;
        // a second of turns, and at least 200
        const long long count = std::max(200LL, static_cast<long long>(rate));
        const TRun r = Receive({vesk, command, "--rate", std::to_string(rate), "--repeat",
                                std::to_string(count), "a"});
        if (r.Received != count || r.Seconds <= 0) {
            std::printf("%-5s %10.0f: %lld of %lld arrived\n", command, rate, r.Received, count);
            ok = false;
            continue;
        }
        // the first arrival starts the clock: count - 1 intervals lie between first and last
        const double achieved = double(count - 1) / r.Seconds;
        const double interval = 1 / rate;
        std::printf("%-5s %10.0f %12.0f %9.4f %14.2f %14.2f\n", command, rate, achieved,
                    achieved / rate, Percentile(r.Gaps, 0.5) / interval,
                    Percentile(r.Gaps, 0.99) / interval);
    }
    return ok ? 0 : 1;
}
