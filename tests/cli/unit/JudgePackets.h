// Packets built byte by byte as a capture holds them: a UDP datagram in IPv4 or IPv6, behind
// the header of each link a capture may have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "judge/Packets.h"

namespace vesk::cli::packets {

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t Port = 44023;
inline const std::string DigestA = "0cc175b9c0f1b6a831c399e269772661", DigestB(32, 'b');

// a byte at a time: GCC 12 takes a vector's insert of another at -O3 for a write out of bounds
template <class TFrom>
inline void Append(TBytes& to, const TFrom& from) {
    for (const auto c : from) to.push_back(std::uint8_t(c));
}

inline void Put16(TBytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

inline TBytes Udp(const std::string& payload, std::uint16_t to = Port, std::size_t said = 0) {
    TBytes b(8);
    Put16(b, 0, 40000);
    Put16(b, 2, to);
    Put16(b, 4, std::uint16_t(said ? said : payload.size() + 8));
    Append(b, payload);
    return b;
}

inline TBytes IPv4(const TBytes& udp, std::uint8_t protocol = 17, std::uint16_t fragment = 0) {
    TBytes b(20);
    b[0] = 0x45;
    Put16(b, 2, std::uint16_t(20 + udp.size()));
    Put16(b, 6, fragment);
    b[8] = 64;
    b[9] = protocol;
    const std::uint8_t from[] = {10, 0, 0, 7};
    for (int i = 0; i < 4; ++i) b[12 + std::size_t(i)] = from[i];
    Append(b, udp);
    return b;
}

// next: the header after the fixed one; hop: a hop-by-hop options header before UDP
inline TBytes IPv6(const TBytes& udp, bool hop = false, std::uint8_t next = 17) {
    TBytes b(40);
    b[0] = 0x60;
    Put16(b, 4, std::uint16_t(udp.size() + (hop ? 8 : 0)));
    b[6] = hop ? 0 : next;
    b[7] = 64;
    b[8] = 0xfd;
    b[23] = 1;
    if (hop) {
        TBytes options(8);
        options[0] = next;
        Append(b, options);
    }
    Append(b, udp);
    return b;
}

inline TBytes Link(TLink link, const TBytes& ip, bool six = false, std::uint8_t packetType = 0) {
    TBytes head;
    const std::uint16_t type = six ? 0x86DD : 0x0800;
    switch (link) {
        case TLink::Ethernet:
            head.assign(14, 0);
            Put16(head, 12, type);
            break;
        case TLink::LinuxSll:
            head.assign(16, 0);
            Put16(head, 0, packetType);
            Put16(head, 14, type);
            break;
        case TLink::LinuxSll2:
            head.assign(20, 0);
            Put16(head, 0, type);
            head[10] = packetType;
            break;
        case TLink::Null: head = {std::uint8_t(six ? 30 : 2), 0, 0, 0}; break;  // little-endian
        case TLink::Loop: head = {0, 0, 0, std::uint8_t(six ? 24 : 2)}; break;
        default: break;
    }
    Append(head, ip);
    return head;
}

}  // namespace vesk::cli::packets
