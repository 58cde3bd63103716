// What vesk listen takes in of 100,000 datagrams: from the fastest sender one socket makes (a
// loop of sendto on one connected socket), and from vesk send. Prints each share, and the
// system's drop count for whatever did not arrive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "Loopback.h"
#include "LoopbackAddress.h"

namespace {

constexpr int Datagrams = 100000;
constexpr std::uint16_t Port = 44511;  // loopback only

struct TTotals {
    long long Received = -1, Dropped = -1;
};

// Starts vesk listen, runs the sender, and reads the listener's totals once it has ended.
TTotals Measure(const std::function<bool()>& sender) {
    const vesk::bench::TTempFile outFile;
    const std::string& out = outFile.Path();
    const pid_t listener =
        vesk::bench::Spawn({vesk::bench::VeskPath(), "listen", "--port", std::to_string(Port),
                            "--count", std::to_string(Datagrams), "--timeout", "2", "--json"},
                           {}, out);
    // the listener says on standard error when it listens; its socket in the system's table is
    // simpler to wait for: nothing is sent until it is there
    vesk::bench::WaitUntilBound(Port, listener);
    const bool sent = sender();
    vesk::bench::WaitFor(listener);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    TTotals t;
    std::smatch m;
    // the senders here send a datagram at a time, which loopback never coalesces: a dropped
    // buffer, where the listener's socket counts buffers, is one datagram
    if (sent && std::regex_search(text, m,
                                  std::regex("\\{\"kind\":\"totals\",\"received\":([0-9]+),"
                                             "\"dropped\":(?:([0-9]+)|null,\"dropped_buffers\":"
                                             "([0-9]+)),\"unread\":[0-9]+[,}]"))) {
        t.Received = std::stoll(m[1]);
        t.Dropped = std::stoll(m[2].matched ? m[2].str() : m[3].str());
    }
    return t;
}

bool FastestSender() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = vesk::support::LoopbackAddress(Port);
    ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const char payload[] = "4fca794da0cf08804f99048d3c8b39c1";
    for (int i = 0; i < Datagrams; ++i) ::send(s, payload, 32, 0);
    ::close(s);
    return true;
}

bool VeskSend() {
    const vesk::bench::TAddressList inputFile(Datagrams);
    const std::string& input = inputFile.Path();
    const pid_t pid = vesk::bench::Spawn(
        {vesk::bench::VeskPath(), "send", "--port", std::to_string(Port), "-"}, input);
    const bool ok = pid > 0 && vesk::bench::WaitFor(pid) == 0;
    return ok;
}

// false where the listener gave no totals: a figure not measured is no figure
bool Report(const char* from, const TTotals& t) {
    if (t.Received < 0) {
        std::printf("%-26s no totals from the listener\n", from);
        return false;
    }
    std::printf(
        "%-26s received %6lld of %d (%5.1f%%), dropped by the system %lld, unaccounted %lld\n",
        from, t.Received, Datagrams, 100.0 * double(t.Received) / Datagrams, t.Dropped,
        Datagrams - t.Received - t.Dropped);
    return true;
}

}  // namespace

int main() {
    const bool fastest = Report("from the fastest sender:", Measure(FastestSender));
    const bool send = Report("from vesk send:", Measure(VeskSend));
    return fastest && send ? 0 : 1;
}
