// The listener's socket on Linux: recvmmsg for many buffers a call, UDP_GRO so that one buffer
// holds many datagrams where the system coalesces them, SO_MEMINFO for the socket's own drop
// counter, the quiet time as the socket's receive timeout.
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "console/Stop.h"
#include "sending/SystemSockaddr.h"
#include "sockets/linux/Coalesced.h"
#include "sockets/ListenSocket.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

std::u16string SystemWords(int error) { return Utf8ToUtf16(std::strerror(error)); }

class TLinuxListenSocket final : public TListenSocket {
public:
    explicit TLinuxListenSocket(int socket) : fSocket(socket) { Prepare(); }
    ~TLinuxListenSocket() override { ::close(fSocket); }
    TLinuxListenSocket(const TLinuxListenSocket&) = delete;
    TLinuxListenSocket& operator=(const TLinuxListenSocket&) = delete;
    int Handle() const { return fSocket; }

    // Coalescing where the system offers it; a buffer then holds many datagrams of one sender.
    void Coalesce() noexcept {
        const int on = 1;
        fCoalescing = ::setsockopt(fSocket, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
    }

    bool Coalescing() const noexcept override { return fCoalescing; }

    std::uint16_t BoundPort() const override {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&bound), &length);
        return FromSockaddr(bound).Port;
    }

    int Receive(int most, bool wait, std::u16string& why) override {
        most = std::clamp(most, 1, LargestReceive);
        if (fBuffers.Left() == 0) {
            Prepare();
            const int buffers = std::min(most, LargestBatch);
            fMost = most;
            fInCall = true;
            int n;
            for (;;) {
                n = ::recvmmsg(fSocket, fHeaders, unsigned(buffers),
                               wait ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
                if (n >= 0 || errno != EINTR) break;
                // cut short by a stop the run ends by itself
                if (TStopOnSignal::Requested() != 0) {
                    fInCall = false;
                    return 0;
                }
            }
            if (n < 0) {
                fInCall = false;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    fFull = false;
                    return 0;
                }
                why = SystemWords(errno);
                return -1;
            }
            fFull = n == buffers;
            fBuffers.Filled(fHeaders, n);
        }
        const int taken = fBuffers.Take(most, fPieces);
        // one store, so that an interrupt sees what was handed out and what is left as one
        fHandedOut = Pack(taken, fBuffers.Left());
        fInCall = false;
        return taken;
    }

    TDatagram At(int i) const override {
        const TPiece& p = fPieces[i];
        return {FromSockaddr(fSources[p.Buffer]), fPayloads[p.Buffer] + p.Offset, p.Length,
                p.Truncated};
    }

    bool Drained() const noexcept override { return fBuffers.Left() == 0 && !fFull; }

    void Forget() noexcept override { fHandedOut = Pack(0, Unpacked(fHandedOut).second); }

    // during the system call, from the marks the kernel leaves; after it, from what was handed out
    int TakenSoFar() const noexcept override {
        if (fInCall) return int(std::min<long long>(fMost, Filled()));
        return int(Unpacked(fHandedOut).first);
    }

    // the socket's own count, which also covers what came after the last datagram read; with
    // coalescing, the kernel counts a dropped buffer once whatever it held
    std::optional<long long> Dropped() const noexcept override {
        // a counter the system does not give is unknown, as on Windows, never a count
        const long long drops = KernelDrops();
        if (drops < 0 || (fCoalescing && drops > 0)) return std::nullopt;
        return drops;
    }
    long long DroppedBuffers() const noexcept override {
        const long long drops = KernelDrops();
        return fCoalescing && drops > 0 ? drops : 0;
    }

    void SetQuietTime(double seconds) override {
        if (seconds == fQuiet) return;  // the usual case, a system call spared
        fQuiet = seconds;
        // the quiet time is the socket's own: a receive waits no longer for the first datagram
        timeval quiet{};
        if (seconds > 0) {
            quiet.tv_sec = time_t(seconds);
            quiet.tv_usec =
                std::max(suseconds_t(1), suseconds_t((seconds - double(quiet.tv_sec)) * 1e6));
        }
        ::setsockopt(fSocket, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    }

    long long TakeUnread() noexcept override {
        // what the last receive brought beyond what it handed out, once
        const long long left =
            fInCall ? Filled() - std::min<long long>(fMost, Filled()) : Unpacked(fHandedOut).second;
        if (left > 0 && !fLeftCounted.exchange(true)) return left;
        char byte;
        iovec vector{&byte, 1};
        alignas(cmsghdr) char control[ControlRoom];
        msghdr m{};
        m.msg_iov = &vector;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fSocket, &m, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return 0;
        return static_cast<long long>(DatagramsIn(std::size_t(n), SegmentSizeOf(m)));
    }

private:
    static constexpr unsigned Unfilled = ~0u;  // longer than any datagram
    static constexpr std::size_t ControlRoom = CMSG_SPACE(sizeof(int));

    static std::uint64_t Pack(long long handedOut, long long left) noexcept {
        return std::uint64_t(handedOut) << 32 | std::uint64_t(left);
    }
    static std::pair<long long, long long> Unpacked(std::uint64_t packed) noexcept {
        return {static_cast<long long>(packed >> 32), static_cast<long long>(packed & 0xFFFFFFFFu)};
    }

    long long Filled() const noexcept { return DatagramsFilled(fHeaders, LargestBatch, Unfilled); }

    long long KernelDrops() const noexcept {
        std::uint32_t memory[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof memory;
        if (::getsockopt(fSocket, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
            length <= SK_MEMINFO_DROPS * sizeof memory[0])
            return -1;
        return memory[SK_MEMINFO_DROPS];
    }

    void Prepare() noexcept {
        std::memset(fHeaders, 0, sizeof fHeaders);
        for (int i = 0; i < LargestBatch; ++i) {
            fVectors[i] = {fPayloads[i], LargestPayload};
            msghdr& m = fHeaders[i].msg_hdr;
            m.msg_name = &fSources[i];
            m.msg_namelen = sizeof fSources[i];
            m.msg_iov = &fVectors[i];
            m.msg_iovlen = 1;
            m.msg_control = fControls[i];
            m.msg_controllen = ControlRoom;
            fHeaders[i].msg_len = Unfilled;
        }
    }

    long long ReceiveBuffer() const noexcept override {
        int granted = 0;
        socklen_t length = sizeof granted;
        return ::getsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 ? granted : 0;
    }

    int fSocket;
    double fQuiet = -1;
    bool fCoalescing = false;
    bool fFull = false;  // the last system call filled every buffer it offered
    std::atomic<bool> fInCall{false};
    std::atomic<bool> fLeftCounted{false};
    std::atomic<std::uint64_t> fHandedOut{0};  // handed out by the last receive, and left
    int fMost = LargestReceive;
    TCoalescedBuffers fBuffers;
    TPiece fPieces[LargestReceive];
    mmsghdr fHeaders[LargestBatch];
    iovec fVectors[LargestBatch];
    sockaddr_in fSources[LargestBatch];
    alignas(cmsghdr) char fControls[LargestBatch][ControlRoom];
    char fPayloads[LargestBatch][LargestPayload];
};

}  // namespace

std::unique_ptr<TListenSocket> OpenListenSocket(TIPv4 address, std::uint16_t port,
                                                double quietSeconds, long long receiveBuffer,
                                                bool coalesce, bool shared, TOpenFailure& failure) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        failure = {TOpenStep::Socket, SystemWords(errno)};
        return nullptr;
    }
    auto socket = std::make_unique<TLinuxListenSocket>(s);
    // as much room as the system allows: past its limit with the right to, else up to it
    const int room = int(std::min<long long>(receiveBuffer, INT_MAX / 2));
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    socket->SetQuietTime(quietSeconds);
    if (coalesce) socket->Coalesce();
    const int on = 1;
    if (shared && ::setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
        failure = {TOpenStep::Socket, SystemWords(errno)};
        return nullptr;
    }
    const sockaddr_in sa = ToSockaddr<sockaddr_in>({address, port}, AF_INET);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0) {
        failure = {TOpenStep::Bind, SystemWords(errno)};
        return nullptr;
    }
    return socket;
}

bool SharesPorts() noexcept { return true; }

}  // namespace vesk::cli
