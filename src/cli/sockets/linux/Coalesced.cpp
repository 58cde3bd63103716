#include "sockets/linux/Coalesced.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace vesk::cli {

std::size_t SegmentSizeOf(const msghdr& message) noexcept {
    for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != SOL_UDP || c->cmsg_type != UDP_GRO) continue;
        int size = 0;
        std::memcpy(&size, CMSG_DATA(c), sizeof size);
        return size > 0 ? std::size_t(size) : 0;
    }
    return 0;
}

std::size_t DatagramsIn(std::size_t length, std::size_t segmentSize) noexcept {
    if (segmentSize == 0 || length == 0) return 1;
    return (length + segmentSize - 1) / segmentSize;
}

void TCoalescedBuffers::Filled(const mmsghdr* headers, int count) noexcept {
    fHeaders = headers;
    fCount = std::min(count, LargestBatch);
    fBuffer = 0;
    fOffset = 0;
    fLeft = 0;
    for (int i = 0; i < fCount; ++i) {
        fSizes[i] = SegmentSizeOf(headers[i].msg_hdr);
        fLeft += static_cast<long long>(DatagramsIn(headers[i].msg_len, fSizes[i]));
    }
}

int TCoalescedBuffers::Take(int most, TPiece* pieces) noexcept {
    int taken = 0;
    while (taken < most && fBuffer < fCount) {
        const mmsghdr& h = fHeaders[fBuffer];
        const std::size_t length = h.msg_len;
        const std::size_t size = fSizes[fBuffer];
        const std::size_t piece = size == 0 ? length : std::min(size, length - fOffset);
        const bool last = fOffset + piece >= length;
        pieces[taken++] = {fBuffer, std::uint32_t(fOffset), std::uint32_t(piece),
                           last && (h.msg_hdr.msg_flags & MSG_TRUNC) != 0};
        --fLeft;
        if (last) {
            ++fBuffer;
            fOffset = 0;
        } else {
            fOffset += piece;
        }
    }
    return taken;
}

long long DatagramsFilled(const mmsghdr* headers, int count, unsigned unfilled) noexcept {
    long long n = 0;
    for (int i = 0; i < count && headers[i].msg_len != unfilled; ++i)
        n += static_cast<long long>(
            DatagramsIn(headers[i].msg_len, SegmentSizeOf(headers[i].msg_hdr)));
    return n;
}

}  // namespace vesk::cli
