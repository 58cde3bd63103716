// The floor of judging a capture: a C program that reads an Ethernet capture with libpcap and
// counts the digests its UDP datagrams to one port carry in a hash table.
// usage: baseline_capture FILE PORT DISTINCT
#include <pcap/pcap.h>

#include <cstdio>
#include <cstdlib>

#include "DigestCounts.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(argv[1], error);
    if (!capture) return 1;
    const unsigned port = unsigned(std::atoi(argv[2]));
    vesk::bench::TDigestCounts counts(std::size_t(std::atol(argv[3])));
    pcap_pkthdr* header;
    const u_char* packet;
    while (pcap_next_ex(capture, &header, &packet) == 1) {
        if (header->caplen < 14 + 20 + 8 + 32 || packet[12] != 0x08 || packet[13] != 0) continue;
        const u_char* ip = packet + 14;
        const unsigned ihl = (ip[0] & 15u) * 4;
        if (ip[9] != 17 || 14 + ihl + 8 + 32 > header->caplen) continue;
        const u_char* udp = ip + ihl;
        if ((unsigned(udp[2]) << 8 | udp[3]) != port) continue;
        counts.Count(reinterpret_cast<const char*>(udp + 8));
    }
    pcap_close(capture);
    std::printf("%llu\n", static_cast<unsigned long long>(counts.Total()));
    return 0;
}
