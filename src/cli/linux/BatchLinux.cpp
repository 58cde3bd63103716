/*
 * Sends several payloads with one sendmmsg call, each as its own message; none carries an address,
 * so a datagram socket must already be connected.
 */
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Batch.h"
#include "SocketLayerPosix.h"

namespace vesk::cli {

// count must not exceed LargestBatch, the size of both arrays.
int SendBatch(TSocket socket, const std::string* payloads, int count, int& error) {
    mmsghdr messages[LargestBatch];
    iovec vectors[LargestBatch];
    std::memset(messages, 0, sizeof messages);
    for (int i = 0; i < count; ++i) {
        vectors[i] = {const_cast<char*>(payloads[i].data()), payloads[i].size()};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        const int sent = ::sendmmsg(int(socket), messages, unsigned(count), 0);
        // May be less than count: the rest were not sent.
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        error = WinsockErrorOfErrno(errno);
        return -1;
    }
}

}  // namespace vesk::cli
