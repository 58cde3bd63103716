#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "Failures.h"
#include "Listen.h"
#include "Output.h"
#include "Report.h"
#include "Stop.h"
#include "SystemSocketLayer.h"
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

}  // namespace

int Listen(const TListenOptions& options, const TAnsiConverter& codePage) {
    WSADATA data;
    if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
        Say(stderr, u"vesk listen: " + OneLineText(rc) + u"\n", codePage);
        return 1;
    }
    sockaddr_in sa = detail::ToSockaddr<sockaddr_in>({options.Address, options.Port}, AF_INET);
    const std::string address = ToDottedText(options.Address);
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int room = 8 << 20;
    if (s != INVALID_SOCKET)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        const int error = WSAGetLastError();
        if (s != INVALID_SOCKET) ::closesocket(s);
        WSACleanup();
        Say(stderr,
            Ascii("vesk listen: cannot listen on " + address + ":" + std::to_string(options.Port) +
                  ": ") +
                OneLineText(error) + u"\n",
            codePage);
        return 1;
    }
    TListenTotals totals(s, options.Json);
    int status = 0;
    bool outputLost = false;
    {
        const TStopOnSignal stopping(totals);
        int length = sizeof sa;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
        try {
            Say(stderr,
                Ascii("vesk listen: listening on " + address + ":" +
                      std::to_string(detail::FromSockaddr(sa).Port) + "\n"),
                codePage);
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
                    if (options.TimeoutSeconds > 0 && TClock::now() - last >= quiet) {
                        if (options.Count != 0) status = 1;  // the count was not reached
                        break;
                    }
                    continue;
                }
                sockaddr_in from{};
                int fromLength = sizeof from;
                const int n = ::recvfrom(s, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n < 0) {
                    // a datagram of ours bounced off a closed port says so here; it is no end
                    if (WSAGetLastError() == WSAECONNRESET) continue;
                    Say(stderr, u"vesk listen: " + OneLineText(WSAGetLastError()) + u"\n",
                        codePage);
                    status = 1;
                    break;
                }
                last = TClock::now();
                ++totals.Received;
                std::string line;
                DatagramLine(line, detail::FromSockaddr(from), buffer, std::size_t(n),
                             options.Json);
                SayJson(stdout, line);
            }
        } catch (const EWriteFailed& e) {
            ReportWriteError(e);
            outputLost = true;
            status = 1;
        }
        TStopOnSignal::StopIfRequested();
        TFixedText out, err;
        totals.Say(out, err, false);
        try {
            if (!outputLost) SayJson(stdout, std::string_view(out.Data(), out.Size()));
            SayJson(stderr, std::string_view(err.Data(), err.Size()));
        } catch (const EWriteFailed& e) {
            ReportWriteError(e);
            status = 1;
        }
    }
    ::closesocket(s);
    WSACleanup();
    return status;
}

}  // namespace vesk::cli
