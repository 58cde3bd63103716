#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "Failures.h"
#include "Listen.h"
#include "Output.h"
#include "Report.h"
#include "Stop.h"
#include "SystemSockaddr.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

// "Socket Error # n text" on one line, as vesk send writes a failure.
std::u16string OneLineText(int error) { return OneLine(Utf8ToUtf16(SocketErrorMessage(error))); }

// What the run took in and what still waited unread at the end; Winsock keeps no count of
// what it dropped.
class TListenTotals final : public TLastWords {
public:
    TListenTotals(SOCKET socket, bool json) : fSocket(socket), fJson(json) {}
    std::atomic<long long> Received{0};

    void Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept override {
        const long long unread = TakeUnread();
        if (fJson)
            toOutput << "{\"received\":" << Received.load()
                     << ",\"dropped\":null,\"unread\":" << unread << "}\n";
        toError << "vesk listen: " << Received.load() << " received, the system's drops unknown, "
                << unread << " left unread\n";
    }

private:
    long long TakeUnread() const noexcept {
        static char buffer[65536];
        const ULONGLONG start = GetTickCount64();
        long long unread = 0;
        for (;;) {
            WSAPOLLFD p{fSocket, POLLRDNORM, 0};
            if (::WSAPoll(&p, 1, 0) <= 0 || GetTickCount64() - start > 250) break;
            if (::recv(fSocket, buffer, sizeof buffer, 0) < 0 &&
                WSAGetLastError() != WSAECONNRESET && WSAGetLastError() != WSAEMSGSIZE)
                break;
            ++unread;
        }
        return unread;
    }
    SOCKET fSocket;
    bool fJson;
};

// Winsock started for the run and cleaned up after it.
class TWinsock {
public:
    TWinsock() : fError(WSAStartup(MAKEWORD(2, 2), &fData)) {}
    ~TWinsock() {
        if (fError == 0) WSACleanup();
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    int Error() const { return fError; }

private:
    WSADATA fData;
    int fError;
};

// The listener's socket, closed on every way out of the run.
class TOwnedSocket {
public:
    explicit TOwnedSocket(SOCKET socket) : fSocket(socket) {}
    TOwnedSocket(TOwnedSocket&& other) noexcept
        : fSocket(std::exchange(other.fSocket, INVALID_SOCKET)) {}
    TOwnedSocket& operator=(TOwnedSocket&& other) noexcept {
        std::swap(fSocket, other.fSocket);
        return *this;
    }
    ~TOwnedSocket() {
        if (fSocket != INVALID_SOCKET) ::closesocket(fSocket);
    }
    SOCKET Get() const { return fSocket; }

private:
    SOCKET fSocket;
};

// The socket bound where the options say, with room for bursts; or the line that says why not.
std::optional<TOwnedSocket> OpenSocket(const TListenOptions& options,
                                       const TAnsiConverter& codePage) {
    TOwnedSocket s(::socket(AF_INET, SOCK_DGRAM, 0));
    const int room = 8 << 20;
    if (s.Get() != INVALID_SOCKET)
        ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room),
                     sizeof room);
    const sockaddr_in sa = ToSockaddr<sockaddr_in>({options.Address, options.Port}, AF_INET);
    if (s.Get() == INVALID_SOCKET ||
        ::bind(s.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int error = WSAGetLastError();
        Say(stderr,
            Ascii("vesk listen: cannot listen on " + ToDottedText(options.Address) + ":" +
                  std::to_string(options.Port) + ": ") +
                OneLineText(error) + u"\n",
            codePage);
        return std::nullopt;
    }
    return s;
}

// Takes datagrams and writes their lines until the count, the quiet time or a failure of the
// socket; gives the exit code. Raises EWriteFailed.
int Receive(const TListenOptions& options, SOCKET s, TListenTotals& totals,
            const TAnsiConverter& codePage) {
    using TClock = std::chrono::steady_clock;
    const auto quiet = std::chrono::duration<double>(options.TimeoutSeconds);
    auto last = TClock::now();
    static char buffer[65536];
    while (options.Count == 0 || totals.Received < options.Count) {
        TStopOnSignal::StopIfRequested();
        WSAPOLLFD p{s, POLLRDNORM, 0};
        int ready;
        {
            TMayWait waiting;
            ready = ::WSAPoll(&p, 1, 100);
        }
        if (ready == 0) {
            // the quiet time came, before the count when one was asked for
            if (options.TimeoutSeconds > 0 && TClock::now() - last >= quiet)
                return options.Count != 0 ? ExitFailed : ExitOk;
            continue;
        }
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
        if (n < 0) {
            // a datagram of ours bounced off a closed port says so here; it is no end
            if (WSAGetLastError() == WSAECONNRESET) continue;
            Say(stderr, u"vesk listen: " + OneLineText(WSAGetLastError()) + u"\n", codePage);
            return ExitFailed;
        }
        last = TClock::now();
        ++totals.Received;
        std::string line;
        DatagramLine(line, FromSockaddr(from), buffer, std::size_t(n), options.Json);
        SayUtf8(stdout, line);
    }
    return ExitOk;
}

}  // namespace

int Listen(const TListenOptions& options, const TAnsiConverter& codePage) {
    const TWinsock winsock;
    if (winsock.Error() != 0) {
        Say(stderr, u"vesk listen: " + OneLineText(winsock.Error()) + u"\n", codePage);
        return ExitFailed;
    }
    const std::optional<TOwnedSocket> socket = OpenSocket(options, codePage);
    if (!socket) return ExitFailed;
    const SOCKET s = socket->Get();
    TListenTotals totals(s, options.Json);
    sockaddr_in bound{};
    int length = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    return RunListener(options, FromSockaddr(bound).Port, totals, codePage,
                       [&] { return Receive(options, s, totals, codePage); });
}

}  // namespace vesk::cli
