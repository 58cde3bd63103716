#include "sending/IdUDPClient.h"

#include <algorithm>

#include "sending/Failures.h"
#include "texts/FieldTextRules.h"

namespace vesk {

TIdUDPClient::TIdUDPClient(TSocketLayer& layer) : fLayer(layer) { fLayer.Startup(); }

TIdUDPClient::~TIdUDPClient() { Disconnect(); }

void TIdUDPClient::SetHost(std::u16string_view host) {
    if (host == fHost) return;
    Disconnect();
    fHost.assign(host);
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

TIPv4 TIdUDPClient::ResolveHost() {
    if (const auto literal = TryReadLiteralHost(fHost)) return *literal;
    const TLookupResult result = fLayer.GetAddrInfo(fHost);
    if (result.SystemError) throw EOSError(result.SystemCode);
    // Presence is tested, not the number, so a recorded error of 0 still raises.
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
    const TIPv4 address = ResolveHost();
    EnsureBoundSocket();
    fBinding->SetPeer(TSockAddrIn{address, fPort});
    fBinding->Connect();
    fConnected = true;
}

TSentDatagram TIdUDPClient::Send(std::u16string_view text) {
    std::string bytes(text.size(), '\0');
    // One byte per UTF-16 unit: "a", U+00E9 and "5" become "a?5", and a surrogate pair becomes two
    // question marks.
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](char16_t c) { return c < 0x80 ? char(c) : '?'; });
    const TSockAddrIn to{ResolveHost(), fPort};
    EnsureBoundSocket();
    const int sent = fBinding->SendTo(to, bytes);
    if (sent < int(bytes.size())) throw EIdNotAllBytesSent();
    return TSentDatagram{std::move(bytes), fBinding->Local(), to};
}

}  // namespace vesk
