// The listener's socket on Linux: recvmmsg for many datagrams a call, SO_MEMINFO for the
// socket's own drop counter, the quiet time as the socket's receive timeout.
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ListenSocket.h"
#include "SystemSockaddr.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

constexpr int ReceiveBuffer = 8 << 20;  // room for bursts while a batch is written out
constexpr std::size_t Largest = 65536;  // a UDP payload is never longer

std::u16string SystemWords(int error) { return Utf8ToUtf16(std::strerror(error)); }

class TLinuxListenSocket final : public TListenSocket {
public:
    explicit TLinuxListenSocket(int socket) : fSocket(socket) { Prepare(); }
    ~TLinuxListenSocket() override { ::close(fSocket); }
    TLinuxListenSocket(const TLinuxListenSocket&) = delete;
    TLinuxListenSocket& operator=(const TLinuxListenSocket&) = delete;
    int Handle() const { return fSocket; }

    std::uint16_t BoundPort() const override {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&bound), &length);
        return FromSockaddr(bound).Port;
    }

    int Receive(int most, bool wait, std::u16string& why) override {
        Prepare();
        for (;;) {
            const int n = ::recvmmsg(fSocket, fHeaders, unsigned(std::min(most, LargestBatch)),
                                     wait ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            why = SystemWords(errno);
            return -1;
        }
    }

    TDatagram At(int i) const override {
        return {FromSockaddr(fSources[i]), fPayloads[i], fHeaders[i].msg_len};
    }

    void Forget() noexcept override { Prepare(); }

    // the kernel writes msg_len of each datagram it hands over
    int TakenSoFar() const noexcept override {
        int n = 0;
        while (n < LargestBatch && fHeaders[n].msg_len != Unfilled) ++n;
        return n;
    }

    // the socket's own count, which also covers what came after the last datagram read
    std::optional<long long> Dropped() const noexcept override {
        std::uint32_t memory[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof memory;
        if (::getsockopt(fSocket, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
            length <= SK_MEMINFO_DROPS * sizeof memory[0])
            return -1;
        return memory[SK_MEMINFO_DROPS];
    }

    void SetQuietTime(double seconds) override {
        // the quiet time is the socket's own: a receive waits no longer for the first datagram
        timeval quiet{};
        if (seconds > 0) {
            quiet.tv_sec = time_t(seconds);
            quiet.tv_usec =
                std::max(suseconds_t(1), suseconds_t((seconds - double(quiet.tv_sec)) * 1e6));
        }
        ::setsockopt(fSocket, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    }
    bool TakeOneUnread() const noexcept override {
        char byte;
        return ::recv(fSocket, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0;
    }

private:
    static constexpr unsigned Unfilled = ~0u;  // longer than any datagram

    void Prepare() noexcept {
        std::memset(fHeaders, 0, sizeof fHeaders);
        for (int i = 0; i < LargestBatch; ++i) {
            fVectors[i] = {fPayloads[i], Largest};
            msghdr& m = fHeaders[i].msg_hdr;
            m.msg_name = &fSources[i];
            m.msg_namelen = sizeof fSources[i];
            m.msg_iov = &fVectors[i];
            m.msg_iovlen = 1;
            fHeaders[i].msg_len = Unfilled;
        }
    }

    int fSocket;
    mmsghdr fHeaders[LargestBatch];
    iovec fVectors[LargestBatch];
    sockaddr_in fSources[LargestBatch];
    char fPayloads[LargestBatch][Largest];
};

}  // namespace

std::unique_ptr<TListenSocket> OpenListenSocket(TIPv4 address, std::uint16_t port,
                                                double quietSeconds, TOpenFailure& failure) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        failure = {TOpenStep::Socket, SystemWords(errno)};
        return nullptr;
    }
    auto socket = std::make_unique<TLinuxListenSocket>(s);
    // as much room as the system allows: past its limit with the right to, else up to it
    const int room = ReceiveBuffer;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    socket->SetQuietTime(quietSeconds);
    const sockaddr_in sa = ToSockaddr<sockaddr_in>({address, port}, AF_INET);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0) {
        failure = {TOpenStep::Bind, SystemWords(errno)};
        return nullptr;
    }
    return socket;
}

}  // namespace vesk::cli
