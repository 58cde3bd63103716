// Our socket addresses as the system's sockaddr_in and back, for whatever speaks to the system's
// sockets: the socket layers, and vesk's own listener. Include after the system's socket
// headers.
#pragma once

#include <cstring>

#include "sending/SocketAddress.h"

namespace vesk {

// The system's sockaddr_in from ours, the port in network order whatever the host's.
template <typename SockaddrIn>
SockaddrIn ToSockaddr(const TSockAddrIn& a, int family) {
    SockaddrIn sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = static_cast<decltype(sa.sin_family)>(family);
    const unsigned char port[2] = {static_cast<unsigned char>(a.Port >> 8),
                                   static_cast<unsigned char>(a.Port)};
    std::memcpy(&sa.sin_port, port, 2);
    std::memcpy(&sa.sin_addr, a.Address.data(), 4);
    return sa;
}

template <typename SockaddrIn>
TSockAddrIn FromSockaddr(const SockaddrIn& sa) {
    TSockAddrIn a;
    std::memcpy(a.Address.data(), &sa.sin_addr, 4);
    unsigned char port[2];
    std::memcpy(port, &sa.sin_port, 2);
    a.Port = static_cast<std::uint16_t>(port[0] << 8 | port[1]);
    return a;
}

}  // namespace vesk
