// The test receiver's own use of Winsock, apart from the layer under test.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace vesk::support::native {

using TSocket = SOCKET;
using TLength = int;
constexpr TSocket InvalidSocket = INVALID_SOCKET;

inline void Start() {
    struct TWinsock {
        TWinsock() {
            WSADATA data;
            WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~TWinsock() { WSACleanup(); }
    };
    static TWinsock winsock;
}
inline void Close(TSocket s) { ::closesocket(s); }
inline int Poll(pollfd* p, int count, int timeoutMs) {
    return ::WSAPoll(p, ULONG(count), timeoutMs);
}

inline void MakeRoom(TSocket s, int bytes) {
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

}  // namespace vesk::support::native
