#include <pcap/pcap.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "judge/Capture.h"
#include "judge/Packets.h"

namespace vesk::cli {
namespace {

struct TClose {
    void operator()(pcap_t* p) const noexcept { pcap_close(p); }
};

// One packet read into facts, its datagrams handed to each; scale: the parts of a second its
// time's fraction counts.
void OnePacket(const pcap_pkthdr& header, const u_char* packet, double scale, std::uint16_t port,
               const std::function<void(const TArrival&)>& each, TCaptureFacts& facts) {
    ++facts.Packets;
    const double seconds = double(header.ts.tv_sec) + double(header.ts.tv_usec) / scale;
    const TPacketRead read =
        ReadPacket(facts.Link, packet, header.caplen, header.len, port,
                   [&](const char* data, std::size_t length, const TSource& from) {
                       each(TArrival{data, length, seconds, from});
                   });
    switch (read.Kind) {
        case TPacketRead::TKind::Datagrams:
            facts.Datagrams += static_cast<long long>(read.Datagrams);
            facts.SplitPackets += read.Split ? 1 : 0;
            facts.Cut += read.Cut ? 1 : 0;
            break;
        case TPacketRead::TKind::Other: ++facts.Other; break;
        case TPacketRead::TKind::Fragment: ++facts.Fragments; break;
        case TPacketRead::TKind::Broken: ++facts.Broken; break;
    }
}

std::string LinkRefused(int link) {
    const char* name = pcap_datalink_val_to_name(link);
    return "link type " + std::to_string(link) + (name ? std::string(" (") + name + ")" : "") +
           " is none that is read: Ethernet, Linux cooked v1 or v2, loopback or raw IP";
}

// The watch's packet socket: as much room as a burst of an unpaced sender needs, packets
// handed over in blocks (a timeout, not each alone), the filter on the port in the kernel.
std::unique_ptr<pcap_t, TClose> OpenWatch(const std::string& interface, std::uint16_t port,
                                          std::string& why) {
    constexpr int Room = 256 << 20, Snap = 65535, BlockMs = 50;
    char error[PCAP_ERRBUF_SIZE] = "";
    std::unique_ptr<pcap_t, TClose> watch(pcap_create(interface.c_str(), error));
    if (!watch) {
        why = error;
        return nullptr;
    }
    pcap_set_snaplen(watch.get(), Snap);
    pcap_set_buffer_size(watch.get(), Room);
    pcap_set_timeout(watch.get(), BlockMs);
    pcap_set_tstamp_precision(watch.get(), PCAP_TSTAMP_PRECISION_NANO);
    if (const int status = pcap_activate(watch.get()); status < 0) {
        why = pcap_geterr(watch.get());
        if (why.empty()) why = pcap_statustostr(status);
        return nullptr;
    }
    const std::string filter = "udp dst port " + std::to_string(port);
    bpf_program program{};
    if (pcap_compile(watch.get(), &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0 ||
        pcap_setfilter(watch.get(), &program) != 0) {
        why = pcap_geterr(watch.get());
        pcap_freecode(&program);
        return nullptr;
    }
    pcap_freecode(&program);
    // a read that waits for packets may wait for ever where none come: the watch waits on the
    // socket itself, for as long as it chooses, and reads only what is there
    if (pcap_setnonblock(watch.get(), 1, error) != 0 || pcap_get_selectable_fd(watch.get()) < 0) {
        why = error[0] ? error : "the watch's socket cannot be waited on";
        return nullptr;
    }
    return watch;
}

struct TWatching {
    std::uint16_t Port;
    const std::function<void(const TArrival&)>& Each;
    TCaptureFacts& Facts;
    double Scale;
};

void OnWatched(u_char* user, const pcap_pkthdr* header, const u_char* packet) {
    TWatching& w = *reinterpret_cast<TWatching*>(user);
    OnePacket(*header, packet, w.Scale, w.Port, w.Each, w.Facts);
}

}  // namespace

bool CapturesRead() noexcept { return true; }

bool WatchCaptures(const std::string& interface, std::uint16_t port, const TWatchEnd& end,
                   const std::function<void()>& ready,
                   const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                   long long& dropped, std::string& why) {
    const std::unique_ptr<pcap_t, TClose> watch = OpenWatch(interface, port, why);
    if (!watch) return false;
    facts.Link = pcap_datalink(watch.get());
    if (!KnownLink(facts.Link)) {
        why = LinkRefused(facts.Link);
        return false;
    }
    const double scale =
        pcap_get_tstamp_precision(watch.get()) == PCAP_TSTAMP_PRECISION_NANO ? 1e9 : 1e6;
    TWatching watching{port, each, facts, scale};
    ready();
    using TClock = std::chrono::steady_clock;
    auto last = TClock::now();
    pollfd socket{pcap_get_selectable_fd(watch.get()), POLLIN, 0};
    constexpr int WaitMs = 50;
    for (;;) {
        const long long before = facts.Packets;
        if (::poll(&socket, 1, WaitMs) < 0 && errno != EINTR) {
            why = std::strerror(errno);
            return false;
        }
        if (pcap_dispatch(watch.get(), -1, OnWatched, reinterpret_cast<u_char*>(&watching)) < 0) {
            why = pcap_geterr(watch.get());
            return false;
        }
        const auto now = TClock::now();
        if (facts.Packets != before) last = now;
        if ((end.Stop && *end.Stop) || (end.Done && end.Done())) break;
        if (facts.Packets > 0 && std::chrono::duration<double>(now - last).count() >= end.Quiet)
            break;
    }
    pcap_stat stats{};
    dropped = pcap_stats(watch.get(), &stats) == 0 ? static_cast<long long>(stats.ps_drop) : -1;
    return true;
}

bool ReadCapture(const std::string& path, std::uint16_t port,
                 const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                 std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    return ReadCapture(file, port, each, facts, why);
}

bool ReadCapture(std::FILE* file, std::uint16_t port,
                 const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                 std::string& why) {
    char error[PCAP_ERRBUF_SIZE] = "";
    // nanoseconds where the file has them; microseconds are read as they are
    const std::unique_ptr<pcap_t, TClose> capture(
        pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error));
    if (!capture) {
        std::fclose(file);  // libpcap closes it only once it has taken it
        why = error;
        return false;
    }
    facts.Link = pcap_datalink(capture.get());
    if (!KnownLink(facts.Link)) {
        const char* name = pcap_datalink_val_to_name(facts.Link);
        why = "link type " + std::to_string(facts.Link) +
              (name ? std::string(" (") + name + ")" : "") +
              " is none that is read: Ethernet, Linux cooked v1 or v2, loopback or raw IP";
        return false;
    }
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* packet = nullptr;
        const int got = pcap_next_ex(capture.get(), &header, &packet);
        if (got == PCAP_ERROR_BREAK) break;  // the file's end
        if (got != 1) {
            // a capture stopped by a signal ends inside its last packet
            facts.CutShort = true;
            facts.CutWhy = pcap_geterr(capture.get());
            break;
        }
        OnePacket(*header, packet, 1e9, port, each, facts);
    }
    return true;
}

}  // namespace vesk::cli
