#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Listen.h"
#include "Output.h"
#include "Report.h"
#include "Stop.h"
#include "SystemSockaddr.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

constexpr int Batch = 64;               // datagrams taken in one call
constexpr int ReceiveBuffer = 8 << 20;  // room for bursts while a batch is written out
constexpr std::size_t Largest = 65536;  // a UDP payload is never longer

struct TBatch {
    mmsghdr Headers[Batch];
    iovec Vectors[Batch];
    sockaddr_in Sources[Batch];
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
            Headers[i].msg_len = Unfilled;
        }
    }
    // How many the kernel filled: it writes msg_len of each datagram it hands over.
    int Filled() const noexcept {
        int n = 0;
        while (n < Batch && Headers[n].msg_len != Unfilled) ++n;
        return n;
    }
    static constexpr unsigned Unfilled = ~0u;  // longer than any datagram
};

long long Milliseconds(const timespec& t) { return t.tv_sec * 1000LL + t.tv_nsec / 1000000; }

// What the run took in, what the kernel dropped for want of room on this socket, and what
// still waited unread at the end; made without allocating, as an interrupt may ask for it.
class TListenTotals final : public TLastWords {
public:
    TListenTotals(int socket, bool json, const TBatch& batch)
        : fSocket(socket), fJson(json), fBatch(batch) {}
    std::atomic<long long> Received{0};
    // while a receive waits: what it takes is counted from the kernel's marks in the batch
    std::atomic<bool> Receiving{false};

    void Say(TFixedText& toOutput, TFixedText& toError, bool cutShort) const noexcept override {
        const long long received = Received + (cutShort && Receiving ? fBatch.Filled() : 0);
        const long long unread = TakeUnread(), dropped = Dropped();
        if (fJson)
            toOutput << "{\"received\":" << received << ",\"dropped\":" << dropped
                     << ",\"unread\":" << unread << "}\n";
        toError << "vesk listen: " << received << " received, " << dropped
                << " dropped by the system, " << unread << " left unread\n";
    }

private:
    // The socket's own count, which also covers what came after the last datagram read.
    long long Dropped() const noexcept {
        std::uint32_t memory[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof memory;
        if (::getsockopt(fSocket, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
            length <= SK_MEMINFO_DROPS * sizeof memory[0])
            return -1;
        return memory[SK_MEMINFO_DROPS];
    }
    // Counted by taking them off the queue, for at most a quarter of a second.
    long long TakeUnread() const noexcept {
        timespec start{}, now{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        long long unread = 0;
        char byte;
        while (::recv(fSocket, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
            if (++unread % 1024 == 0 && ::clock_gettime(CLOCK_MONOTONIC, &now) == 0 &&
                Milliseconds(now) - Milliseconds(start) > 250)
                break;
        }
        return unread;
    }
    int fSocket;
    bool fJson;
    const TBatch& fBatch;
};

// The listener's socket, closed on every way out of the run.
class TOwnedSocket {
public:
    explicit TOwnedSocket(int socket) : fSocket(socket) {}
    TOwnedSocket(TOwnedSocket&& other) noexcept : fSocket(std::exchange(other.fSocket, -1)) {}
    TOwnedSocket& operator=(TOwnedSocket&& other) noexcept {
        std::swap(fSocket, other.fSocket);
        return *this;
    }
    ~TOwnedSocket() {
        if (fSocket >= 0) ::close(fSocket);
    }
    int Get() const { return fSocket; }

private:
    int fSocket;
};

// The socket bound where the options say, with all the room the system gives and the quiet
// time as its own; or the line that says why not.
std::optional<TOwnedSocket> OpenSocket(const TListenOptions& options,
                                       const TAnsiConverter& codePage) {
    TOwnedSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Get() < 0) {
        Say(stderr,
            Utf8ToUtf16(std::string("vesk listen: no socket: ") + std::strerror(errno) + "\n"),
            codePage);
        return std::nullopt;
    }
    // as much room as the system allows: past its limit with the right to, else up to it
    const int room = ReceiveBuffer;
    if (::setsockopt(s.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    // the quiet time is the socket's own: a receive waits no longer for the first datagram
    if (options.TimeoutSeconds > 0) {
        timeval quiet{};
        quiet.tv_sec = time_t(options.TimeoutSeconds);
        quiet.tv_usec = std::max(
            suseconds_t(1), suseconds_t((options.TimeoutSeconds - double(quiet.tv_sec)) * 1e6));
        ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    }
    const sockaddr_in sa = ToSockaddr<sockaddr_in>({options.Address, options.Port}, AF_INET);
    if (::bind(s.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0) {
        Say(stderr,
            Utf8ToUtf16("vesk listen: cannot listen on " + ToDottedText(options.Address) + ":" +
                        std::to_string(options.Port) + ": " + std::strerror(errno) + "\n"),
            codePage);
        return std::nullopt;
    }
    return s;
}

// Takes datagrams and writes their lines until the count, the quiet time or a failure of the
// socket; gives the exit code. Raises EWriteFailed.
int Receive(const TListenOptions& options, int s, TBatch& batch, TListenTotals& totals,
            const TAnsiConverter& codePage) {
    const bool terminal = platform::IsTerminal(stdout);
    std::string out;
    out.reserve(2 << 20);
    const auto flush = [&] {
        if (!out.empty()) SayLines(stdout, out);
        out.clear();
    };
    while (options.Count == 0 || totals.Received < options.Count) {
        TStopOnSignal::StopIfRequested();
        batch.Prepare();
        const long long wanted = options.Count == 0
                                     ? Batch
                                     : std::min<long long>(Batch, options.Count - totals.Received);
        // One call waits for the first datagram and takes what else is there; with lines still
        // unwritten it does not wait, so that none is held back while all is quiet. An
        // interrupt during it ends the run from there, and what the call took by then is
        // counted from the batch's marks.
        int n;
        totals.Receiving = true;
        {
            TMayWait receiving;
            n = ::recvmmsg(s, batch.Headers, unsigned(wanted),
                           out.empty() ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
        }
        totals.Receiving = false;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!out.empty()) {
                flush();
                continue;
            }
            // the quiet time came, before the count when one was asked for
            return options.Count != 0 ? ExitFailed : ExitOk;
        }
        if (n < 0) {
            const int error = errno;
            flush();
            Say(stderr, Utf8ToUtf16(std::string("vesk listen: ") + std::strerror(error) + "\n"),
                codePage);
            return ExitFailed;
        }
        for (int i = 0; i < n; ++i)
            DatagramLine(out, FromSockaddr(batch.Sources[i]), batch.Payloads[i],
                         batch.Headers[i].msg_len, options.Json);
        totals.Received += n;
        // written when the socket had no more, on a terminal at once, and in large pieces
        if (n < wanted || terminal || out.size() >= (1 << 20)) flush();
    }
    flush();
    return ExitOk;
}

}  // namespace

int Listen(const TListenOptions& options, const TAnsiConverter& codePage) {
    const std::optional<TOwnedSocket> socket = OpenSocket(options, codePage);
    if (!socket) return ExitFailed;
    const int s = socket->Get();
    const auto batch = std::make_unique<TBatch>();
    TListenTotals totals(s, options.Json, *batch);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    return RunListener(options, FromSockaddr(bound).Port, totals, codePage,
                       [&] { return Receive(options, s, *batch, totals, codePage); });
}

}  // namespace vesk::cli
