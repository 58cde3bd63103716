// The test receiver's own Berkeley sockets, apart from the layer under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::testing::native {

using TSocket = int;
using TLength = socklen_t;
constexpr TSocket InvalidSocket = -1;

inline void Start() {}
inline void Close(TSocket s) { ::close(s); }
inline int Poll(pollfd* p, int count, int timeoutMs) { return ::poll(p, nfds_t(count), timeoutMs); }

}  // namespace vesk::testing::native
