#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Failures.h"
#include "Listen.h"
#include "Report.h"
#include "SystemSocketLayer.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

volatile LONG Interrupted = 0;

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&Interrupted, 1);
    return TRUE;
}

// "Socket Error # n text" on one line, as vesk send writes a failure.
std::string OneLineText(int error) {
    return Utf16ToUtf8(OneLine(Utf8ToUtf16(SocketErrorMessage(error))));
}

}  // namespace

int Listen(const TListenOptions& options) {
    WSADATA data;
    if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
        std::fprintf(stderr, "vesk listen: %s\n", OneLineText(rc).c_str());
        return 1;
    }
    sockaddr_in sa = detail::ToSockaddr<sockaddr_in>({options.Address, options.Port}, AF_INET);
    const std::string address = ToDottedText(options.Address);
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int room = 8 << 20;
    if (s != INVALID_SOCKET)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::fprintf(stderr, "vesk listen: cannot listen on %s:%u: %s\n", address.c_str(),
                     unsigned(options.Port), OneLineText(WSAGetLastError()).c_str());
        if (s != INVALID_SOCKET) ::closesocket(s);
        WSACleanup();
        return 1;
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
    int length = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    std::fprintf(stderr, "vesk listen: listening on %s:%u\n", address.c_str(),
                 unsigned(detail::FromSockaddr(sa).Port));
    std::fflush(stderr);

    // the wait is cut into short slices, so that an interrupt is seen soon
    using TClock = std::chrono::steady_clock;
    const auto quiet = std::chrono::duration<double>(options.TimeoutSeconds);
    auto last = TClock::now();
    static char buffer[65536];
    long long received = 0;
    int status = 0;
    while ((options.Count == 0 || received < options.Count) && !Interrupted) {
        WSAPOLLFD p{s, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&p, 1, 100);
        if (ready == 0) {
            if (options.TimeoutSeconds > 0 && TClock::now() - last >= quiet) {
                if (options.Count != 0) status = 1;  // the count was not reached
                break;
            }
            continue;
        }
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
        if (n < 0) {
            // a datagram of ours bounced off a closed port says so here; it is no end
            if (WSAGetLastError() == WSAECONNRESET) continue;
            std::fprintf(stderr, "vesk listen: %s\n", OneLineText(WSAGetLastError()).c_str());
            status = 1;
            break;
        }
        last = TClock::now();
        const std::string line =
            DatagramLine(detail::FromSockaddr(from), buffer, std::size_t(n), options.Json);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        ++received;
    }
    ::closesocket(s);
    WSACleanup();
    // Winsock keeps no count of what it dropped
    if (options.Json) {
        std::string totals = JsonLine({{"received", received}, {"dropped", nullptr}});
        std::fwrite(totals.data(), 1, totals.size(), stdout);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "vesk listen: %lld received, the system's drops unknown\n", received);
    if (Interrupted) return 130;
    return status;
}

}  // namespace vesk::cli
