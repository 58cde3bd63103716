/*
 * Each socket call is logged before anything can go wrong, so failed attempts stay in the log too.
 * Calls that take a socket are then checked against the set of open sockets, and planned failures
 * are consulted by per-name counters. Whatever survives updates a small per-socket state, from
 * which later address queries are answered. No real network is touched, and errors are left in one
 * shared last-error field.
 */
#include "FakeSocketLayer.h"

#include <algorithm>

namespace vesk::support {

const char* NameOf(TCallName name) {
    switch (name) {
        case TCallName::Socket: return "socket";
        case TCallName::Bind: return "bind";
        case TCallName::GetSockName: return "getsockname";
        case TCallName::Connect: return "connect";
        case TCallName::GetPeerName: return "getpeername";
        case TCallName::SendTo: return "sendto";
        case TCallName::Shutdown: return "shutdown";
        case TCallName::CloseSocket: return "closesocket";
        case TCallName::GetAddrInfo: return "getaddrinfo";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& os, TCallName name) { return os << NameOf(name); }

std::vector<TCallName> TFakeSocketLayer::CallNames() const {
    std::vector<TCallName> names;
    for (const auto& c : Calls) names.push_back(c.Name);
    return names;
}

int TFakeSocketLayer::Count(TCallName name) const {
    return int(
        std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Name == name; }));
}

// Searches from the newest call back. The pointer refers into Calls, so another recorded call or
// ClearCalls can invalidate it.
const TFakeSocketLayer::TCall* TFakeSocketLayer::Last(TCallName name) const {
    for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
        if (it->Name == name) return &*it;
    return nullptr;
}

// Counts the call and uses up the failure planned for that number. After three binds, FailAt(Bind,
// 2, e) is stored under 5, so the fourth bind passes and the fifth fails with e.
bool TFakeSocketLayer::Fails(TCallName name) {
    const int n = ++fCounts[name];
    auto& planned = fFailures[name];
    auto it = planned.find(n);
    if (it == planned.end()) return false;
    fLastError = it->second;
    planned.erase(it);
    return true;
}

// The reference lasts only until the next push_back, so callers fill it in before recording
// anything else.
TFakeSocketLayer::TCall& TFakeSocketLayer::Record(TCallName name, TSocket s) {
    Calls.push_back(TCall{});
    Calls.back().Name = name;
    Calls.back().Socket = s;
    return Calls.back();
}

int TFakeSocketLayer::CheckOpen(TSocket s) {
    if (fOpen.count(s)) return 0;
    fLastError = 10038;
    return SocketError;
}

TSocket TFakeSocketLayer::Socket() {
    auto& call = Record(TCallName::Socket, InvalidSocket);
    if (Fails(TCallName::Socket)) return InvalidSocket;
    const TSocket s = fNextSocket++;
    fOpen.insert(s);
    fStates[s] = {};
    call.Socket = s;
    return s;
}

int TFakeSocketLayer::Bind(TSocket s, const TSockAddrIn& local) {
    Record(TCallName::Bind, s).Address = local;
    // The open check comes first: a call on a closed socket fails without advancing the counter,
    // so planned failures keep their numbering.
    if (CheckOpen(s) || Fails(TCallName::Bind)) return SocketError;
    auto& st = fStates[s];
    st.Bound = true;
    st.Local = local;
    // Port 0 gets the next number, 50000 and then 50001, while the recorded call keeps the 0 that
    // was asked for.
    if (st.Local.Port == 0) st.Local.Port = fNextPort++;
    return 0;
}

int TFakeSocketLayer::GetSockName(TSocket s, TSockAddrIn& local) {
    Record(TCallName::GetSockName, s);
    if (CheckOpen(s) || Fails(TCallName::GetSockName)) return SocketError;
    local = fStates[s].Local;
    // A connected socket bound to the all-zero address reports loopback; the stored address stays
    // as it was bound.
    if (fStates[s].Connected && local.Address == TIPv4{}) local.Address = {127, 0, 0, 1};
    return 0;
}

int TFakeSocketLayer::Connect(TSocket s, const TSockAddrIn& peer) {
    Record(TCallName::Connect, s).Address = peer;
    if (CheckOpen(s) || Fails(TCallName::Connect)) return SocketError;
    fStates[s].Peer = peer;
    fStates[s].Connected = true;
    return 0;
}

int TFakeSocketLayer::GetPeerName(TSocket s, TSockAddrIn& peer) {
    Record(TCallName::GetPeerName, s);
    if (CheckOpen(s) || Fails(TCallName::GetPeerName)) return SocketError;
    peer = fStates[s].Peer;
    return 0;
}

int TFakeSocketLayer::SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) {
    auto& call = Record(TCallName::SendTo, s);
    call.Address = to;
    call.Data.assign(static_cast<const char*>(data), std::size_t(length));
    if (CheckOpen(s) || Fails(TCallName::SendTo)) return SocketError;
    // A scripted count is used up only by a send that gets this far. With ShortSend(3), a 10-byte
    // send returns 3 although Data holds all 10 bytes.
    if (!fShortSends.empty()) {
        const int n = fShortSends.front();
        fShortSends.pop_front();
        return n;
    }
    return length;
}

int TFakeSocketLayer::Shutdown(TSocket s) {
    Record(TCallName::Shutdown, s);
    if (CheckOpen(s) || Fails(TCallName::Shutdown)) return SocketError;
    return 0;
}

int TFakeSocketLayer::CloseSocket(TSocket s) {
    Record(TCallName::CloseSocket, s);
    if (CheckOpen(s)) return SocketError;
    // The socket is forgotten before a planned failure is looked up, so even a close that reports
    // an error leaves it out of OpenSockets.
    fOpen.erase(s);
    fStates.erase(s);
    return Fails(TCallName::CloseSocket) ? SocketError : 0;
}

TLookupResult TFakeSocketLayer::GetAddrInfo(const std::u16string& host) {
    auto& call = Record(TCallName::GetAddrInfo, InvalidSocket);
    call.Host = host;
    if (Fails(TCallName::GetAddrInfo)) {
        TLookupResult failed;
        failed.Error = fLastError;
        return failed;
    }
    auto it = fNames.find(host);
    if (it == fNames.end()) {
        TLookupResult notFound;
        // An unscripted name carries its error in the result alone; LastError keeps its earlier
        // value.
        notFound.Error = 11001;
        return notFound;
    }
    return it->second;
}

}  // namespace vesk::support
