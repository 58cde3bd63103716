// The floor of vesk load: each line of standard input digested with OpenSSL's MD5, written in
// hexadecimal into a buffer of the batch's own (no allocation a line), and sent on one connected
// socket: in batches of 64 with sendmmsg, or with "segment" as its second argument, 128 to a
// sendmsg cut into datagrams by the kernel's segmentation offload.
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LoopbackAddress.h"
#include "OpenSslDigest.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool segment = argc > 2 && std::strcmp(argv[2], "segment") == 0;
    const int most = segment ? 128 : 64;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = vesk::support::LoopbackAddress(std::uint16_t(std::atoi(argv[1])));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;
    const int size = 32;
    if (segment && ::setsockopt(fd, SOL_UDP, UDP_SEGMENT, &size, sizeof size) != 0) return 1;
    vesk::bench::TOpenSslDigest digest;
    if (!digest.Ready()) return 2;
    char payloads[128][32];
    mmsghdr headers[128] = {};
    iovec vectors[128];
    int count = 0;
    const auto flush = [&] {
        if (segment && count > 0) {
            msghdr m{};
            m.msg_iov = vectors;
            m.msg_iovlen = std::size_t(count);
            ::sendmsg(fd, &m, 0);
        }
        for (int head = 0; !segment && head < count;) {
            const int n = ::sendmmsg(fd, headers + head, unsigned(count - head), 0);
            head += n > 0 ? n : 1;
        }
        count = 0;
    };
    char* line = nullptr;
    std::size_t capacity = 0;
    for (ssize_t n; (n = ::getline(&line, &capacity, stdin)) > 0;) {
        if (line[n - 1] == '\n') --n;
        digest.Hex(line, static_cast<std::size_t>(n), payloads[count]);
        vectors[count] = {payloads[count], sizeof payloads[count]};
        headers[count].msg_hdr.msg_iov = &vectors[count];
        headers[count].msg_hdr.msg_iovlen = 1;
        if (++count == most) flush();
    }
    flush();
    std::free(line);
    return 0;
}
