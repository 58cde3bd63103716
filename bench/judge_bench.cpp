// vesk judge on 10,000,000 datagrams (a list of 1,000,000 addresses gone through ten times),
// against C programs of the same work: a capture read with libpcap, and a log read a line at a
// time, each counting its digests in a hash table. The processor time (user and system) of
// each, the median over interleaved rounds, as a rate ratio: the C program's time over vesk's.
// And the live watch on loopback under one unpaced vesk load into a listener that stands in
// for the service: the share of the datagrams it kept, whose target is all of them.
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Loopback.h"
#include "Spawn.h"
#include "baselines/OpenSslDigest.h"

namespace {

constexpr long Addresses = 1000000, Datagrams = 10000000;
constexpr int Rounds = 5;
constexpr double Target = 0.8;
constexpr int Port = 44023;

// The child's processor seconds, or a negative figure when it did not end with 0.
double RunSeconds(const std::vector<std::string>& argv, const std::string& input = {}) {
    const pid_t pid = vesk::bench::Spawn(argv, input, "/dev/null");
    if (pid <= 0) return -1;
    int code = 0;
    const double seconds = vesk::bench::ProcessorSeconds(pid, &code);
    return code == 0 ? seconds : -1;
}

// The digests of the list's addresses, in its order.
std::vector<std::string> Digests() {
    vesk::bench::TOpenSslDigest md5;
    std::vector<std::string> digests(Addresses, std::string(32, ' '));
    for (long i = 0; i < Addresses; ++i) {
        const std::string address = "user" + std::to_string(i) + "@example.com";
        md5.Hex(address.data(), address.size(), digests[std::size_t(i)].data());
    }
    return digests;
}

// A capture on Ethernet of every datagram, a microsecond apart.
class TCapture : public vesk::bench::TTempFile {
public:
    explicit TCapture(const std::vector<std::string>& digests) {
        pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
        pcap_dumper_t* dumper = pcap_dump_open(dead, Path().c_str());
        unsigned char packet[14 + 20 + 8 + 32] = {};
        packet[12] = 0x08;
        unsigned char* ip = packet + 14;
        ip[0] = 0x45;
        ip[3] = 20 + 8 + 32;
        ip[8] = 64;
        ip[9] = 17;
        const unsigned char from[] = {192, 0, 2, 101, 192, 0, 2, 50};
        std::copy(from, from + 8, ip + 12);
        unsigned char* udp = ip + 20;
        udp[0] = 0x9c;
        udp[1] = 0x40;
        udp[2] = Port >> 8;
        udp[3] = Port & 0xff;
        udp[5] = 8 + 32;
        pcap_pkthdr header{};
        header.caplen = header.len = sizeof packet;
        header.ts.tv_sec = 1767607200;
        for (long i = 0; i < Datagrams; ++i) {
            std::copy_n(digests[std::size_t(i % Addresses)].data(), 32, udp + 8);
            header.ts.tv_usec = i % 1000000;
            if (header.ts.tv_usec == 0) ++header.ts.tv_sec;
            pcap_dump(reinterpret_cast<u_char*>(dumper), &header, packet);
        }
        pcap_dump_close(dumper);
        pcap_close(dead);
    }
};

// A service's log of every datagram, a line each with its time first.
class TLog : public vesk::bench::TTempFile {
public:
    explicit TLog(const std::vector<std::string>& digests) {
        std::ofstream out(Path());
        for (long i = 0; i < Datagrams; ++i) {
            char when[32];
            std::snprintf(when, sizeof when, "2026-01-05T10:%02ld:%02ld.%06ldZ", i / 60000000 % 60,
                          i / 1000000 % 60, i % 1000000);
            out << when << " read " << digests[std::size_t(i % Addresses)] << " from client\n";
        }
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of the C program's and vesk judge's processor time over interleaved rounds, as
// the C program's over vesk's; false where a run failed.
bool Ratio(const char* title, const std::vector<std::string>& c, const std::string& cInput,
           const std::vector<std::string>& vesk) {
    std::vector<double> floor, ours;
    for (int r = 0; r < Rounds; ++r) {
        floor.push_back(RunSeconds(c, cInput));
        ours.push_back(RunSeconds(vesk));
        if (floor.back() < 0 || ours.back() < 0) {
            std::printf("%-10s a run failed\n", title);
            return false;
        }
    }
    const double ratio = Median(floor) / Median(ours);
    std::printf(
        "%-10s C %.3f s   vesk judge %.3f s   %.3fx the C program's rate (target >= %.1fx: %s)\n",
        title, Median(floor), Median(ours), ratio, Target, ratio >= Target ? "met" : "NOT met");
    return ratio >= Target;
}

constexpr std::uint16_t WatchedPort = 44514;  // loopback only
constexpr long Watched = 1000000;

// The share of one unpaced vesk load's datagrams the watch kept, or below 0 where a run failed;
// extra: load's own options.
double WatchShare(const std::string& list, const std::vector<std::string>& extra) {
    const std::string vesk = vesk::bench::VeskPath(), port = std::to_string(WatchedPort);
    const vesk::bench::TTempFile ready, out;
    ::unlink(ready.Path().c_str());
    const pid_t service = vesk::bench::Spawn(
        {vesk, "listen", "--port", port, "--summary", "--timeout", "3"}, "/dev/null", "/dev/null");
    vesk::bench::WaitUntilBound(WatchedPort, service);
    const pid_t watch =
        vesk::bench::Spawn({vesk, "judge", "--watch", "lo", "--port", port, "--expect", list,
                            "--timeout", "1", "--json", "--ready", ready.Path()},
                           "/dev/null", out.Path());
    for (int i = 0; i < 1000 && ::access(ready.Path().c_str(), F_OK) != 0; ++i) ::usleep(10000);
    std::vector<std::string> load = {vesk, "load", "--port", port};
    load.insert(load.end(), extra.begin(), extra.end());
    load.push_back("-");
    const pid_t sender = vesk::bench::Spawn(load, list, "/dev/null");
    const bool sent = vesk::bench::WaitFor(sender) == 0;
    vesk::bench::WaitFor(watch);
    vesk::bench::WaitFor(service);
    std::ifstream in(out.Path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string totals = "{\"kind\":\"totals\",\"received\":";
    const auto at = text.find(totals);
    if (!sent || at == std::string::npos) return -1;
    return std::stod(text.substr(at + totals.size())) / double(Watched);
}

}  // namespace

int main() {
    const vesk::bench::TAddressList list(Addresses);
    const std::vector<std::string> digests = Digests();
    const TCapture capture(digests);
    const TLog log(digests);
    std::printf(
        "vesk judge of %ld datagrams (a list of %ld, ten times) against C programs of the "
        "same work, processor time, median of %d rounds:\n",
        Datagrams, Addresses, Rounds);
    const std::string vesk = vesk::bench::VeskPath(), sent = std::to_string(Datagrams);
    const bool captured = Ratio(
        "capture",
        {VESK_BASELINE_CAPTURE_PATH, capture.Path(), std::to_string(Port),
         std::to_string(Addresses)},
        {}, {vesk, "judge", "--expect", list.Path(), "--sent", sent, "--capture", capture.Path()});
    const bool logged =
        Ratio("log", {VESK_BASELINE_LOG_PATH, std::to_string(Addresses)}, log.Path(),
              {vesk, "judge", "--expect", list.Path(), "--sent", sent, "--log", log.Path()});
    const vesk::bench::TAddressList watchedList(Watched);
    const double kept = WatchShare(watchedList.Path(), {});
    const double keptOnePerPacket = WatchShare(watchedList.Path(), {"--no-offload"});
    std::printf(
        "watch      share kept of one unpaced vesk load of %ld on loopback: %.4f (target "
        "1.0: %s); with --no-offload, a packet a datagram: %.4f\n",
        Watched, kept, kept >= 1.0 ? "met" : "NOT met", keptOnePerPacket);
    return captured && logged && kept >= 1.0 ? 0 : 1;
}
