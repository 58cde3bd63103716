// Many senders into one vesk listen: what it takes in with --sockets 1 (the baseline, in the
// same run) and with more sockets, writing a line a datagram to /dev/null and writing only its
// summary. Each sender is a thread of its own socket sending segmented batches unpaced, as
// vesk load does; the share received is the figure, and its ratio to one socket's.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "LoopbackAddress.h"

namespace {

constexpr std::uint16_t Port = 44517;  // loopback only
constexpr int Senders = 6;
constexpr long long EachSends = 2000000;
constexpr int Segments = 64;

// A sender: its own socket, so the system may put it on a socket of the listener's own.
long long Send() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = vesk::support::LoopbackAddress(Port);
    const int size = 32;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::setsockopt(s, SOL_UDP, UDP_SEGMENT, &size, sizeof size) != 0) {
        ::close(s);
        return 0;
    }
    std::string batch;
    for (int i = 0; i < Segments; ++i) batch += "4fca794da0cf08804f99048d3c8b39c1";
    long long sent = 0;
    for (long long left = EachSends; left > 0; left -= Segments) {
        const auto n = std::min<long long>(left, Segments);
        if (::send(s, batch.data(), std::size_t(n * size), 0) > 0) sent += n;
    }
    ::close(s);
    return sent;
}

struct TRun {
    long long Sent = 0, Received = -1;
};

TRun Measure(int sockets, bool summary) {
    const vesk::bench::TTempFile err;
    std::vector<std::string> argv{
        vesk::bench::VeskPath(), "listen",    "--port", std::to_string(Port), "--sockets",
        std::to_string(sockets), "--timeout", "1"};
    if (summary) argv.push_back("--summary");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.Path().c_str(), O_WRONLY | O_TRUNC, 0);
    const pid_t listener = vesk::support::SpawnProgram(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    vesk::bench::WaitUntilBound(Port);
    TRun run;
    std::vector<long long> sent(Senders);
    std::vector<std::thread> threads;
    for (int i = 0; i < Senders; ++i)
        threads.emplace_back([&sent, i] { sent[std::size_t(i)] = Send(); });
    for (std::thread& t : threads) t.join();
    for (const long long n : sent) run.Sent += n;
    vesk::bench::WaitFor(listener);
    std::ifstream in(err.Path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    if (std::regex_search(text, m, std::regex("vesk listen: ([0-9]+) received, ")))
        run.Received = std::stoll(m[1]);
    return run;
}

}  // namespace

int main() {
    const int most = int(std::min(8u, std::max(2u, std::thread::hardware_concurrency())));
    std::printf("%d senders of %lld datagrams each, segmented by %d, unpaced\n", Senders, EachSends,
                Segments);
    for (const bool summary : {false, true}) {
        double baseline = 0;
        for (int sockets = 1; sockets <= most; sockets *= 2) {
            const TRun r = Measure(sockets, summary);
            if (r.Received < 0 || r.Sent == 0) {
                std::printf("--sockets %d: no totals from the listener\n", sockets);
                continue;
            }
            const double share = double(r.Received) / double(r.Sent);
            if (sockets == 1) baseline = share;
            std::printf("%-10s --sockets %d: received %5.1f%% of %lld, %.2f times one socket's\n",
                        summary ? "summary" : "lines", sockets, 100 * share, r.Sent,
                        baseline > 0 ? share / baseline : 0);
        }
    }
    return 0;
}
