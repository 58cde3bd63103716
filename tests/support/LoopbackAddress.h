// The loopback address with a port, as the socket calls take it: what the tests' and the
// benchmarks' own senders and receivers bind to and send to.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace vesk::support {

inline sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

}  // namespace vesk::support
