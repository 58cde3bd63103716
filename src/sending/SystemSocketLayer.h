// What the system socket layers share. Include after the system's socket headers.
#pragma once

#include <cstring>

#include "sending/SocketLayer.h"
#include "sending/SystemSockaddr.h"

namespace vesk::detail {

// Notes the error number of a failed call at once, before anything else can change it.
class TSystemSocketLayer : public TSocketLayer {
public:
    int LastError() final { return fLastError; }

protected:
    // The Winsock number of the failure of the call just made.
    virtual int ErrorNow() = 0;

    template <typename T>
    T Fail(T value) {
        fLastError = ErrorNow();
        return value;
    }
    int Check(int rc) { return rc < 0 ? Fail(SocketError) : 0; }

    // getsockname or getpeername: call(address, length) fills the system's record.
    template <typename SockaddrIn, typename Length, typename Call>
    int ReadName(TSockAddrIn& out, Call call) {
        SockaddrIn sa;
        std::memset(&sa, 0, sizeof sa);
        Length length = sizeof sa;
        if (call(&sa, &length) < 0) return Fail(SocketError);
        out = FromSockaddr(sa);
        return 0;
    }

private:
    int fLastError = 0;
};

}  // namespace vesk::detail
