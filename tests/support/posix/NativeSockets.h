// The test receiver's own Berkeley sockets, apart from the layer under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::support::native {

using TSocket = int;
using TLength = socklen_t;
constexpr TSocket InvalidSocket = -1;

inline void Start() {}
inline void Close(TSocket s) { ::close(s); }
inline int Poll(pollfd* p, int count, int timeoutMs) { return ::poll(p, nfds_t(count), timeoutMs); }
// Room for a run of thousands of datagrams: past the system's limit where the right is held.
inline void MakeRoom(TSocket s, int bytes) {
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace vesk::support::native
