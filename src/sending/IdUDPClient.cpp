#include "IdUDPClient.h"

#include "Failures.h"
#include "FieldTextRules.h"

namespace vesk {

TIdUDPClient::TIdUDPClient(TSocketLayer& layer) : fLayer(layer) { fLayer.Startup(); }

TIdUDPClient::~TIdUDPClient() {
    Disconnect();
    fBinding.reset();
}

void TIdUDPClient::SetHost(const std::u16string& host) {
    if (Connected() && host != fHost) Disconnect();
    fHost = host;
}

void TIdUDPClient::SetPort(std::uint16_t port) {
    if (Connected() && port != fPort) Disconnect();
    fPort = port;
}

bool TIdUDPClient::Connected() const noexcept {
    return fConnected && fBinding && fBinding->HandleAllocated();
}

void TIdUDPClient::Disconnect() noexcept {
    if (!Connected()) return;
    fBinding->CloseSocket();
    fConnected = false;
}

TIPv4 TIdUDPClient::ResolveHost(const std::u16string& host) {
    if (IsLocalhost(host)) return {127, 0, 0, 1};
    if (const auto literal = TryParseLiteralIPv4(host)) return *literal;
    const TLookupResult result = fLayer.GetAddrInfo(host);
    if (result.SystemError) throw EOSError(result.SystemCode);
    if (result.Error) RaiseSocketError(*result.Error);
    // a resolver that answers with no address has no data for the name
    if (result.Addresses.empty()) RaiseSocketError(WinsockError::NoData);
    return result.Addresses.front();
}

void TIdUDPClient::EnsureBoundSocket() {
    if (!fBinding) fBinding = std::make_unique<TIdSocketHandle>(fLayer);
    if (fBinding->HandleAllocated()) return;
    fBinding->AllocateSocket();
    fBinding->Bind();
}

void TIdUDPClient::Connect() {
    if (Connected()) Disconnect();
    const TIPv4 address = ResolveHost(fHost);
    EnsureBoundSocket();
    fBinding->SetPeer(TSockAddrIn{address, fPort});
    fBinding->Connect();
    fConnected = true;
}

TSentDatagram TIdUDPClient::Send(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text) bytes += c < 0x80 ? char(c) : '?';
    const TSockAddrIn to{ResolveHost(fHost), fPort};
    EnsureBoundSocket();
    const int sent = fBinding->SendTo(to, bytes);
    if (sent < int(bytes.size())) throw EIdNotAllBytesSent();
    return TSentDatagram{std::move(bytes), fBinding->Local(), to};
}

}  // namespace vesk
