// A DNS responder on 127.0.0.1:53 that answers every query "no such name". Once bound it
// goes to the background, prints its process id and returns, so a script needs no wait.
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "../support/LoopbackAddress.h"

int main() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = vesk::support::LoopbackAddress(53);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        std::perror("responder: bind 127.0.0.1:53");
        return 1;
    }
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child > 0) {
        std::printf("%d\n", int(child));
        return 0;
    }
    ::setsid();
    std::fclose(stdout);
    unsigned char packet[1500];
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 12) continue;
        // the question stays; no answer, authority or additional records
        std::size_t end = 12;
        while (end < std::size_t(n) && packet[end] != 0) end += packet[end] + 1;
        end += 5;  // the root label, type and class
        if (end > std::size_t(n)) continue;
        packet[2] =
            static_cast<unsigned char>(0x80 | (packet[2] & 0x79));  // response, opcode and RD kept
        packet[3] = 0x83;                                           // RA, NXDOMAIN
        packet[4] = 0;
        packet[5] = 1;
        std::memset(packet + 6, 0, 6);
        ::sendto(s, packet, end, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}
