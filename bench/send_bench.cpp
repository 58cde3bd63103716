// One whole send request to a literal loopback address, against the same system calls made
// directly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Ratios.h"
#include "SendRequest.h"

namespace {

// A loopback port that takes the datagrams; what overflows its buffer is dropped, which
// costs the sender nothing.
struct TSink {
    TSink() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t length = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
        port = ntohs(sa.sin_port);
    }
    ~TSink() { ::close(fd); }
    int fd;
    std::uint16_t port;
};

void SendRequest(benchmark::State& state) {
    TSink sink;
    const std::string port = std::to_string(sink.port);
    const vesk::TFixedFieldTexts fields(u"you@example.com", u"127.0.0.1",
                                        std::u16string(port.begin(), port.end()));
    vesk::TIdUDPClient client(vesk::SystemSocketLayer());
    const vesk::TAnsiConverter codePage("UTF-8");
    for (auto _ : state) vesk::RunSendRequest(fields, client, codePage, [] {});
}

void DirectCalls(benchmark::State& state) {
    TSink sink;
    const char payload[] = "4fca794da0cf08804f99048d3c8b39c1";
    sockaddr_in any{}, to{}, name{};
    any.sin_family = AF_INET;
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(sink.port);
    for (auto _ : state) {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any);
        socklen_t length = sizeof name;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&name), &length);
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
        length = sizeof name;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&name), &length);
        length = sizeof name;
        ::getpeername(s, reinterpret_cast<sockaddr*>(&name), &length);
        ::sendto(s, payload, 32, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::shutdown(s, SHUT_WR);
        ::close(s);
    }
}

BENCHMARK(SendRequest);
BENCHMARK(DirectCalls);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::RunWithRatios(argc, argv,
                                      {{"time per send, whole request / direct system calls",
                                        "SendRequest", "DirectCalls", false, 1.15}});
}
