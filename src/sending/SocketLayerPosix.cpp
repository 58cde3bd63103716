#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketLayerPosix.h"
#include "SystemSocketLayer.h"
#include "Utf.h"

namespace vesk {

namespace {
// Codes some resolvers lack; a stand-in that no resolver gives takes their place.
#if defined(EAI_NODATA)
constexpr int EaiNoData = EAI_NODATA;
#else
constexpr int EaiNoData = INT_MIN + 1;
#endif
#if defined(EAI_ADDRFAMILY)
constexpr int EaiAddrFamily = EAI_ADDRFAMILY;
#else
constexpr int EaiAddrFamily = INT_MIN + 2;
#endif
}  // namespace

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
        case EaiNoData: result.Error = 11004; break;
        case EAI_BADFLAGS: result.Error = 10022; break;
        case EAI_FAMILY: result.Error = 10047; break;
        case EAI_SOCKTYPE: result.Error = 10044; break;
        case EAI_SERVICE: result.Error = 10109; break;
        case EAI_MEMORY: result.Error = 8; break;
        case EaiAddrFamily: result.Error = 0; break;
        case EAI_SYSTEM:
            result.SystemError = true;
            result.SystemCode = savedErrno;
            break;
        default: result.Error = eaiCode; break;
    }
    return result;
}

namespace {

using detail::FromSockaddr;

sockaddr_in ToSockaddr(const TSockAddrIn& a) { return detail::ToSockaddr<sockaddr_in>(a, AF_INET); }

class TPosixSocketLayer final : public detail::TSystemSocketLayer {
public:
    TSocket Socket() override {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return Fail(InvalidSocket);
        return s;
    }

    int Bind(TSocket s, const TSockAddrIn& local) override {
        const sockaddr_in sa = ToSockaddr(local);
        return Check(::bind(int(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    int GetSockName(TSocket s, TSockAddrIn& local) override {
        return ReadName<sockaddr_in, socklen_t>(local, [s](sockaddr_in* sa, socklen_t* length) {
            return ::getsockname(int(s), reinterpret_cast<sockaddr*>(sa), length);
        });
    }

    int Connect(TSocket s, const TSockAddrIn& peer) override {
        const sockaddr_in sa = ToSockaddr(peer);
        return Check(::connect(int(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    // Linux takes a connect to port 0 and then says there is no peer: that answer stands.
    int GetPeerName(TSocket s, TSockAddrIn& peer) override {
        return ReadName<sockaddr_in, socklen_t>(peer, [s](sockaddr_in* sa, socklen_t* length) {
            return ::getpeername(int(s), reinterpret_cast<sockaddr*>(sa), length);
        });
    }

    int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) override {
        const sockaddr_in sa = ToSockaddr(to);
        ssize_t sent = ::sendto(int(s), data, std::size_t(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // BSD-style stacks refuse an address on a connected socket; its peer is the same
        if (sent < 0 && errno == EISCONN)
            sent = ::send(int(s), data, std::size_t(length), MSG_NOSIGNAL);
        if (sent < 0) return Fail(SocketError);
        return int(sent);
    }

    int Shutdown(TSocket s) override { return Check(::shutdown(int(s), SHUT_WR)); }

    int CloseSocket(TSocket s) override { return Check(::close(int(s))); }

    TLookupResult GetAddrInfo(const std::u16string& host) override {
        // a name cut short at an embedded NUL would be some other host
        if (host.find(u'\0') != std::u16string::npos) return LookupResultOfEai(EAI_NONAME, 0);
        addrinfo want;
        std::memset(&want, 0, sizeof want);
        want.ai_family = AF_INET;
        want.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string name = Utf16ToUtf8(host);
        errno = 0;
        const int rc = ::getaddrinfo(name.c_str(), nullptr, &want, &list);
        const int savedErrno = errno;
        if (rc != 0) return LookupResultOfEai(rc, savedErrno);
        TLookupResult result;
        for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
            if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
            result.Addresses.push_back(
                FromSockaddr(*reinterpret_cast<const sockaddr_in*>(p->ai_addr)).Address);
        }
        ::freeaddrinfo(list);
        return result;
    }

private:
    int ErrorNow() override { return WinsockErrorOfErrno(errno); }
};

}  // namespace

TSocketLayer& SystemSocketLayer() {
    static TPosixSocketLayer layer;
    return layer;
}

}  // namespace vesk
