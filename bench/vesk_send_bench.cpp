// vesk send - with 10,000 addresses against the floor of its own system calls: a bare program
// making the same nine calls with a fresh socket per datagram. Both send to a loopback
// receiver that reads every datagram, and each run ends when all have arrived.
#include <arpa/inet.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "NineCalls.h"
#include "Ratios.h"
#include "Spawn.h"

namespace {

constexpr int Addresses = 10000;

// With two processors or more, the receiver keeps the first and the senders the second, so that
// where the scheduler happens to put them does not move one sender's figures and not the other's.
using vesk::bench::Pin;
int ReceiverCpu() { return vesk::bench::TwoProcessors().first; }
int SendersCpu() { return vesk::bench::TwoProcessors().second; }

// Reads every datagram that reaches its port and counts them.
class TReceiver {
public:
    TReceiver() {
        fd = vesk::bench::LoopbackSocket(port);
        const int room = 8 << 20;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        reader = std::thread([this] {
            Pin(ReceiverCpu());
            char buffer[2048];
            while (::recv(fd, buffer, sizeof buffer, 0) >= 0 && !stopping) ++count;
        });
    }
    ~TReceiver() {
        stopping = true;
        ::shutdown(fd, SHUT_RDWR);
        reader.join();
        ::close(fd);
    }
    // Waits until this many more than before have come.
    void Await(long long more, long long before) {
        while (count.load() < before + more) std::this_thread::yield();
    }
    int fd;
    std::uint16_t port;
    std::atomic<long long> count{0};
    std::atomic<bool> stopping{false};
    std::thread reader;
};

TReceiver& Receiver() {
    static TReceiver receiver;
    return receiver;
}

// The floor runs as a process of its own, as vesk does, so that both pay the same for starting
// and for waking the receiver from another process.
void Floor(benchmark::State& state) {
    TReceiver& r = Receiver();
    for (auto _ : state) {
        const long long before = r.count;
        const pid_t pid = vesk::bench::Spawn(
            {VESK_BASELINE_NINE_CALLS_PATH, std::to_string(r.port), std::to_string(Addresses)});
        if (pid < 0 || vesk::bench::WaitFor(pid) != 0) {
            state.SkipWithError("the floor's sender failed");
            break;
        }
        r.Await(Addresses, before);
    }
    state.SetItemsProcessed(state.iterations() * Addresses);
}

void VeskSend(benchmark::State& state) {
    TReceiver& r = Receiver();
    const vesk::bench::TAddressList inputFile(Addresses);
    const std::string& input = inputFile.Path();
    for (auto _ : state) {
        const long long before = r.count;
        const pid_t pid = vesk::bench::Spawn(
            {vesk::bench::VeskPath(), "send", "--port", std::to_string(r.port), "-"}, input);
        if (pid < 0 || vesk::bench::WaitFor(pid) != 0) {
            state.SkipWithError("vesk send failed");
            break;
        }
        r.Await(Addresses, before);
    }
    state.SetItemsProcessed(state.iterations() * Addresses);
}

BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15);
BENCHMARK(VeskSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    Pin(SendersCpu());  // before the receiver starts, which takes its own
    // the two take turns, so that a machine that speeds up or slows down during the run moves
    // both alike; an option given on the command line still has the last word
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    return vesk::bench::RunWithRatios(
        count, args.data(),
        {{"datagrams a second, vesk send - / the bare nine calls", "VeskSend/repeats:15/real_time",
          "Floor/repeats:15/real_time", true, 0.95}});
}
