#include "sending/IdSocketHandle.h"

#include <climits>

#include "sending/Failures.h"

namespace vesk {

void TIdSocketHandle::Check(int result) {
    if (result == SocketError) RaiseSocketError(fLayer.LastError());
}

void TIdSocketHandle::AllocateSocket() {
    CloseSocket();
    const TSocket s = fLayer.Socket();
    if (s == InvalidSocket) RaiseSocketError(fLayer.LastError());
    fHandle = s;
}

void TIdSocketHandle::Bind() {
    fLocal = TSockAddrIn{};
    TSockAddrIn bound;
    // Port 0 leaves the choice to the system, so the real port is known only once GetSockName
    // reads it back.
    if (fLayer.Bind(fHandle, fLocal) == SocketError ||
        fLayer.GetSockName(fHandle, bound) == SocketError)
        throw EIdCouldNotBindSocket();
    fLocal = bound;
}

void TIdSocketHandle::Connect() {
    Check(fLayer.Connect(fHandle, fPeer));
    TSockAddrIn local, peer;
    Check(fLayer.GetSockName(fHandle, local));
    fLocal = local;
    Check(fLayer.GetPeerName(fHandle, peer));
    fPeer = peer;
}

int TIdSocketHandle::SendTo(const TSockAddrIn& to, std::string_view bytes) {
    // The layer takes an int length, so a longer view is offered only up to INT_MAX bytes.
    const int length = bytes.size() > std::size_t(INT_MAX) ? INT_MAX : int(bytes.size());
    const int sent = fLayer.SendTo(fHandle, bytes.data(), length, to);
    if (sent == SocketError) {
        const int error = fLayer.LastError();
        if (error == WinsockError::MessageTooLong) throw EIdPackageSizeTooBig();
        RaiseSocketError(error);
    }
    return sent;
}

void TIdSocketHandle::CloseSocket() noexcept {
    if (!HandleAllocated()) return;
    fLayer.Shutdown(fHandle);
    fLayer.CloseSocket(fHandle);
    fHandle = InvalidSocket;
}

}  // namespace vesk
