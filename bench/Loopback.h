// What the load benchmarks share: processors kept apart, a receiver's port waited for, a
// child's processor time, and a steady stream of datagrams.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "Spawn.h"

namespace vesk::bench {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The first two processors this process may use (-1 where there is only one).
inline std::pair<int, int> TwoProcessors() {
    cpu_set_t allowed;
    std::pair<int, int> two{-1, -1};
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return two;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        (two.first < 0 ? two.first : two.second) = static_cast<int>(cpu);
        if (two.second >= 0) break;
    }
    return two;
}

// This thread, and what it starts from now on, on one processor.
inline void Pin(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(cpu), &one);
    ::sched_setaffinity(0, sizeof one, &one);
}

// A child on a processor of its own; this thread stays where it was asked to be.
inline pid_t SpawnOn(int cpu, const std::vector<std::string>& argv, const std::string& in = {},
                     const std::string& out = {}) {
    cpu_set_t before;
    ::sched_getaffinity(0, sizeof before, &before);
    Pin(cpu);
    const pid_t pid = Spawn(argv, in, out);
    ::sched_setaffinity(0, sizeof before, &before);
    return pid;
}

// Until something is bound to the loopback port, as the system's table of UDP sockets shows it
// (a bind of our own to find out would hold the port for a moment, and a receiver binding then
// would fail); false at once when the receiver has ended, which is then still there to wait for.
inline bool WaitUntilBound(std::uint16_t port, pid_t receiver = 0) {
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    for (;;) {
        if (std::FILE* table = std::fopen("/proc/net/udp", "r")) {
            char line[512];
            bool bound = false;
            while (!bound && std::fgets(line, sizeof line, table)) bound = std::strstr(line, local);
            std::fclose(table);
            if (bound) return true;
        }
        siginfo_t info{};
        if (receiver > 0 &&
            ::waitid(P_PID, id_t(receiver), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == receiver)
            return false;
        ::usleep(500);
    }
}

// The processor time (user and system) a child used to its end, in seconds.
inline double ProcessorSeconds(pid_t pid, int* exitCode = nullptr) {
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// count datagrams of a digest's 32 bytes to a loopback port, burst bursts evenly spaced so
// that perSecond go out a second; gives how many the kernel took.
inline int PacedStream(std::uint16_t port, int count, int perSecond, int burst) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = vesk::support::LoopbackAddress(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    using TClock = std::chrono::steady_clock;
    const auto gap = std::chrono::nanoseconds(1'000'000'000LL * burst / perSecond);
    auto next = TClock::now();
    int taken = 0;
    for (int sent = 0; sent < count;) {
        while (TClock::now() < next) {}
        next += gap;
        for (int i = 0; i < burst && sent < count; ++i, ++sent)
            taken += ::send(s, "4fca794da0cf08804f99048d3c8b39c1", 32, 0) == 32;
    }
    ::close(s);
    return taken;
}

}  // namespace vesk::bench
