// The UDP datagrams a captured packet holds for one port, whatever its link: Ethernet (with its
// VLAN tags), Linux cooked (v1 and v2, what a capture on every interface writes), BSD loopback
// and raw IP; IPv4 and IPv6. A packet that a sender's segmentation or a receiver's coalescing
// made of many datagrams is split into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "verdict/Source.h"

namespace vesk::cli {

// The link types a capture's packets begin with, by their numbers in the pcap formats.
enum class TLink : int {
    Null = 0,  // BSD loopback: the family in the capturing host's byte order
    Ethernet = 1,
    Raw = 101,    // raw IP, as the files write it
    RawDlt = 12,  // the same as libpcap hands it on Linux
    Loop = 108,   // BSD loopback, the family in network byte order
    LinuxSll = 113,
    IPv4 = 228,
    IPv6 = 229,
    LinuxSll2 = 276,
};
bool KnownLink(int link) noexcept;

// What became of one packet.
struct TPacketRead {
    enum class TKind {
        Datagrams,  // one or more datagrams for the port, handed on
        Other,      // no UDP datagram for the port: other traffic
        Fragment,   // a piece of a fragmented IP datagram, which is not put together again
        Broken,     // a header cut short or not what it says it is
    } Kind = TKind::Other;
    std::size_t Datagrams = 0;  // handed on
    bool Split = false;         // more than one, split by their digests
    bool Cut = false;           // the capture kept less of it than came (its snap length)
};

// Each datagram of packet (captured bytes, as many as captured) for port, handed to each with
// where it came from; a packet of many 32-byte digests one after the other is that many
// datagrams. Never reads past captured.
TPacketRead ReadPacket(int link, const std::uint8_t* packet, std::size_t captured,
                       std::size_t length, std::uint16_t port,
                       const std::function<void(const char*, std::size_t, const TSource&)>& each);

}  // namespace vesk::cli
