// Segmentation offload where the kernel has it: the segment size set once on the connected
// socket (a control message on each send would cost the socket its cached route), one sendmsg
// of the whole batch, cut into datagrams of that size below the socket layer. sendmmsg where it
// has not, or where a segmented send fails for want of the device's checksum offload.
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sending/SocketLayerPosix.h"
#include "sockets/Outlet.h"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

namespace vesk::cli {
namespace {

std::string Words(int error) { return std::strerror(error); }

int SendEach(int socket, const std::string* payloads, int count, int& error) {
    mmsghdr messages[LargestSegmentedBatch];
    iovec vectors[LargestSegmentedBatch];
    std::memset(messages, 0, sizeof(mmsghdr) * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        vectors[i] = {const_cast<char*>(payloads[i].data()), payloads[i].size()};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        const int sent = ::sendmmsg(socket, messages, unsigned(count), 0);
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        error = WinsockErrorOfErrno(errno);
        return -1;
    }
}

}  // namespace

TOutlet::TOutlet(TSocket socket, std::size_t segmentSize, bool offload)
    : fSocket(socket), fSegmentSize(segmentSize) {
    const int size = int(segmentSize);
    if (!offload) {
        fWhyNot = "off, --no-offload";
    } else if (::setsockopt(int(socket), SOL_UDP, UDP_SEGMENT, &size, sizeof size) == 0) {
        fSegmented = true;
        fMost = LargestSegmentedBatch;
    } else {
        fWhyNot = Words(errno);
    }
}

int TOutlet::Send(const std::string* payloads, int count, int& error) {
    // one datagram is not segmented, and neither is a payload of another size
    bool even = fSegmented && count > 1;
    for (int i = 0; even && i < count; ++i) even = payloads[i].size() == fSegmentSize;
    if (!even) return SendEach(int(fSocket), payloads, count, error);

    iovec vectors[LargestSegmentedBatch];
    for (int i = 0; i < count; ++i)
        vectors[i] = {const_cast<char*>(payloads[i].data()), payloads[i].size()};
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = std::size_t(count);
    for (;;) {
        // all of it or nothing: the kernel segments it as one
        if (::sendmsg(int(fSocket), &message, 0) >= 0) return count;
        if (errno == EINTR) continue;
        break;
    }
    const int why = errno;
    if (why == EINVAL && count > LargestBatch) {
        // past this kernel's limit, which older kernels set at LargestBatch
        fMost = LargestBatch;
        fChange = "the system takes up to " + std::to_string(LargestBatch) +
                  " segments a send; sending up to " + std::to_string(LargestBatch) +
                  " datagrams a system call from here on";
        return 0;
    }
    if (why == EINVAL || why == EIO) {
        // a device without checksum offload, or a path that cannot segment
        const int none = 0;
        ::setsockopt(int(fSocket), SOL_UDP, UDP_SEGMENT, &none, sizeof none);
        fSegmented = false;
        fMost = LargestBatch;
        fWhyNot = Words(why);
        fChange = "segmentation offload failed (" + fWhyNot + "); sending with sendmmsg, up to " +
                  std::to_string(fMost) + " datagrams a system call from here on";
        return 0;
    }
    error = WinsockErrorOfErrno(why);
    return -1;
}

namespace {

// "1 datagram", "64 datagrams"
std::string Datagrams(int count) {
    return std::to_string(count) + (count == 1 ? " datagram" : " datagrams");
}

}  // namespace

std::string TOutlet::Way(int most) const {
    if (fSegmented)
        return "sending with segmentation offload, up to " + Datagrams(most) + " of " +
               std::to_string(fSegmentSize) + " bytes a system call";
    std::string way =
        "sending with sendmmsg, up to " + Datagrams(std::min(most, fMost)) + " a system call";
    if (!fWhyNot.empty()) way += " (segmentation offload: " + fWhyNot + ")";
    return way;
}

std::string TOutlet::TakeChange() {
    std::string change;
    change.swap(fChange);
    return change;
}

}  // namespace vesk::cli
