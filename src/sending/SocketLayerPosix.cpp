#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sending/Failures.h"
#include "sending/SocketLayerPosix.h"
#include "sending/SystemSocketLayer.h"
#include "texts/Utf.h"

namespace vesk {

namespace {
// Codes some resolvers lack; a stand-in that no resolver gives takes their place.
#if defined(EAI_NODATA)
constexpr int EaiNoData = EAI_NODATA;
#else
// This value and the one for EaiAddrFamily must differ, or the earlier of their two rows in
// EaiRows would hide the later.
constexpr int EaiNoData = INT_MIN + 1;
#endif
#if defined(EAI_ADDRFAMILY)
constexpr int EaiAddrFamily = EAI_ADDRFAMILY;
#else
constexpr int EaiAddrFamily = INT_MIN + 2;
#endif

// errno and EAI_* values, by name on both sides: Linux numbers are not BSD numbers
struct TErrorRow {
    int System, Winsock;
};
// The first matching row wins, so where a system gives two names the same value the earlier row
// decides. A new row needs a Winsock number that IsShownSocketError accepts, or the assertion
// below stops the build.
constexpr TErrorRow ErrnoRows[] = {
    {EINTR, WinsockError::Interrupted},
    {EBADF, WinsockError::BadFile},
    {EACCES, WinsockError::AccessDenied},
    {EFAULT, WinsockError::BufferFault},
    {EINVAL, WinsockError::InvalidArgument},
    {EMFILE, WinsockError::TooManyOpenFiles},
    {EWOULDBLOCK, WinsockError::WouldBlock},
    {EINPROGRESS, WinsockError::InProgress},
    {EALREADY, WinsockError::AlreadyInProgress},
    {ENOTSOCK, WinsockError::NotASocket},
    {EDESTADDRREQ, WinsockError::DestinationRequired},
    {EMSGSIZE, WinsockError::MessageTooLong},
    {EPROTOTYPE, WinsockError::WrongProtocolType},
    {ENOPROTOOPT, WinsockError::BadProtocolOption},
    {EPROTONOSUPPORT, WinsockError::ProtocolNotSupported},
    {ESOCKTNOSUPPORT, WinsockError::SocketTypeNotSupported},
    {EOPNOTSUPP, WinsockError::OperationNotSupported},
    {EPFNOSUPPORT, WinsockError::ProtocolFamilyNotSupported},
    {EAFNOSUPPORT, WinsockError::AddressFamilyNotSupported},
    {EADDRINUSE, WinsockError::AddressInUse},
    {EADDRNOTAVAIL, WinsockError::AddressNotAvailable},
    {ENETDOWN, WinsockError::NetworkDown},
    {ENETUNREACH, WinsockError::NetworkUnreachable},
    {ENETRESET, WinsockError::NetworkReset},
    {ECONNABORTED, WinsockError::ConnectionAborted},
    {ECONNRESET, WinsockError::ConnectionReset},
    {ENOBUFS, WinsockError::NoBufferSpace},
    {EISCONN, WinsockError::IsConnected},
    {ENOTCONN, WinsockError::NotConnected},
    {ESHUTDOWN, WinsockError::ShutDown},
    {ETOOMANYREFS, WinsockError::TooManyReferences},
    {ETIMEDOUT, WinsockError::TimedOut},
    {ECONNREFUSED, WinsockError::ConnectionRefused},
    {ELOOP, WinsockError::Loop},
    {ENAMETOOLONG, WinsockError::NameTooLong},
    {EHOSTDOWN, WinsockError::HostDown},
    {EHOSTUNREACH, WinsockError::HostUnreachable},
    {ENOTEMPTY, WinsockError::NotEmpty},
    {EUSERS, WinsockError::TooManyUsers},
    {EDQUOT, WinsockError::DiskQuota},
    {ESTALE, WinsockError::Stale},
    {EREMOTE, WinsockError::Remote},
};

// Being constexpr, it lets both tables be checked while compiling, at no cost when the program
// runs.
constexpr bool AllShown(const TErrorRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!IsShownSocketError(rows[i].Winsock)) return false;
    return true;
}
static_assert(AllShown(ErrnoRows, std::size(ErrnoRows)),
              "every Winsock number the errno map yields has its text, or is shown without one");

constexpr TErrorRow EaiRows[] = {
    {EAI_NONAME, WinsockError::HostNotFound},
    {EAI_AGAIN, WinsockError::TryAgain},
    {EAI_FAIL, WinsockError::NoRecovery},
    {EaiNoData, WinsockError::NoData},
    {EAI_BADFLAGS, WinsockError::InvalidArgument},
    {EAI_FAMILY, WinsockError::AddressFamilyNotSupported},
    {EAI_SOCKTYPE, WinsockError::SocketTypeNotSupported},
    {EAI_SERVICE, WinsockError::TypeNotFound},
    {EAI_MEMORY, WinsockError::NotEnoughMemory},
    {EaiAddrFamily, WinsockError::Unnumbered},
};
static_assert(AllShown(EaiRows, std::size(EaiRows)),
              "every Winsock number the lookup map yields has its text, or is shown without one");

}  // namespace

// Scans the rows by the system's number. EMSGSIZE, for example, comes out as MessageTooLong, which
// is the number TIdSocketHandle::SendTo compares with to raise its own exception for an oversized
// datagram.
int WinsockErrorOfErrno(int e) {
    for (const TErrorRow& row : ErrnoRows)
        if (row.System == e) return row.Winsock;
    return e;
}

// EAI_SYSTEM means the real cause is in errno, so SystemCode keeps that number untranslated and
// Error stays unset; ResolveHost then throws it as an OS error. With EAI_AGAIN, savedErrno is
// ignored and Error becomes TryAgain.
TLookupResult LookupResultOfEai(int eaiCode, int savedErrno) {
    TLookupResult result;
    if (eaiCode == EAI_SYSTEM) {
        result.SystemError = true;
        result.SystemCode = savedErrno;
        return result;
    }
    result.Error = eaiCode;  // a code without a row keeps its own number
    for (const TErrorRow& row : EaiRows) {
        if (row.System != eaiCode) continue;
        result.Error = row.Winsock;
        break;
    }
    return result;
}

namespace {

// The vesk:: qualifier reaches the shared template; unqualified, the name would find this function
// first.
sockaddr_in ToSockaddr(const TSockAddrIn& a) { return vesk::ToSockaddr<sockaddr_in>(a, AF_INET); }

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
        // MSG_NOSIGNAL makes a broken connection come back as an error number instead of a signal
        // that could end the process.
        ssize_t sent = ::sendto(int(s), data, std::size_t(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // BSD-style stacks refuse an address on a connected socket; its peer is the same
        if (sent < 0 && errno == EISCONN)
            sent = ::send(int(s), data, std::size_t(length), MSG_NOSIGNAL);
        if (sent < 0) return Fail(SocketError);
        // The count cannot exceed length, which is itself an int, so narrowing loses nothing.
        return int(sent);
    }

    int Shutdown(TSocket s) override { return Check(::shutdown(int(s), SHUT_WR)); }

    int CloseSocket(TSocket s) override { return Check(::close(int(s))); }

    TLookupResult GetAddrInfo(const std::u16string& host) override {
        // a name cut short at an embedded NUL would be some other host
        if (host.find(u'\0') != std::u16string::npos) return LookupResultOfEai(EAI_NONAME, 0);
        addrinfo want;
        std::memset(&want, 0, sizeof want);
        // These hints keep IPv6 entries out and name a single socket type, since a lookup without
        // one may list the same address once per type.
        want.ai_family = AF_INET;
        want.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string name = Utf16ToUtf8(host);
        // Cleared so that an errno left by some earlier call is not reported as the cause of an
        // EAI_SYSTEM failure.
        errno = 0;
        const int rc = ::getaddrinfo(name.c_str(), nullptr, &want, &list);
        const int savedErrno = errno;
        if (rc != 0) return LookupResultOfEai(rc, savedErrno);
        TLookupResult result;
        for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
            // An entry that is not IPv4 or has no address is passed over. If none remains, the
            // result has neither error nor addresses, and ResolveHost raises NoData for it.
            if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
            result.Addresses.push_back(
                FromSockaddr(*reinterpret_cast<const sockaddr_in*>(p->ai_addr)).Address);
        }
        ::freeaddrinfo(list);
        return result;
    }

private:
    // Reads errno as it stands, so it must be called before another system call can overwrite the
    // failed call's value.
    int ErrorNow() override { return WinsockErrorOfErrno(errno); }
};

}  // namespace

TSocketLayer& SystemSocketLayer() {
    // Built at the first call and shared by every later caller.
    static TPosixSocketLayer layer;
    return layer;
}

}  // namespace vesk
