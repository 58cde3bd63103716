#include <winsock2.h>

#include "sockets/Outlet.h"

namespace vesk::cli {

// Winsock has no call for many datagrams at once, and Wine none of its offloads: one send each,
// up to the first that fails; every datagram is a packet of its own, offload or not
TOutlet::TOutlet(TSocket socket, std::size_t segmentSize, bool)
    : fSocket(socket), fSegmentSize(segmentSize) {}

int TOutlet::Send(const std::string* payloads, int count, int& error) {
    for (int i = 0; i < count; ++i) {
        if (::send(SOCKET(fSocket), payloads[i].data(), int(payloads[i].size()), 0) ==
            SOCKET_ERROR) {
            if (i > 0) return i;
            error = WSAGetLastError();
            return -1;
        }
    }
    return count;
}

std::string TOutlet::Way(int) const { return "sending with one send a datagram"; }

std::string TOutlet::TakeChange() { return {}; }

}  // namespace vesk::cli
