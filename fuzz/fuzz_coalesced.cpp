// Cutting coalesced receive buffers: whatever lengths, segment sizes, truncation and takes, the
// datagrams handed out tile each buffer in order, none longer than its segment, only a last
// one cut short, and what is left always adds up.
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "sockets/linux/Coalesced.h"

// Builds up to eight receive headers from the input and keeps, beside each, the segment size its
// control message should yield, 0 meaning the buffer is one datagram. The size reader and both
// counts are checked against totals worked out here. Pieces are then taken in batches of varying
// size, while buffer and offset hold where the next one must begin. Any disagreement aborts. The
// headers point into controls, so it has to outlive their use.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::TBytes in(data, size);
    const int count = in.Byte() % 9;
    const auto buffers = static_cast<std::size_t>(count);
    std::vector<mmsghdr> headers(buffers);
    // each buffer's control message, aligned as the system lays it out
    std::vector<std::vector<unsigned char>> controls(buffers);
    std::vector<std::size_t> segments(buffers);
    for (int i = 0; i < count; ++i) {
        mmsghdr& h = headers[std::size_t(i)];
        std::memset(&h, 0, sizeof h);
        // Read in a statement of its own because the operands of | have no fixed order of
        // evaluation. Bytes 1 and 44 make a length of 300.
        const unsigned high = in.Byte();
        h.msg_len = high << 8 | in.Byte();
        const std::uint8_t shape = in.Byte();
        if (shape & 1) h.msg_hdr.msg_flags = MSG_TRUNC;
        int segment = (shape & 2) ? 0 : (in.Byte() % 200) - 10;  // some of them not sizes
        if (shape & 2) continue;                                 // no control message
        auto& control = controls[std::size_t(i)];
        control.assign(CMSG_SPACE(sizeof segment), 0);
        h.msg_hdr.msg_control = control.data();
        h.msg_hdr.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&h.msg_hdr);
        c->cmsg_level = (shape & 4) ? SOL_SOCKET : SOL_UDP;  // another level is not the size
        c->cmsg_type = UDP_GRO;
        c->cmsg_len = CMSG_LEN(sizeof segment);
        std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
        segments[std::size_t(i)] = (shape & 4) || segment <= 0 ? 0 : std::size_t(segment);
    }
    long long expected = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t length = headers[std::size_t(i)].msg_len, s = segments[std::size_t(i)];
        if (vesk::cli::SegmentSizeOf(headers[std::size_t(i)].msg_hdr) != s) std::abort();
        // Rounds up, so 250 bytes in segments of 100 count as 3: 100, 100 and 50. An empty buffer
        // still counts as one datagram.
        expected += s == 0 || length == 0 ? 1 : static_cast<long long>((length + s - 1) / s);
    }
    vesk::cli::TCoalescedBuffers cut;
    cut.Filled(headers.data(), count);
    if (cut.Left() != expected) std::abort();
    if (vesk::cli::DatagramsFilled(headers.data(), count, ~0u) != expected) std::abort();
    int buffer = 0;
    std::size_t offset = 0;
    long long taken = 0;
    vesk::cli::TPiece pieces[64];
    while (cut.Left() > 0) {
        // Stays within 1 to 64, the room in pieces. Once the input runs out it is 1, and the loop
        // still ends because a take of nothing aborts.
        const int most = 1 + in.Byte() % 64;
        const int n = cut.Take(most, pieces);
        if (n < 1 || n > most) std::abort();
        taken += n;
        if (cut.Left() != expected - taken) std::abort();
        for (int k = 0; k < n; ++k) {
            const vesk::cli::TPiece& p = pieces[k];
            if (p.Buffer != buffer || p.Offset != offset) std::abort();
            const mmsghdr& h = headers[std::size_t(buffer)];
            const std::size_t s = segments[std::size_t(buffer)];
            if (s != 0 && p.Length > s) std::abort();
            // An empty buffer satisfies this at once, so its single piece of length 0 moves on to
            // the next buffer.
            const bool last = offset + p.Length >= h.msg_len;
            if (p.Truncated != (last && (h.msg_hdr.msg_flags & MSG_TRUNC))) std::abort();
            if (!last && s != 0 && p.Length != s) std::abort();
            if (last) {
                if (offset + p.Length != h.msg_len) std::abort();
                ++buffer;
                offset = 0;
            } else {
                offset += p.Length;
            }
        }
    }
    if (buffer != count || cut.Take(64, pieces) != 0) std::abort();
    return 0;
}
