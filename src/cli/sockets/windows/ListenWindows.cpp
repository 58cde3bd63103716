// The listener's socket on Windows: one datagram a receive, the quiet time measured around
// WSAPoll, and no count of what the system dropped, which Winsock does not keep.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "console/Stop.h"
#include "sending/Failures.h"
#include "sending/SystemSockaddr.h"
#include "shapes/Shapes.h"
#include "sockets/ListenSocket.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// "Socket Error # n text" on one line, as vesk send writes a failure.
std::u16string OneLineText(int error) { return OneLine(Utf8ToUtf16(SocketErrorMessage(error))); }

class TWinsockListenSocket final : public TListenSocket {
public:
    TWinsockListenSocket(SOCKET socket, double quietSeconds)
        : fSocket(socket), fQuiet(quietSeconds) {}
    ~TWinsockListenSocket() override {
        ::closesocket(fSocket);
        WSACleanup();
    }
    TWinsockListenSocket(const TWinsockListenSocket&) = delete;
    TWinsockListenSocket& operator=(const TWinsockListenSocket&) = delete;

    std::uint16_t BoundPort() const override {
        sockaddr_in bound{};
        int length = sizeof bound;
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&bound), &length);
        return FromSockaddr(bound).Port;
    }

    int Receive(int, bool wait, std::u16string& why) override {
        using TClock = std::chrono::steady_clock;
        const auto start = TClock::now();
        for (;;) {
            WSAPOLLFD p{fSocket, POLLRDNORM, 0};
            if (::WSAPoll(&p, 1, wait ? 100 : 0) == 0) {
                if (!wait || (fQuiet.count() > 0 && TClock::now() - start >= fQuiet)) return 0;
                if (TStopOnSignal::Requested() != 0) return 0;  // the run ends by itself
                continue;
            }
            int fromLength = sizeof fFrom;
            const int n = ::recvfrom(fSocket, fBuffer, sizeof fBuffer, 0,
                                     reinterpret_cast<sockaddr*>(&fFrom), &fromLength);
            if (n >= 0) {
                fLength = std::size_t(n);
                return 1;
            }
            // a datagram of ours bounced off a closed port says so here; it is no end
            if (WSAGetLastError() == WSAECONNRESET) continue;
            why = OneLineText(WSAGetLastError());
            return -1;
        }
    }

    TDatagram At(int) const override { return {FromSockaddr(fFrom), fBuffer, fLength}; }
    bool Drained() const noexcept override { return true; }
    int TakenSoFar() const noexcept override { return 0; }
    void Forget() noexcept override {}
    std::optional<long long> Dropped() const noexcept override { return std::nullopt; }

    void SetQuietTime(double seconds) override { fQuiet = std::chrono::duration<double>(seconds); }
    long long ReceiveBuffer() const noexcept override {
        int granted = 0;
        int length = sizeof granted;
        return ::getsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted),
                            &length) == 0
                   ? granted
                   : 0;
    }
    long long TakeUnread() noexcept override {
        static char buffer[LargestPayload];
        WSAPOLLFD p{fSocket, POLLRDNORM, 0};
        if (::WSAPoll(&p, 1, 0) <= 0) return 0;
        return ::recv(fSocket, buffer, sizeof buffer, 0) >= 0 ||
               WSAGetLastError() == WSAECONNRESET || WSAGetLastError() == WSAEMSGSIZE;
    }

private:
    SOCKET fSocket;
    std::chrono::duration<double> fQuiet;
    sockaddr_in fFrom{};
    char fBuffer[LargestPayload];
    std::size_t fLength = 0;
};

}  // namespace

std::unique_ptr<TListenSocket> OpenListenSocket(TIPv4 address, std::uint16_t port,
                                                double quietSeconds, long long receiveBuffer, bool,
                                                bool, TOpenFailure& failure) {
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
        failure = {TOpenStep::Start, OneLineText(error)};
        return nullptr;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        // Winsock's words for a socket refused are the bind's line, as for a bind refused
        failure = {TOpenStep::Bind, OneLineText(WSAGetLastError())};
        WSACleanup();
        return nullptr;
    }
    auto socket = std::make_unique<TWinsockListenSocket>(s, quietSeconds);
    const int room = int(std::min<long long>(receiveBuffer, INT_MAX / 2));
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    const sockaddr_in sa = ToSockaddr<sockaddr_in>({address, port}, AF_INET);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        failure = {TOpenStep::Bind, OneLineText(WSAGetLastError())};
        return nullptr;
    }
    return socket;
}

// Winsock's SO_REUSEADDR lets a second socket take a port's datagrams, not share them
bool SharesPorts() noexcept { return false; }

}  // namespace vesk::cli
