// The floor of one send: the nine system calls the window makes for a datagram, with a fresh
// socket each time, made directly.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "LoopbackAddress.h"

namespace vesk::bench {

// A datagram socket on a loopback port of the system's choosing, which it gives.
inline int LoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = vesk::support::LoopbackAddress(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    port = ntohs(sa.sin_port);
    return fd;
}

class TNineCalls {
public:
    explicit TNineCalls(std::uint16_t port) : fTo(vesk::support::LoopbackAddress(port)) {
        fAny.sin_family = AF_INET;
    }
    void Send() {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::bind(s, reinterpret_cast<const sockaddr*>(&fAny), sizeof fAny);
        socklen_t length = sizeof fName;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&fName), &length);
        ::connect(s, reinterpret_cast<const sockaddr*>(&fTo), sizeof fTo);
        length = sizeof fName;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&fName), &length);
        length = sizeof fName;
        ::getpeername(s, reinterpret_cast<sockaddr*>(&fName), &length);
        ::sendto(s, "4fca794da0cf08804f99048d3c8b39c1", 32, 0,
                 reinterpret_cast<const sockaddr*>(&fTo), sizeof fTo);
        ::shutdown(s, SHUT_WR);
        ::close(s);
    }

private:
    sockaddr_in fAny{}, fTo{}, fName{};
};

}  // namespace vesk::bench
