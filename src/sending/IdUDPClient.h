// The UDP client the send request drives: a destination, a connect that opens and fixes
// a socket, one datagram per send, and a disconnect that closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sending/IdSocketHandle.h"

namespace vesk {

struct TSentDatagram {
    std::string Bytes;
    TSockAddrIn From;  // the socket's own end
    TSockAddrIn To;
};

class TIdUDPClient {
public:
    // Starts the layer's socket library, as creating the component does.
    explicit TIdUDPClient(TSocketLayer& layer);
    ~TIdUDPClient();
    TIdUDPClient(const TIdUDPClient&) = delete;
    TIdUDPClient& operator=(const TIdUDPClient&) = delete;

    const std::u16string& Host() const noexcept { return fHost; }
    // A different text (case counts) disconnects first.
    void SetHost(std::u16string_view host);
    std::uint16_t Port() const noexcept { return fPort; }
    void SetPort(std::uint16_t port);

    void Connect();
    bool Connected() const noexcept;
    // The text as US-ASCII in one datagram to Host at Port.
    TSentDatagram Send(std::u16string_view text);
    void Disconnect() noexcept;

    // The socket holder; null before the first connect.
    const TIdSocketHandle* Binding() const noexcept { return fBinding.get(); }

private:
    // LOCALHOST, a literal IPv4 address, or the first IPv4 address of a lookup, for Host.
    TIPv4 ResolveHost();
    void EnsureBoundSocket();

    TSocketLayer& fLayer;
    std::u16string fHost;
    std::uint16_t fPort = 0;
    bool fConnected = false;
    std::unique_ptr<TIdSocketHandle> fBinding;
};

}  // namespace vesk
