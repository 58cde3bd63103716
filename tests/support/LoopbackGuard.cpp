// Preloaded into every test and benchmark process: any attempt to reach an address off the
// loopback range, to broadcast or to join a multicast group ends the process before the
// system call is made, so that nothing a test does can leave the machine. A process of a test
// that builds its own network of namespaces, with VESK_TEST_NETWORK=192.0.2.0/24, may also
// reach that documentation range, which is never routed; no other value opens anything.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool InTestNetwork(std::uint32_t a) {
    static const bool on = [] {
        const char* network = std::getenv("VESK_TEST_NETWORK");
        return network && std::strcmp(network, "192.0.2.0/24") == 0;
    }();
    return on && (a >> 8) == 0xC00002;  // 192.0.2.0/24
}

bool Allowed(const sockaddr* address, bool binding) {
    if (address == nullptr) return true;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        const std::uint32_t a = ntohl(in->sin_addr.s_addr);
        if ((a >> 24) == 127 || InTestNetwork(a)) return true;
        return binding && a == INADDR_ANY;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127) return true;
        return binding && IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr);
    }
    return true;  // local sockets and the like
}

[[noreturn]] void Refuse(const char* call, const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    char line[256];
    const int n =
        std::snprintf(line, sizeof line,
                      "loopback guard: %s to %s refused: not a loopback address\n", call, text);
    if (n > 0) (void)!write(2, line, std::size_t(n));
    std::abort();
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length) {
    if (!Allowed(address, false)) Refuse("connect", address);
    static const auto real = Next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return real(fd, address, length);
}

int bind(int fd, const sockaddr* address, socklen_t length) {
    if (!Allowed(address, true)) Refuse("bind", address);
    static const auto real = Next<int (*)(int, const sockaddr*, socklen_t)>("bind");
    return real(fd, address, length);
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address,
               socklen_t length) {
    if (!Allowed(address, false)) Refuse("sendto", address);
    static const auto real =
        Next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    return real(fd, data, size, flags, address, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    if (message && !Allowed(static_cast<const sockaddr*>(message->msg_name), false))
        Refuse("sendmsg", static_cast<const sockaddr*>(message->msg_name));
    static const auto real = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return real(fd, message, flags);
}

// the load path's many datagrams at once; each may name an address of its own
int sendmmsg(int fd, mmsghdr* messages, unsigned int count, int flags) {
    for (unsigned int i = 0; messages && i < count; ++i) {
        const auto* address = static_cast<const sockaddr*>(messages[i].msg_hdr.msg_name);
        if (!Allowed(address, false)) Refuse("sendmmsg", address);
    }
    static const auto real = Next<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
    return real(fd, messages, count, flags);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    const bool broadcast = level == SOL_SOCKET && name == SO_BROADCAST;
    const bool multicast =
        (level == IPPROTO_IP && (name == IP_ADD_MEMBERSHIP || name == IP_MULTICAST_IF)) ||
        (level == IPPROTO_IPV6 && name == IPV6_JOIN_GROUP);
    if (broadcast || multicast) {
        const char line[] = "loopback guard: broadcast and multicast are refused\n";
        (void)!write(2, line, sizeof line - 1);
        std::abort();
    }
    static const auto real = Next<int (*)(int, int, int, const void*, socklen_t)>("setsockopt");
    return real(fd, level, name, value, length);
}

}  // extern "C"
