// Name lookups that an interrupt can cut short, for the runs that look names up.
#pragma once

#include <string>

#include "console/Stop.h"
#include "sending/SocketLayer.h"

namespace vesk::cli {

// A socket layer whose one call that may wait without end, the name lookup, is open to an
// interrupt.
class TInterruptibleLookups final : public TSocketLayer {
public:
    explicit TInterruptibleLookups(TSocketLayer& system) : fSystem(system) {}
    void Startup() override { fSystem.Startup(); }
    TSocket Socket() override { return fSystem.Socket(); }
    int Bind(TSocket s, const TSockAddrIn& local) override { return fSystem.Bind(s, local); }
    int GetSockName(TSocket s, TSockAddrIn& local) override {
        return fSystem.GetSockName(s, local);
    }
    int Connect(TSocket s, const TSockAddrIn& peer) override { return fSystem.Connect(s, peer); }
    int GetPeerName(TSocket s, TSockAddrIn& peer) override { return fSystem.GetPeerName(s, peer); }
    int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) override {
        return fSystem.SendTo(s, data, length, to);
    }
    int Shutdown(TSocket s) override { return fSystem.Shutdown(s); }
    int CloseSocket(TSocket s) override { return fSystem.CloseSocket(s); }
    TLookupResult GetAddrInfo(const std::u16string& host) override {
        TMayWait lookingUp;
        return fSystem.GetAddrInfo(host);
    }
    int LastError() override { return fSystem.LastError(); }

private:
    TSocketLayer& fSystem;
};

}  // namespace vesk::cli
