// The floor of a receiver: recvmmsg in batches of 64 until a count of datagrams, nothing shown.
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "NineCalls.h"
#include "LoopbackAddress.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long long count = std::atoll(argv[2]);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int room = 8 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in sa = vesk::support::LoopbackAddress(std::uint16_t(std::atoi(argv[1])));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 1;
    static char payloads[64][2048];
    mmsghdr headers[64];
    iovec vectors[64];
    for (long long received = 0; received < count;) {
        std::memset(headers, 0, sizeof headers);
        for (int i = 0; i < 64; ++i) {
            vectors[i] = {payloads[i], sizeof payloads[i]};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(fd, headers, 64, MSG_WAITFORONE, nullptr);
        if (n > 0) received += n;
    }
    return 0;
}
