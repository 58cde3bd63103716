// The peak memory of vesk digest, send and load given one 200 MB line on standard input,
// against the same command given one ordinary address (what the program costs anyway) and
// against md5sum of the same file (a tool that streams by design). Prints each peak and ratio.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "Spawn.h"

namespace {

constexpr std::size_t LineBytes = 200u << 20;

// The child's peak resident memory in KiB (its VmHWM, read every millisecond while it runs:
// the rusage of a spawned child also counts the spawner's memory before the exec), or -1 when
// it did not end with 0.
// anonymous: the peak of its own memory alone (RssAnon, sampled), without a mapped file's pages.
long PeakKiB(const std::vector<std::string>& argv, const std::string& input,
             long* anonymous = nullptr) {
    const pid_t pid = vesk::bench::Spawn(argv, input, "/dev/null");
    if (pid <= 0) return -1;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    long peak = -1;
    if (anonymous) *anonymous = -1;
    for (;;) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stol(line.substr(6)));
            if (anonymous && line.rfind("RssAnon:", 0) == 0)
                *anonymous = std::max(*anonymous, std::stol(line.substr(8)));
        }
        int code = 0;
        const pid_t ended = ::waitpid(pid, &code, WNOHANG);
        // an end of its own; a verdict's 1 too where anonymous is asked for (vesk listen --expect)
        if (ended == pid)
            return WIFEXITED(code) &&
                           (WEXITSTATUS(code) == 0 || (anonymous && WEXITSTATUS(code) == 1))
                       ? peak
                       : -1;
        if (ended < 0) return -1;
        ::usleep(1000);
    }
}

}  // namespace

int main() {
    // a port of the benchmark's own that takes every datagram and reads none
    const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = vesk::support::LoopbackAddress(0);
    socklen_t length = sizeof at;
    if (sink < 0 || ::bind(sink, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(sink, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        std::perror("vesk_memory_bench: socket");
        return 1;
    }
    const std::string port = std::to_string(ntohs(at.sin_port));
    const vesk::bench::TTempFile longFile, shortFile;
    {
        std::ofstream out(longFile.Path(), std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (std::size_t i = 0; i < LineBytes / block.size(); ++i) out << block;
        out << "@example.com\n";
        std::ofstream(shortFile.Path()) << "you@example.com\n";
    }
    const std::string vesk = vesk::bench::VeskPath();
    const long md5sum = PeakKiB({"/usr/bin/md5sum"}, longFile.Path());
    std::printf("vesk with one 200 MB line on standard input: peak resident memory\n");
    std::printf("%-8s %12s %14s %9s %10s\n", "command", "200 MB line", "one address", "ratio",
                "/ md5sum");
    bool ok = md5sum > 0;
    for (const std::vector<std::string>& command : {std::vector<std::string>{vesk, "digest", "-"},
                                                    {vesk, "send", "--port", port, "-"},
                                                    {vesk, "load", "--port", port, "-"}}) {
        const long big = PeakKiB(command, longFile.Path());
        const long small = PeakKiB(command, shortFile.Path());
        ok = ok && big > 0 && small > 0;
        if (big <= 0 || small <= 0) {
            std::printf("%-8s did not end with 0\n", command[1].c_str());
            continue;
        }
        std::printf("%-8s %9ld KiB %10ld KiB %8.2fx %9.2fx%s\n", command[1].c_str(), big, small,
                    double(big) / double(small), double(big) / double(md5sum),
                    big < 16 * 1024 ? "" : "  (over 16 MiB)");
    }
    std::printf("md5sum   %9ld KiB\n", md5sum);
    ::close(sink);

    // vesk listen --expect with a list of a million addresses, against a list of one
    constexpr long Addresses = 1000000;
    const vesk::bench::TAddressList million(Addresses);
    long bigAnon = 0, smallAnon = 0;
    const auto listen = [&](const std::string& list, long* anonymous) {
        return PeakKiB({vesk, "listen", "--port", "0", "--timeout", "0.1", "--expect", list},
                       "/dev/null", anonymous);
    };
    // the quiet time ends it with a verdict of all missing: exit 1 is its ordinary end here
    const long big = listen(million.Path(), &bigAnon), small = listen(shortFile.Path(), &smallAnon);
    std::printf("\nvesk listen --expect, a list of a million addresses against one: peak\n");
    std::printf(
        "  resident %ld KiB against %ld KiB; its own memory %ld KiB against %ld KiB: "
        "%.1f bytes an address (target 90: an entry of 56 bytes, its name, and 4 for the "
        "verdict's order)\n",
        big, small, bigAnon, smallAnon, double(bigAnon - smallAnon) * 1024 / double(Addresses));
    return ok ? 0 : 1;
}
