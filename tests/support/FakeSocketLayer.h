// A scripted socket layer: records every call, fails whichever call it is told to.
#pragma once

#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sending/SocketLayer.h"

namespace vesk::support {

// The socket layer's calls, as the fake records them.
enum class TCallName {
    Socket,
    Bind,
    GetSockName,
    Connect,
    GetPeerName,
    SendTo,
    Shutdown,
    CloseSocket,
    GetAddrInfo
};
// The system call's own name ("getsockname"), for test messages.
const char* NameOf(TCallName name);
std::ostream& operator<<(std::ostream& os, TCallName name);

class TFakeSocketLayer : public TSocketLayer {
public:
    struct TCall {
        TCallName Name;
        TSocket Socket = InvalidSocket;
        TSockAddrIn Address;
        std::string Data;
        std::u16string Host;
    };

    // The nth call of that name from now on (1 for the next) fails with this error number;
    // for TCallName::GetAddrInfo the number is the lookup's error.
    void FailAt(TCallName name, int nth, int error) {
        fFailures[name][fCounts[name] + nth] = error;
    }
    void FailNext(TCallName name, int error) { FailAt(name, 1, error); }
    // The next sendto reports this many bytes sent.
    void ShortSend(int count) { fShortSends.push_back(count); }
    // What a lookup of this name answers; any other name is not found.
    void SetName(const std::u16string& host, TLookupResult result) {
        fNames[host] = std::move(result);
    }

    std::vector<TCallName> CallNames() const;
    int Count(TCallName name) const;
    const TCall* Last(TCallName name) const;
    const std::set<TSocket>& OpenSockets() const { return fOpen; }
    void ClearCalls() { Calls.clear(); }

    std::vector<TCall> Calls;

    TSocket Socket() override;
    int Bind(TSocket s, const TSockAddrIn& local) override;
    int GetSockName(TSocket s, TSockAddrIn& local) override;
    int Connect(TSocket s, const TSockAddrIn& peer) override;
    int GetPeerName(TSocket s, TSockAddrIn& peer) override;
    int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) override;
    int Shutdown(TSocket s) override;
    int CloseSocket(TSocket s) override;
    TLookupResult GetAddrInfo(const std::u16string& host) override;
    int LastError() override { return fLastError; }

private:
    bool Fails(TCallName name);
    TCall& Record(TCallName name, TSocket s);
    int CheckOpen(TSocket s);

    struct TSocketState {
        TSockAddrIn Local;
        TSockAddrIn Peer;
        bool Bound = false, Connected = false;
    };
    std::map<TCallName, std::map<int, int>> fFailures;
    std::map<TCallName, int> fCounts;
    std::deque<int> fShortSends;
    std::map<std::u16string, TLookupResult> fNames;
    std::set<TSocket> fOpen;
    std::map<TSocket, TSocketState> fStates;
    TSocket fNextSocket = 100;
    std::uint16_t fNextPort = 50000;
    int fLastError = 0;
};

}  // namespace vesk::support
