// One whole send request to a literal loopback address, against the same system calls made
// directly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NineCalls.h"
#include "Ratios.h"
#include "sending/SendRequest.h"

namespace {

// A loopback port that takes the datagrams; what overflows its buffer is dropped, which
// costs the sender nothing.
struct TSink {
    TSink() : fd(vesk::bench::LoopbackSocket(port)) {}
    ~TSink() { ::close(fd); }
    std::uint16_t port = 0;
    int fd;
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
    vesk::bench::TNineCalls calls(sink.port);
    for (auto _ : state) calls.Send();
}

BENCHMARK(SendRequest);
BENCHMARK(DirectCalls);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::RunWithRatios(argc, argv,
                                      {{"time per send, whole request / direct system calls",
                                        "SendRequest", "DirectCalls", false, 1.15}});
}
