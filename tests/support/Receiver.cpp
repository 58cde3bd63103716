#include "Receiver.h"

#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
using socklen_t = int;
#define poll WSAPoll
#define close closesocket
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vesk::testing {

#if defined(_WIN32)
namespace {
// The receiver's own use of Winsock, apart from the layer under test.
struct TWinsock {
    TWinsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TWinsock() { WSACleanup(); }
};
}  // namespace
#endif

TReceiver::TReceiver() {
#if defined(_WIN32)
    static TWinsock winsock;
#endif
    const auto s = ::socket(AF_INET, SOCK_DGRAM, 0);
#if defined(_WIN32)
    if (s == INVALID_SOCKET) throw std::runtime_error("receiver socket");
#else
    if (s < 0) throw std::runtime_error("receiver socket");
#endif
    fSocket = s;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) throw std::runtime_error("receiver bind");
    socklen_t length = sizeof sa;
    ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&sa), &length);
    fPort = ntohs(sa.sin_port);
}

TReceiver::~TReceiver() { ::close(fSocket); }

std::optional<TDatagram> TReceiver::Receive(int timeoutMs) {
    pollfd p{static_cast<decltype(pollfd::fd)>(fSocket), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int n = int(::recvfrom(fSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length));
    if (n < 0) return std::nullopt;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return TDatagram{std::string(buffer, std::size_t(n)), text, ntohs(from.sin_port)};
}

void TReceiver::SendMarker(const std::string& text) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(fPort);
    ::sendto(fSocket, text.data(), int(text.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<std::vector<TDatagram>> TReceiver::DrainUpToMarker() {
    static const std::string marker = "marker";
    SendMarker(marker);
    std::vector<TDatagram> got;
    while (auto d = Receive()) {
        if (d->Payload == marker && d->FromPort == fPort) return got;
        got.push_back(*d);
    }
    return std::nullopt;
}

int OpenDescriptorCount() {
#if defined(_WIN32)
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return int(handles);
#else
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++count;
        ::closedir(d);
        --count;  // the directory's own descriptor
    }
    return count;
#endif
}

}  // namespace vesk::testing
