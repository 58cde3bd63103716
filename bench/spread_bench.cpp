// Many senders into one vesk listen: what it takes in with --sockets 1 (the baseline, in the
// same run) and with more sockets, writing a line a datagram to /dev/null and writing only its
// summary. The senders are six vesk load, each paced at 2 million a second (12 million in all,
// so that they leave the listener cores of its own); the share received is the figure, and its
// ratio to one socket's.
#include <fcntl.h>
#include <netinet/in.h>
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
constexpr const char* EachRate = "2000000";

// A sender: vesk load of the list, on a socket of its own, so the system may put it on a socket
// of the listener's own; whether it sent all.
bool Send(const std::string& list) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, list.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid =
        vesk::support::SpawnProgram({vesk::bench::VeskPath(), "load", "--summary", "--rate",
                                     EachRate, "--port", std::to_string(Port), "-"},
                                    &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid > 0 && vesk::bench::WaitFor(pid) == 0;
}

struct TRun {
    long long Sent = 0, Received = -1;
};

TRun Measure(int sockets, bool summary, const std::string& list) {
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
    vesk::bench::WaitUntilBound(Port, listener);
    TRun run;
    std::vector<std::thread> threads;
    std::vector<char> ok(Senders);
    for (int i = 0; i < Senders; ++i)
        threads.emplace_back([&ok, &list, i] { ok[std::size_t(i)] = Send(list); });
    for (std::thread& t : threads) t.join();
    for (const char sent : ok) run.Sent += sent ? EachSends : 0;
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
    // the senders take some of the cores: the listener is given up to half of them
    const int most = int(std::min(4u, std::max(2u, std::thread::hardware_concurrency() / 2)));
    const vesk::bench::TAddressList list(EachSends);
    std::printf("%d vesk load of %lld addresses each at %s a second\n", Senders, EachSends,
                EachRate);
    for (const bool summary : {false, true}) {
        double baseline = 0;
        for (int sockets = 1; sockets <= most; sockets *= 2) {
            const TRun r = Measure(sockets, summary, list.Path());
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
