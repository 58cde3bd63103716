#include <winsock2.h>

#include "Batch.h"

namespace vesk::cli {

// Winsock has no call for many datagrams at once: one send each, up to the first that fails
int SendBatch(TSocket socket, const std::string* payloads, int count, int& error) {
    for (int i = 0; i < count; ++i) {
        if (::send(SOCKET(socket), payloads[i].data(), int(payloads[i].size()), 0) ==
            SOCKET_ERROR) {
            if (i > 0) return i;
            error = WSAGetLastError();
            return -1;
        }
    }
    return count;
}

}  // namespace vesk::cli
