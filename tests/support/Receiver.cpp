#include "Receiver.h"

#include <stdexcept>
#include <string>

#include "LoopbackAddress.h"
#include "NativeSockets.h"

namespace vesk::support {

using native::TSocket;

TReceiver::TReceiver(std::uint16_t port) {
    native::Start();
    const TSocket s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == native::InvalidSocket) throw std::runtime_error("receiver socket");
    fSocket = std::intptr_t(s);
    native::MakeRoom(s, 8 << 20);
    sockaddr_in sa = LoopbackAddress(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
        throw std::runtime_error("receiver bind to port " + std::to_string(port));
    // With port 0 the system picks the port at bind, so it has to be read back.
    native::TLength length = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    fPort = ntohs(sa.sin_port);
}

TReceiver::~TReceiver() { native::Close(TSocket(fSocket)); }

std::optional<TDatagram> TReceiver::Receive(int timeoutMs) {
    pollfd p{TSocket(fSocket), POLLIN, 0};
    if (native::Poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char buffer[65536];
    sockaddr_in from{};
    native::TLength length = sizeof from;
    const int n = int(::recvfrom(TSocket(fSocket), buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&from), &length));
    // Zero is no failure: an empty datagram is returned with an empty payload.
    if (n < 0) return std::nullopt;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return TDatagram{std::string(buffer, std::size_t(n)), text, ntohs(from.sin_port)};
}

void TReceiver::SendMarker(const std::string& text) {
    sockaddr_in to = LoopbackAddress(fPort);
    ::sendto(TSocket(fSocket), text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
}

std::optional<std::vector<TDatagram>> TReceiver::DrainUpToMarker() {
    static const std::string marker = "marker";
    SendMarker(marker);
    std::vector<TDatagram> got;
    while (auto d = Receive()) {
        // The sender's port is compared too, so the same text from another socket counts as a
        // datagram.
        if (d->Payload == marker && d->FromPort == fPort) return got;
        got.push_back(*d);
    }
    return std::nullopt;
}

}  // namespace vesk::support
