#include "judge/Packets.h"

#include <array>

namespace vesk::cli {
namespace {

constexpr std::size_t DigestBytes = 32;
constexpr std::uint16_t EtherIPv4 = 0x0800, EtherIPv6 = 0x86DD, EtherVlan = 0x8100,
                        EtherQinQ = 0x88A8;
constexpr std::uint8_t Udp = 17;
constexpr std::uint8_t PacketOutgoing = 4;  // a Linux cooked header's packet type

std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The bytes of a packet from a place on: as many as were captured, and as many as came.
struct TBytes {
    const std::uint8_t* Data;
    std::size_t Captured, Length;
    TBytes From(std::size_t at) const {
        return {Data + at, Captured - at, Length > at ? Length - at : 0};
    }
};

bool HexDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A payload of several digests one after the other, as segmentation or coalescing made it.
bool ManyDigests(const std::uint8_t* payload, std::size_t length) {
    if (length <= DigestBytes || length % DigestBytes != 0) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!HexDigit(payload[i])) return false;
    return true;
}

using TEach = std::function<void(const char*, std::size_t, const TSource&)>;

// The UDP header and what follows it, the IP datagram's payload being ipPayload bytes long.
TPacketRead ReadUdp(TBytes udp, std::size_t ipPayload, TSource source, std::uint16_t port,
                    const TEach& each) {
    TPacketRead read;
    if (udp.Captured < 8) return {TPacketRead::TKind::Broken};
    if (Be16(udp.Data + 2) != port) return read;
    const std::size_t said = Be16(udp.Data + 4);
    // 0 where a payload past 64 KiB left the field no room (a coalesced or jumbo datagram)
    std::size_t length = said == 0 ? ipPayload : said;
    if (length < 8 || length > ipPayload) return {TPacketRead::TKind::Broken};
    length -= 8;
    const std::size_t captured = std::min(length, udp.Captured - 8);
    read.Cut = captured < length;
    source.Port = Be16(udp.Data);
    const std::uint8_t* payload = udp.Data + 8;
    read.Kind = TPacketRead::TKind::Datagrams;
    if (!read.Cut && ManyDigests(payload, length)) {
        read.Split = true;
        for (std::size_t at = 0; at < length; at += DigestBytes)
            each(reinterpret_cast<const char*>(payload + at), DigestBytes, source);
        read.Datagrams = length / DigestBytes;
        return read;
    }
    each(reinterpret_cast<const char*>(payload), captured, source);
    read.Datagrams = 1;
    return read;
}

TPacketRead ReadIPv4(TBytes ip, std::uint16_t port, const TEach& each) {
    if (ip.Captured < 20 || ip.Data[0] >> 4 != 4) return {TPacketRead::TKind::Broken};
    const std::size_t header = std::size_t(ip.Data[0] & 0x0f) * 4;
    std::size_t total = Be16(ip.Data + 2);
    // 0 where the system hands a segmentation's whole before it is cut: as much as came
    if (total == 0) total = ip.Length;
    if (header < 20 || header > ip.Captured || total < header) return {TPacketRead::TKind::Broken};
    if (ip.Data[9] != Udp) return {};
    // more fragments, or an offset: a piece, which is not put together again
    if ((Be16(ip.Data + 6) & 0x3fff) != 0) return {TPacketRead::TKind::Fragment};
    std::array<std::uint8_t, 4> address{ip.Data[12], ip.Data[13], ip.Data[14], ip.Data[15]};
    return ReadUdp(ip.From(header), total - header, TSource::IPv4(address, 0), port, each);
}

TPacketRead ReadIPv6(TBytes ip, std::uint16_t port, const TEach& each) {
    if (ip.Captured < 40 || ip.Data[0] >> 4 != 6) return {TPacketRead::TKind::Broken};
    std::size_t payload = Be16(ip.Data + 4);
    if (payload == 0) payload = ip.Length > 40 ? ip.Length - 40 : 0;  // a jumbogram
    std::array<std::uint8_t, 16> address{};
    for (std::size_t i = 0; i < 16; ++i) address[i] = ip.Data[8 + i];
    std::uint8_t next = ip.Data[6];
    std::size_t at = 40;
    // the extension headers before UDP: hop-by-hop, routing and destination options
    while (next == 0 || next == 43 || next == 60) {
        if (at + 8 > ip.Captured) return {TPacketRead::TKind::Broken};
        const std::size_t size = (std::size_t(ip.Data[at + 1]) + 1) * 8;
        next = ip.Data[at];
        at += size;
        if (at - 40 > payload) return {TPacketRead::TKind::Broken};
    }
    if (next == 44) return {TPacketRead::TKind::Fragment};
    if (next != Udp) return {};
    if (at > ip.Captured) return {TPacketRead::TKind::Broken};
    return ReadUdp(ip.From(at), payload - (at - 40), TSource::IPv6(address, 0), port, each);
}

TPacketRead ReadIP(TBytes ip, std::uint16_t port, const TEach& each) {
    if (ip.Captured < 1) return {TPacketRead::TKind::Broken};
    switch (ip.Data[0] >> 4) {
        case 4: return ReadIPv4(ip, port, each);
        case 6: return ReadIPv6(ip, port, each);
        default: return {};
    }
}

TPacketRead ReadEthertype(std::uint16_t type, TBytes ip, std::uint16_t port, const TEach& each) {
    switch (type) {
        case EtherIPv4: return ReadIPv4(ip, port, each);
        case EtherIPv6: return ReadIPv6(ip, port, each);
        default: return {};
    }
}

TPacketRead ReadEthernet(TBytes frame, std::uint16_t port, const TEach& each) {
    if (frame.Captured < 14) return {TPacketRead::TKind::Broken};
    std::size_t at = 12;
    std::uint16_t type = Be16(frame.Data + at);
    // VLAN tags, one or two
    while (type == EtherVlan || type == EtherQinQ) {
        at += 4;
        if (at + 2 > frame.Captured) return {TPacketRead::TKind::Broken};
        type = Be16(frame.Data + at);
    }
    return ReadEthertype(type, frame.From(at + 2), port, each);
}

// BSD loopback's family: AF_INET is 2 everywhere, AF_INET6 24, 28 or 30 by the system, and 10
// on Linux; in the capturing host's byte order, which may be either.
TPacketRead ReadLoopback(TBytes frame, bool network, std::uint16_t port, const TEach& each) {
    if (frame.Captured < 4) return {TPacketRead::TKind::Broken};
    const std::uint32_t big = Be32(frame.Data);
    const std::uint32_t little = std::uint32_t(frame.Data[0]) | std::uint32_t(frame.Data[1]) << 8 |
                                 std::uint32_t(frame.Data[2]) << 16 |
                                 std::uint32_t(frame.Data[3]) << 24;
    const std::uint32_t family = network ? big : (big < 256 ? big : little);
    switch (family) {
        case 2: return ReadIPv4(frame.From(4), port, each);
        case 10:
        case 24:
        case 28:
        case 30: return ReadIPv6(frame.From(4), port, each);
        default: return {};
    }
}

}  // namespace

bool KnownLink(int link) noexcept {
    switch (TLink(link)) {
        case TLink::Null:
        case TLink::Ethernet:
        case TLink::Raw:
        case TLink::RawDlt:
        case TLink::Loop:
        case TLink::LinuxSll:
        case TLink::IPv4:
        case TLink::IPv6:
        case TLink::LinuxSll2: return true;
    }
    return false;
}

TPacketRead ReadPacket(int link, const std::uint8_t* packet, std::size_t captured,
                       std::size_t length, std::uint16_t port, const TEach& each) {
    const TBytes bytes{packet, captured, std::max(length, captured)};
    switch (TLink(link)) {
        case TLink::Ethernet: return ReadEthernet(bytes, port, each);
        // a cooked capture's packet going out is seen again coming in, where it came to this host
        case TLink::LinuxSll:
            if (captured < 16) return {TPacketRead::TKind::Broken};
            if (Be16(packet) == PacketOutgoing) return {};
            return ReadEthertype(Be16(packet + 14), bytes.From(16), port, each);
        case TLink::LinuxSll2:
            if (captured < 20) return {TPacketRead::TKind::Broken};
            if (packet[10] == PacketOutgoing) return {};
            return ReadEthertype(Be16(packet), bytes.From(20), port, each);
        case TLink::Null: return ReadLoopback(bytes, false, port, each);
        case TLink::Loop: return ReadLoopback(bytes, true, port, each);
        case TLink::Raw:
        case TLink::RawDlt: return ReadIP(bytes, port, each);
        case TLink::IPv4: return ReadIPv4(bytes, port, each);
        case TLink::IPv6: return ReadIPv6(bytes, port, each);
    }
    return {};
}

}  // namespace vesk::cli
