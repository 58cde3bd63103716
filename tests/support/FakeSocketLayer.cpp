#include "FakeSocketLayer.h"

#include <algorithm>

namespace vesk::support {

std::vector<std::string> TFakeSocketLayer::CallNames() const {
    std::vector<std::string> names;
    for (const auto& c : Calls) names.push_back(c.Name);
    return names;
}

int TFakeSocketLayer::Count(const std::string& name) const {
    return int(
        std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Name == name; }));
}

const TFakeSocketLayer::TCall* TFakeSocketLayer::Last(const std::string& name) const {
    for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
        if (it->Name == name) return &*it;
    return nullptr;
}

bool TFakeSocketLayer::Fails(const std::string& name) {
    const int n = ++fCounts[name];
    auto& planned = fFailures[name];
    auto it = planned.find(n);
    if (it == planned.end()) return false;
    fLastError = it->second;
    planned.erase(it);
    return true;
}

TFakeSocketLayer::TCall& TFakeSocketLayer::Record(std::string name, TSocket s) {
    Calls.push_back(TCall{});
    Calls.back().Name = std::move(name);
    Calls.back().Socket = s;
    return Calls.back();
}

int TFakeSocketLayer::CheckOpen(TSocket s) {
    if (fOpen.count(s)) return 0;
    fLastError = 10038;
    return SocketError;
}

TSocket TFakeSocketLayer::Socket() {
    auto& call = Record("socket", InvalidSocket);
    if (Fails("socket")) return InvalidSocket;
    const TSocket s = fNextSocket++;
    fOpen.insert(s);
    fStates[s] = {};
    call.Socket = s;
    return s;
}

int TFakeSocketLayer::Bind(TSocket s, const TSockAddrIn& local) {
    Record("bind", s).Address = local;
    if (CheckOpen(s) || Fails("bind")) return SocketError;
    auto& st = fStates[s];
    st.Bound = true;
    st.Local = local;
    if (st.Local.Port == 0) st.Local.Port = fNextPort++;
    return 0;
}

int TFakeSocketLayer::GetSockName(TSocket s, TSockAddrIn& local) {
    Record("getsockname", s);
    if (CheckOpen(s) || Fails("getsockname")) return SocketError;
    local = fStates[s].Local;
    if (fStates[s].Connected && local.Address == TIPv4{}) local.Address = {127, 0, 0, 1};
    return 0;
}

int TFakeSocketLayer::Connect(TSocket s, const TSockAddrIn& peer) {
    Record("connect", s).Address = peer;
    if (CheckOpen(s) || Fails("connect")) return SocketError;
    fStates[s].Peer = peer;
    fStates[s].Connected = true;
    return 0;
}

int TFakeSocketLayer::GetPeerName(TSocket s, TSockAddrIn& peer) {
    Record("getpeername", s);
    if (CheckOpen(s) || Fails("getpeername")) return SocketError;
    peer = fStates[s].Peer;
    return 0;
}

int TFakeSocketLayer::SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) {
    auto& call = Record("sendto", s);
    call.Address = to;
    call.Data.assign(static_cast<const char*>(data), std::size_t(length));
    if (CheckOpen(s) || Fails("sendto")) return SocketError;
    if (!fShortSends.empty()) {
        const int n = fShortSends.front();
        fShortSends.pop_front();
        return n;
    }
    return length;
}

int TFakeSocketLayer::Shutdown(TSocket s) {
    Record("shutdown", s);
    if (CheckOpen(s) || Fails("shutdown")) return SocketError;
    return 0;
}

int TFakeSocketLayer::CloseSocket(TSocket s) {
    Record("closesocket", s);
    if (CheckOpen(s)) return SocketError;
    fOpen.erase(s);
    fStates.erase(s);
    return Fails("closesocket") ? SocketError : 0;
}

TLookupResult TFakeSocketLayer::GetAddrInfo(const std::u16string& host) {
    auto& call = Record("getaddrinfo", InvalidSocket);
    call.Host = host;
    if (Fails("getaddrinfo")) {
        TLookupResult failed;
        failed.Error = fLastError;
        return failed;
    }
    auto it = fNames.find(host);
    if (it == fNames.end()) {
        TLookupResult notFound;
        notFound.Error = 11001;
        return notFound;
    }
    return it->second;
}

}  // namespace vesk::support
