#include <pcap/pcap.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "judge/Capture.h"
#include "judge/Packets.h"

namespace vesk::cli {
namespace {

struct TClose {
    void operator()(pcap_t* p) const noexcept { pcap_close(p); }
};

}  // namespace

bool CapturesRead() noexcept { return true; }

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
    double seconds = 0;
    const auto handOn = [&](const char* data, std::size_t length, const TSource& from) {
        each(TArrival{data, length, seconds, from});
    };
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
        ++facts.Packets;
        seconds = double(header->ts.tv_sec) + double(header->ts.tv_usec) / 1e9;
        const TPacketRead read =
            ReadPacket(facts.Link, packet, header->caplen, header->len, port, handOn);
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
    return true;
}

}  // namespace vesk::cli
