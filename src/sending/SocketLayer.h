// The Berkeley-style socket operations the UDP client stands on. Errors come out in
// Winsock numbering whatever the system beneath.
#pragma once

#include <string>

#include "sending/SocketAddress.h"

namespace vesk {

class TSocketLayer {
public:
    virtual ~TSocketLayer() = default;
    // Loads and starts the system's socket library; raises when that fails.
    virtual void Startup() {}
    // A new IPv4 datagram socket.
    virtual TSocket Socket() = 0;
    virtual int Bind(TSocket s, const TSockAddrIn& local) = 0;
    virtual int GetSockName(TSocket s, TSockAddrIn& local) = 0;
    virtual int Connect(TSocket s, const TSockAddrIn& peer) = 0;
    virtual int GetPeerName(TSocket s, TSockAddrIn& peer) = 0;
    // One datagram with no flags of the caller's; gives the number of bytes sent. (The POSIX
    // layer adds MSG_NOSIGNAL: a send must fail with a number, as Winsock's does, and never
    // raise SIGPIPE.)
    virtual int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) = 0;
    // Shuts down sending.
    virtual int Shutdown(TSocket s) = 0;
    virtual int CloseSocket(TSocket s) = 0;
    // The IPv4 addresses of a host name, asked for as a stream socket's; the system's list is
    // freed before this returns.
    virtual TLookupResult GetAddrInfo(const std::u16string& host) = 0;
    // The error number of the last failed call of this layer.
    virtual int LastError() = 0;
};

// The system's own socket layer, one for the process.
TSocketLayer& SystemSocketLayer();

}  // namespace vesk
