// A UDP socket on a loopback port of the system's choosing that tests receive on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::support {

struct TDatagram {
    std::string Payload;
    std::string FromAddress;
    std::uint16_t FromPort = 0;
};

class TReceiver {
public:
    // port 0: one of the system's choosing
    explicit TReceiver(std::uint16_t port = 0);
    ~TReceiver();
    TReceiver(const TReceiver&) = delete;
    TReceiver& operator=(const TReceiver&) = delete;

    std::uint16_t Port() const { return fPort; }
    // Waits at most timeoutMs for the next datagram.
    std::optional<TDatagram> Receive(int timeoutMs = 5000);
    // Sends a marker to itself: once it arrives, everything sent before it has too.
    void SendMarker(const std::string& text);
    // Everything that arrived before a marker sent now; empty when the marker never came.
    std::optional<std::vector<TDatagram>> DrainUpToMarker();

private:
    std::intptr_t fSocket = -1;  // the system's socket, which fits on either system
    std::uint16_t fPort = 0;
};

// Counts the descriptors (on Windows, the handles) this process has open.
int OpenDescriptorCount();

}  // namespace vesk::support
