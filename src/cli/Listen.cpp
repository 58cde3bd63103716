#include "Listen.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::cli {
namespace {

volatile std::sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

std::string Describe(const char* data, std::size_t length) {
    bool printable = true;
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(data[i]) < 0x20 ||
            static_cast<unsigned char>(data[i]) > 0x7E)
            printable = false;
    std::string out = printable ? "text" : "hex";
    if (length == 0) return out;
    out += ' ';
    if (printable) return out.append(data, length);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[static_cast<unsigned char>(data[i]) >> 4];
        out += digits[static_cast<unsigned char>(data[i]) & 0x0f];
    }
    return out;
}

}  // namespace

int Listen(const std::string& address, std::uint16_t port, long count) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        std::fprintf(stderr, "vesk listen: not an IPv4 address: %s\n", address.c_str());
        return 2;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        std::fprintf(stderr, "vesk listen: cannot listen on %s:%u: %s\n", address.c_str(),
                     unsigned(port), std::strerror(errno));
        if (s >= 0) ::close(s);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: an interrupt ends the wait
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    socklen_t length = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    std::fprintf(stderr, "vesk listen: listening on %s:%u\n", address.c_str(),
                 unsigned(ntohs(sa.sin_port)));
    std::fflush(stderr);

    static char buffer[65536];
    for (long received = 0; (count == 0 || received < count) && !Interrupted;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(s, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "vesk listen: %s\n", std::strerror(errno));
            ::close(s);
            return 1;
        }
        char source[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
        std::printf("%s:%u %zd %s\n", source, unsigned(ntohs(from.sin_port)), n,
                    Describe(buffer, std::size_t(n)).c_str());
        std::fflush(stdout);
        ++received;
    }
    ::close(s);
    return 0;
}

}  // namespace vesk::cli
