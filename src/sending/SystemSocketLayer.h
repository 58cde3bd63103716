// What the system socket layers share. Include after the system's socket headers.
#pragma once

#include <cstring>

#include "SocketLayer.h"

namespace vesk::detail {

// The system's sockaddr_in from ours, the port in network order whatever the host's.
template <typename SockaddrIn>
SockaddrIn ToSockaddr(const TSockAddrIn& a, int family) {
    SockaddrIn sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = static_cast<decltype(sa.sin_family)>(family);
    const unsigned char port[2] = {static_cast<unsigned char>(a.Port >> 8),
                                   static_cast<unsigned char>(a.Port)};
    std::memcpy(&sa.sin_port, port, 2);
    std::memcpy(&sa.sin_addr, a.Address.data(), 4);
    return sa;
}

template <typename SockaddrIn>
TSockAddrIn FromSockaddr(const SockaddrIn& sa) {
    TSockAddrIn a;
    std::memcpy(a.Address.data(), &sa.sin_addr, 4);
    unsigned char port[2];
    std::memcpy(port, &sa.sin_port, 2);
    a.Port = static_cast<std::uint16_t>(port[0] << 8 | port[1]);
    return a;
}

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
