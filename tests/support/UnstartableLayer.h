// A socket layer whose library cannot be started, for the start-up failure of the program.
#pragma once

#include "sending/Failures.h"
#include "sending/SocketLayer.h"

namespace vesk::support {

// Fails at the first step: Startup throws EIdSocketError with 10091, so a program that starts the
// library first gets no further. The other calls touch no system socket: each gives its failure
// value, InvalidSocket, SocketError or an empty lookup result, and LastError answers 10093
// whatever came before.
class TUnstartableLayer : public TSocketLayer {
public:
    void Startup() override { throw EIdSocketError(10091); }
    TSocket Socket() override { return InvalidSocket; }
    int Bind(TSocket, const TSockAddrIn&) override { return SocketError; }
    int GetSockName(TSocket, TSockAddrIn&) override { return SocketError; }
    int Connect(TSocket, const TSockAddrIn&) override { return SocketError; }
    int GetPeerName(TSocket, TSockAddrIn&) override { return SocketError; }
    int SendTo(TSocket, const void*, int, const TSockAddrIn&) override { return SocketError; }
    int Shutdown(TSocket) override { return SocketError; }
    int CloseSocket(TSocket) override { return SocketError; }
    TLookupResult GetAddrInfo(const std::u16string&) override { return {}; }
    int LastError() override { return 10093; }
};

}  // namespace vesk::support
