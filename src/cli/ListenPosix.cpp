#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Listen.h"
#include "Report.h"
#include "SystemSocketLayer.h"

namespace vesk::cli {
namespace {

volatile std::sig_atomic_t Signalled = 0;

void OnSignal(int signal) { Signalled = signal; }

constexpr int Batch = 64;               // datagrams taken in one call
constexpr int ReceiveBuffer = 8 << 20;  // room for bursts while a batch is written out
constexpr std::size_t Largest = 65536;  // a UDP payload is never longer

struct TBatch {
    mmsghdr Headers[Batch];
    iovec Vectors[Batch];
    sockaddr_in Sources[Batch];
    alignas(cmsghdr) char Controls[Batch][CMSG_SPACE(sizeof(std::uint32_t))];
    char Payloads[Batch][Largest];

    void Prepare() {
        std::memset(Headers, 0, sizeof Headers);
        for (int i = 0; i < Batch; ++i) {
            Vectors[i] = {Payloads[i], Largest};
            msghdr& m = Headers[i].msg_hdr;
            m.msg_name = &Sources[i];
            m.msg_namelen = sizeof Sources[i];
            m.msg_iov = &Vectors[i];
            m.msg_iovlen = 1;
            m.msg_control = Controls[i];
            m.msg_controllen = sizeof Controls[i];
        }
    }
};

// The kernel's count of datagrams dropped on this socket, as it came with a datagram.
bool DropCount(msghdr& m, std::uint32_t& drops) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
            std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
            return true;
        }
    }
    return false;
}

}  // namespace

int Listen(const TListenOptions& options) {
    sockaddr_in sa = detail::ToSockaddr<sockaddr_in>({options.Address, options.Port}, AF_INET);
    const std::string address = ToDottedText(options.Address);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::fprintf(stderr, "vesk listen: no socket: %s\n", std::strerror(errno));
        return 1;
    }
    // as much room as the system allows: past its limit with the right to, else up to it
    const int room = ReceiveBuffer, on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        std::fprintf(stderr, "vesk listen: cannot listen on %s:%u: %s\n", address.c_str(),
                     unsigned(options.Port), std::strerror(errno));
        ::close(s);
        return 1;
    }
    // the two signals stay blocked but while the wait, so that one can never slip in between
    // a look at the flag and the wait
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t stopping, waiting;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopping, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);

    socklen_t length = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    std::fprintf(stderr, "vesk listen: listening on %s:%u\n", address.c_str(),
                 unsigned(detail::FromSockaddr(sa).Port));
    std::fflush(stderr);

    const auto batch = std::make_unique<TBatch>();
    timespec quiet{};
    quiet.tv_sec = time_t(options.TimeoutSeconds);
    quiet.tv_nsec = long((options.TimeoutSeconds - double(quiet.tv_sec)) * 1e9);
    long long received = 0;
    std::uint32_t drops = 0;
    int status = 0;
    std::string out;
    while (options.Count == 0 || received < options.Count) {
        pollfd p{s, POLLIN, 0};
        const int ready = ::ppoll(&p, 1, options.TimeoutSeconds > 0 ? &quiet : nullptr, &waiting);
        if (Signalled) break;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (options.Count != 0) status = 1;  // the count was not reached
            break;
        }
        batch->Prepare();
        const long long wanted =
            options.Count == 0 ? Batch : std::min<long long>(Batch, options.Count - received);
        const int n = ::recvmmsg(s, batch->Headers, unsigned(wanted), MSG_DONTWAIT, nullptr);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            std::fprintf(stderr, "vesk listen: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        out.clear();
        for (int i = 0; i < n; ++i) {
            DropCount(batch->Headers[i].msg_hdr, drops);
            out += DatagramLine(detail::FromSockaddr(batch->Sources[i]), batch->Payloads[i],
                                batch->Headers[i].msg_len, options.Json);
        }
        received += n;
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    ::close(s);
    if (options.Json)
        std::printf("%s", JsonLine({{"received", received}, {"dropped", drops}}).c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vesk listen: %lld received, %u dropped by the system\n", received,
                 unsigned(drops));
    if (Signalled) return 128 + Signalled;
    return status;
}

}  // namespace vesk::cli
