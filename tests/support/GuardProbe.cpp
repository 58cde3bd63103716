// Tries one network operation named on its command line, for the loopback guard's own test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Both the operation and an IPv4 address are required, even for broadcast, which never uses
    // the address.
    if (argc < 3) return 2;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, argv[2], &to.sin_addr);
    const auto* address = reinterpret_cast<const sockaddr*>(&to);
    int rc = 0;
    if (std::strcmp(argv[1], "sendto") == 0)
        rc = int(sendto(s, "x", 1, 0, address, sizeof to));
    else if (std::strcmp(argv[1], "sendmmsg") == 0) {
        // The destination sits in the message header, where the guard looks for it. On success the
        // result is the number of messages sent, here 1.
        iovec payload{const_cast<char*>("x"), 1};
        mmsghdr message{};
        message.msg_hdr.msg_name = &to;
        message.msg_hdr.msg_namelen = sizeof to;
        message.msg_hdr.msg_iov = &payload;
        message.msg_hdr.msg_iovlen = 1;
        rc = sendmmsg(s, &message, 1, 0);
    } else if (std::strcmp(argv[1], "connect") == 0)
        rc = connect(s, address, sizeof to);
    else if (std::strcmp(argv[1], "bind") == 0)
        rc = bind(s, address, sizeof to);
    else if (std::strcmp(argv[1], "broadcast") == 0) {
        const int on = 1;
        rc = setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // Reached only if the guard let the call through, since a refusal aborts the process. A failed
    // system call still prints, as done -1, and exits with 0.
    std::printf("done %d\n", rc);
    close(s);
    return 0;
}
