// Holds at most one open socket with its local and peer addresses.
#pragma once

#include <string_view>

#include "sending/SocketLayer.h"

namespace vesk {

class TIdSocketHandle {
public:
    explicit TIdSocketHandle(TSocketLayer& layer) : fLayer(layer) {}
    ~TIdSocketHandle() { CloseSocket(); }
    TIdSocketHandle(const TIdSocketHandle&) = delete;
    TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

    bool HandleAllocated() const noexcept { return fHandle != InvalidSocket; }
    TSocket Handle() const noexcept { return fHandle; }

    // A new IPv4 datagram socket.
    void AllocateSocket();
    // To any local address and a port of the system's choosing; any failure here is
    // the bind failure.
    void Bind();
    void SetPeer(const TSockAddrIn& peer) noexcept { fPeer = peer; }
    // Fixes the recorded peer as the socket's destination and reads both ends back.
    void Connect();
    // One datagram; gives the number of bytes sent.
    int SendTo(const TSockAddrIn& to, std::string_view bytes);
    // Shuts down sending and closes, ignoring what either reports.
    void CloseSocket() noexcept;

    const TSockAddrIn& Local() const noexcept { return fLocal; }
    const TSockAddrIn& Peer() const noexcept { return fPeer; }

private:
    void Check(int result);

    TSocketLayer& fLayer;
    TSocket fHandle = InvalidSocket;
    TSockAddrIn fLocal;
    TSockAddrIn fPeer;
};

}  // namespace vesk
