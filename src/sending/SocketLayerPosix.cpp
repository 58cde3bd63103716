#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketLayer.h"
#include "Utf.h"

namespace vesk {

int WinsockErrorOfErrno(int e) {
    switch (e) {
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: return 10024;
        case EWOULDBLOCK: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case ESOCKTNOSUPPORT: return 10044;
        case EOPNOTSUPP: return 10045;
        case EPFNOSUPPORT: return 10046;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETOOMANYREFS: return 10059;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case ELOOP: return 10062;
        case ENAMETOOLONG: return 10063;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        case ENOTEMPTY: return 10066;
        case EUSERS: return 10068;
        case EDQUOT: return 10069;
        case ESTALE: return 10070;
        case EREMOTE: return 10071;
        default: return e;
    }
}

TLookupResult LookupResultOfEai(int eaiCode, int savedErrno) {
    TLookupResult result;
    switch (eaiCode) {
        case EAI_NONAME: result.Error = 11001; break;
        case EAI_AGAIN: result.Error = 11002; break;
        case EAI_FAIL: result.Error = 11003; break;
#ifdef EAI_NODATA
        case EAI_NODATA: result.Error = 11004; break;
#endif
        case EAI_BADFLAGS: result.Error = 10022; break;
        case EAI_FAMILY: result.Error = 10047; break;
        case EAI_SOCKTYPE: result.Error = 10044; break;
        case EAI_SERVICE: result.Error = 10109; break;
        case EAI_MEMORY: result.Error = 8; break;
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: result.Error = 0; break;
#endif
        case EAI_SYSTEM:
            result.SystemError = true;
            result.SystemCode = savedErrno;
            break;
        default: result.Error = eaiCode; break;
    }
    return result;
}

namespace {

sockaddr_in ToSockaddr(const TSockAddrIn& a) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(a.Port);
    std::memcpy(&sa.sin_addr, a.Address.data(), 4);
    return sa;
}

TSockAddrIn FromSockaddr(const sockaddr_in& sa) {
    TSockAddrIn a;
    std::memcpy(a.Address.data(), &sa.sin_addr, 4);
    a.Port = ntohs(sa.sin_port);
    return a;
}

class TPosixSocketLayer final : public TSocketLayer {
public:
    TSocket Socket(int family, int type, int protocol) override {
        const int s = ::socket(family == AF_INET_ ? AF_INET : family,
                               type == SOCK_DGRAM_ ? SOCK_DGRAM : type, protocol);
        if (s < 0) return Fail(InvalidSocket);
        return s;
    }

    int Bind(TSocket s, const TSockAddrIn& local) override {
        const sockaddr_in sa = ToSockaddr(local);
        return Check(::bind(int(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    int GetSockName(TSocket s, TSockAddrIn& local) override {
        return ReadName(s, local, ::getsockname);
    }

    int Connect(TSocket s, const TSockAddrIn& peer) override {
        const sockaddr_in sa = ToSockaddr(peer);
        return Check(::connect(int(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    // Linux takes a connect to port 0 and then says there is no peer: that answer stands.
    int GetPeerName(TSocket s, TSockAddrIn& peer) override { return ReadName(s, peer, ::getpeername); }

    int SendTo(TSocket s, const void* data, int length, int flags, const TSockAddrIn& to) override {
        const sockaddr_in sa = ToSockaddr(to);
        ssize_t sent = ::sendto(int(s), data, std::size_t(length), flags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // BSD-style stacks refuse an address on a connected socket; its peer is the same
        if (sent < 0 && errno == EISCONN) sent = ::send(int(s), data, std::size_t(length), flags | MSG_NOSIGNAL);
        if (sent < 0) return Fail(SocketError);
        return int(sent);
    }

    int Shutdown(TSocket s, int how) override {
        return Check(::shutdown(int(s), how == SD_SEND_ ? SHUT_WR : how));
    }

    int CloseSocket(TSocket s) override { return Check(::close(int(s))); }

    TLookupResult GetAddrInfo(const std::u16string& host, const TAddrInfoHints& hints) override {
        // a name cut short at an embedded NUL would be some other host
        if (host.find(u'\0') != std::u16string::npos) return LookupResultOfEai(EAI_NONAME, 0);
        addrinfo want;
        std::memset(&want, 0, sizeof want);
        want.ai_flags = hints.Flags;
        want.ai_family = hints.Family == AF_INET_ ? AF_INET : hints.Family;
        want.ai_socktype = hints.SocketType == SOCK_STREAM_ ? SOCK_STREAM : hints.SocketType;
        want.ai_protocol = hints.Protocol;
        addrinfo* list = nullptr;
        const std::string name = Utf16ToUtf8(host);
        errno = 0;
        const int rc = ::getaddrinfo(name.c_str(), nullptr, &want, &list);
        const int savedErrno = errno;
        if (rc != 0) return LookupResultOfEai(rc, savedErrno);
        TLookupResult result;
        for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
            if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
            result.Addresses.push_back(FromSockaddr(*reinterpret_cast<const sockaddr_in*>(p->ai_addr)).Address);
        }
        ::freeaddrinfo(list);
        return result;
    }

    int LastError() override { return fLastError; }

private:
    template <typename T>
    T Fail(T value) {
        fLastError = WinsockErrorOfErrno(errno);
        return value;
    }
    int Check(int rc) { return rc < 0 ? Fail(SocketError) : 0; }

    template <typename F>
    int ReadName(TSocket s, TSockAddrIn& out, F call) {
        sockaddr_in sa;
        socklen_t length = sizeof sa;
        std::memset(&sa, 0, sizeof sa);
        if (call(int(s), reinterpret_cast<sockaddr*>(&sa), &length) < 0) return Fail(SocketError);
        out = FromSockaddr(sa);
        return 0;
    }

    int fLastError = 0;
};

}  // namespace

TSocketLayer& SystemSocketLayer() {
    static TPosixSocketLayer layer;
    return layer;
}

}  // namespace vesk
