// The floor of vesk load: each line of standard input digested with MD5, written in hexadecimal,
// and sent in batches of 64 with sendmmsg on one connected socket.
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "NineCalls.h"
#include "md5ansi.h"
#include "LoopbackAddress.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = vesk::support::LoopbackAddress(std::uint16_t(std::atoi(argv[1])));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;
    std::string payloads[64];
    mmsghdr headers[64] = {};
    iovec vectors[64];
    int count = 0;
    const auto flush = [&] {
        for (int head = 0; head < count;) {
            const int n = ::sendmmsg(fd, headers + head, unsigned(count - head), 0);
            head += n > 0 ? n : 1;
        }
        count = 0;
    };
    char* line = nullptr;
    std::size_t capacity = 0;
    for (ssize_t n; (n = ::getline(&line, &capacity, stdin)) > 0;) {
        if (line[n - 1] == '\n') --n;
        payloads[count] = vesk::DigestToHexText(vesk::DigestOfAnsiText(std::string_view(line, n)));
        vectors[count] = {payloads[count].data(), payloads[count].size()};
        headers[count].msg_hdr.msg_iov = &vectors[count];
        headers[count].msg_hdr.msg_iovlen = 1;
        if (++count == 64) flush();
    }
    flush();
    std::free(line);
    return 0;
}
