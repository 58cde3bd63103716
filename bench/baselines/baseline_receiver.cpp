// The floor of a receiver: recvmmsg in batches of 64 until a count of datagrams, nothing shown;
// with "gro" as its third argument, with receive coalescing on, each buffer counted as the
// datagrams its segment size cuts it into.
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "LoopbackAddress.h"
#include "NineCalls.h"

// Binds a UDP socket to the loopback port, then drains it a batch at a time until the wanted
// number of datagrams is reached. It exits with 2 when arguments are missing and 1 when coalescing
// or the bind is refused.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long long count = std::atoll(argv[2]);
    const bool gro = argc > 3 && std::strcmp(argv[3], "gro") == 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int room = 8 << 20;
    // The forced size (8 MiB) may pass the system's limit but needs privilege; without it the
    // plain option asks for the same and is capped at that limit. Either comes before the bind, so
    // the room is there for the first datagram.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    const int on = 1;
    if (gro && ::setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on) != 0) return 1;
    sockaddr_in sa = vesk::support::LoopbackAddress(std::uint16_t(std::atoi(argv[1])));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 1;
    // Static because 64 buffers of 65536 bytes are 4 MiB, a large part of a usual stack.
    static char payloads[64][65536];
    static char controls[64][CMSG_SPACE(sizeof(int))];
    mmsghdr headers[64];
    iovec vectors[64];
    for (long long received = 0; received < count;) {
        // The kernel writes lengths and flags back into the headers, so they are built anew for
        // each call; a control length left over would shrink the room for the next segment size.
        std::memset(headers, 0, sizeof headers);
        for (int i = 0; i < 64; ++i) {
            vectors[i] = {payloads[i], gro ? sizeof payloads[i] : 2048};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_control = gro ? controls[i] : nullptr;
            headers[i].msg_hdr.msg_controllen = gro ? sizeof controls[i] : 0;
        }
        // Blocks only for the first datagram, then takes what is already queued, so a batch may
        // hold fewer than 64.
        const int n = ::recvmmsg(fd, headers, 64, MSG_WAITFORONE, nullptr);
        for (int i = 0; i < n; ++i) {
            int size = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&headers[i].msg_hdr); gro && c;
                 c = CMSG_NXTHDR(&headers[i].msg_hdr, c))
                if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO)
                    std::memcpy(&size, CMSG_DATA(c), sizeof size);
            const unsigned length = headers[i].msg_len;
            // Rounded up, since the last segment may be short: 4096 bytes at 32 are 128 datagrams,
            // 100 bytes at 32 are 4. A buffer with no segment size, or an empty one, counts as
            // one.
            received += size > 0 && length > 0 ? (length + unsigned(size) - 1) / unsigned(size) : 1;
        }
    }
    return 0;
}
