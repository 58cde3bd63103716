// The socket layer over Winsock 2, loaded at run time so that a function the loaded
// library lacks fails the call that needs it rather than the whole program.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "sending/Failures.h"
#include "sending/SocketLayerWinsock.h"
#include "sending/SystemSocketLayer.h"
#include "texts/AnsiText.h"

namespace vesk {

namespace {

sockaddr_in ToSockaddr(const TSockAddrIn& a) { return vesk::ToSockaddr<sockaddr_in>(a, AF_INET); }

// Looks up each Winsock function by name at the moment of use, through Call where its absence is
// an error and through Find where there is another way. The library handle and the started flag
// belong to the instance, and the destructor undoes only what was done.
class TWinsockSocketLayer final : public detail::TSystemSocketLayer {
public:
    explicit TWinsockSocketLayer(const wchar_t* library) : fLibraryName(library) {}
    ~TWinsockSocketLayer() override {
        // Cleanup is owed only for a successful WSAStartup, and it must run before FreeLibrary
        // because the function lives in that library.
        if (fStarted) Call<int(WSAAPI*)()>("WSACleanup")();
        if (fLibrary) FreeLibrary(fLibrary);
    }

    void Startup() override {
        // Each TIdUDPClient calls Startup when constructed, so clients sharing this layer start
        // Winsock once between them.
        if (fStarted) return;
        if (!fLibrary) fLibrary = LoadLibraryW(fLibraryName);
        if (!fLibrary) throw EOSError(int(GetLastError()));
        WSADATA data;
        const int rc = Call<int(WSAAPI*)(WORD, LPWSADATA)>("WSAStartup")(MAKEWORD(2, 2), &data);
        // WSAStartup returns its error number directly; WSAGetLastError cannot be relied on before
        // a successful start.
        if (rc != 0) RaiseSocketError(rc);
        fStarted = true;
    }

    TSocket Socket() override {
        const SOCKET s = Call<SOCKET(WSAAPI*)(int, int, int)>("socket")(AF_INET, SOCK_DGRAM, 0);
        // SOCKET is unsigned, so failure is recognised by comparing with INVALID_SOCKET, not by a
        // negative value.
        if (s == INVALID_SOCKET) return Fail(InvalidSocket);
        return TSocket(s);
    }

    int Bind(TSocket s, const TSockAddrIn& local) override {
        const sockaddr_in sa = ToSockaddr(local);
        return Check(Call<int(WSAAPI*)(SOCKET, const sockaddr*, int)>("bind")(
            SOCKET(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    int GetSockName(TSocket s, TSockAddrIn& local) override {
        return ReadName(s, local, "getsockname");
    }

    int Connect(TSocket s, const TSockAddrIn& peer) override {
        const sockaddr_in sa = ToSockaddr(peer);
        return Check(Call<int(WSAAPI*)(SOCKET, const sockaddr*, int)>("connect")(
            SOCKET(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    }

    int GetPeerName(TSocket s, TSockAddrIn& peer) override {
        return ReadName(s, peer, "getpeername");
    }

    int SendTo(TSocket s, const void* data, int length, const TSockAddrIn& to) override {
        const sockaddr_in sa = ToSockaddr(to);
        const int sent = Call<int(WSAAPI*)(SOCKET, const char*, int, int, const sockaddr*, int)>(
            "sendto")(SOCKET(s), static_cast<const char*>(data), length, 0,
                      reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (sent == SOCKET_ERROR) return Fail(SocketError);
        return sent;
    }

    int Shutdown(TSocket s) override {
        return Check(Call<int(WSAAPI*)(SOCKET, int)>("shutdown")(SOCKET(s), SD_SEND));
    }

    int CloseSocket(TSocket s) override {
        return Check(Call<int(WSAAPI*)(SOCKET)>("closesocket")(SOCKET(s)));
    }

    TLookupResult GetAddrInfo(const std::u16string& host) override {
        using TGetAddrInfoW = INT(WSAAPI*)(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*);
        using TFreeAddrInfoW = VOID(WSAAPI*)(PADDRINFOW);
        // Find is used instead of Call because a null here is not a failure: the lookup then goes
        // through gethostbyname.
        const auto getAddrInfo = Find<TGetAddrInfoW>("GetAddrInfoW");
        if (!getAddrInfo) return LookUpByHostName(host);
        ADDRINFOW want;
        std::memset(&want, 0, sizeof want);
        want.ai_family = AF_INET;
        want.ai_socktype = SOCK_STREAM;
        ADDRINFOW* list = nullptr;
        // The cast holds because wchar_t is a 16-bit UTF-16 unit on Windows, as char16_t is.
        const INT rc = getAddrInfo(reinterpret_cast<PCWSTR>(host.c_str()), nullptr, &want, &list);
        TLookupResult result;
        if (rc != 0) {
            // GetAddrInfoW already answers in Winsock numbers, so no table is needed.
            result.Error = rc;
            return result;
        }
        for (const ADDRINFOW* p = list; p != nullptr; p = p->ai_next)
            if (p->ai_family == AF_INET && p->ai_addr != nullptr)
                result.Addresses.push_back(
                    FromSockaddr(*reinterpret_cast<const sockaddr_in*>(p->ai_addr)).Address);
        // The addresses have been copied into the result by now; the list's memory must not be
        // read after this.
        Call<TFreeAddrInfoW>("FreeAddrInfoW")(list);
        return result;
    }

private:
    template <typename F>
    F Find(const char* name) {
        // Loads the library if Startup has not, without starting Winsock.
        if (!fLibrary) fLibrary = LoadLibraryW(fLibraryName);
        if (!fLibrary) throw EOSError(int(GetLastError()));
        // Null when the library has no function of that name. F must match the function's real
        // signature and calling convention, since the cast checks neither.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(fLibrary, name)));
    }

    template <typename F>
    F Call(const char* name) {
        const F f = Find<F>(name);
        if (!f) throw EIdWinsockStubError(name, SysErrorMessage(WSAEINVAL));
        return f;
    }

    // Systems without GetAddrInfoW look names up in the ANSI code page.
    TLookupResult LookUpByHostName(const std::u16string& host) {
        const std::string name = TAnsiConverter::FromSystem().ToAnsi(host);
        const hostent* entry = Call<hostent*(WSAAPI*)(const char*)>("gethostbyname")(name.c_str());
        TLookupResult result;
        // The null test must come first, as the others read through entry. Only a null entry has
        // an error number to fetch; an answer without a usable IPv4 address gets WSANO_DATA.
        if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) {
            result.Error = entry == nullptr ? ErrorNow() : WSANO_DATA;
            return result;
        }
        TIPv4 address;
        // The hostent belongs to Winsock and a later call may overwrite it, so the four address
        // bytes are copied out. Only the first address is taken, which is also the only one
        // ResolveHost uses.
        std::memcpy(address.data(), entry->h_addr_list[0], 4);
        result.Addresses.push_back(address);
        return result;
    }

    int ErrorNow() override { return Call<int(WSAAPI*)()>("WSAGetLastError")(); }

    int ReadName(TSocket s, TSockAddrIn& out, const char* function) {
        // Resolved before the address is read, so a missing function throws with out untouched.
        const auto call = Call<int(WSAAPI*)(SOCKET, sockaddr*, int*)>(function);
        return TSystemSocketLayer::ReadName<sockaddr_in, int>(
            out, [&](sockaddr_in* sa, int* length) {
                return call(SOCKET(s), reinterpret_cast<sockaddr*>(sa), length);
            });
    }

    // Only the pointer is kept, so the string has to outlive the layer; a literal does.
    const wchar_t* fLibraryName;
    HMODULE fLibrary = nullptr;
    bool fStarted = false;
};

}  // namespace

TSocketLayer& SystemSocketLayer() {
    static TWinsockSocketLayer layer(L"ws2_32.dll");
    return layer;
}

// Gives a separate instance with its own library handle and start state. Winsock counts its
// starts, so this layer's cleanup does not end the shared one's use.
std::unique_ptr<TSocketLayer> MakeWinsockSocketLayer(const wchar_t* library) {
    return std::make_unique<TWinsockSocketLayer>(library);
}

}  // namespace vesk
