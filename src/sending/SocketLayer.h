// The Berkeley-style socket operations the UDP client stands on. Errors come out in
// Winsock numbering whatever the system beneath.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FieldTexts.h"

namespace vesk {

using TSocket = std::intptr_t;
constexpr TSocket InvalidSocket = -1;
constexpr int SocketError = -1;

// The values are the ones Winsock and Linux share.
constexpr int AF_INET_ = 2;
constexpr int SOCK_STREAM_ = 1;
constexpr int SOCK_DGRAM_ = 2;
constexpr int SD_SEND_ = 1;

struct TSockAddrIn {
    TIPv4 Address{};
    std::uint16_t Port = 0;  // host byte order here; the layer converts
    bool operator==(const TSockAddrIn&) const = default;
};

struct TAddrInfoHints {
    int Flags = 0;
    int Family = AF_INET_;
    int SocketType = SOCK_STREAM_;
    int Protocol = 0;
};

struct TLookupResult {
    std::optional<int> Error;  // a Winsock number, which may be 0; none on success
    bool SystemError = false;  // the resolver failed in the system itself
    int SystemCode = 0;        // with SystemError: the OS error code
    std::vector<TIPv4> Addresses;
};

class TSocketLayer {
public:
    virtual ~TSocketLayer() = default;
    // Loads and starts the system's socket library; raises when that fails.
    virtual void Startup() {}
    virtual TSocket Socket(int family, int type, int protocol) = 0;
    virtual int Bind(TSocket s, const TSockAddrIn& local) = 0;
    virtual int GetSockName(TSocket s, TSockAddrIn& local) = 0;
    virtual int Connect(TSocket s, const TSockAddrIn& peer) = 0;
    virtual int GetPeerName(TSocket s, TSockAddrIn& peer) = 0;
    virtual int SendTo(TSocket s, const void* data, int length, int flags, const TSockAddrIn& to) = 0;
    virtual int Shutdown(TSocket s, int how) = 0;
    virtual int CloseSocket(TSocket s) = 0;
    // Looks a host name up; the answer's list is freed before this returns.
    virtual TLookupResult GetAddrInfo(const std::u16string& host, const TAddrInfoHints& hints) = 0;
    // The error number of the last failed call of this layer.
    virtual int LastError() = 0;
};

// The system's own socket layer, one for the process.
TSocketLayer& SystemSocketLayer();

#if defined(_WIN32)
// A Winsock layer over the named library, which is loaded when the layer starts.
std::unique_ptr<TSocketLayer> MakeWinsockSocketLayer(const wchar_t* library);
#endif

#if !defined(_WIN32)
// Winsock numbering of a Berkeley errno value; an errno without a Winsock
// counterpart keeps its own number.
int WinsockErrorOfErrno(int errnoValue);
// The lookup result of a failed getaddrinfo; savedErrno matters for EAI_SYSTEM only.
TLookupResult LookupResultOfEai(int eaiCode, int savedErrno);
#endif

}  // namespace vesk
