// A scripted socket layer: records every call, fails whichever call it is told to.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SocketLayer.h"

namespace vesk::support {

class TFakeSocketLayer : public TSocketLayer {
public:
    struct TCall {
        std::string Name;
        TSocket Socket = InvalidSocket;
        TSockAddrIn Address;
        std::string Data;
        std::u16string Host;
    };

    // The nth call of that name from now on (1 for the next) fails with this error number;
    // for "getaddrinfo" the number is the lookup's error.
    void FailAt(const std::string& name, int nth, int error) {
        fFailures[name][fCounts[name] + nth] = error;
    }
    void FailNext(const std::string& name, int error) { FailAt(name, 1, error); }
    // The next sendto reports this many bytes sent.
    void ShortSend(int count) { fShortSends.push_back(count); }
    // What a lookup of this name answers; any other name is not found.
    void SetName(const std::u16string& host, TLookupResult result) {
        fNames[host] = std::move(result);
    }

    std::vector<std::string> CallNames() const;
    int Count(const std::string& name) const;
    const TCall* Last(const std::string& name) const;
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
    bool Fails(const std::string& name);
    TCall& Record(std::string name, TSocket s);
    int CheckOpen(TSocket s);

    struct TSocketState {
        TSockAddrIn Local;
        TSockAddrIn Peer;
        bool Bound = false, Connected = false;
    };
    std::map<std::string, std::map<int, int>> fFailures;
    std::map<std::string, int> fCounts;
    std::deque<int> fShortSends;
    std::map<std::u16string, TLookupResult> fNames;
    std::set<TSocket> fOpen;
    std::map<TSocket, TSocketState> fStates;
    TSocket fNextSocket = 100;
    std::uint16_t fNextPort = 50000;
    int fLastError = 0;
};

}  // namespace vesk::support
