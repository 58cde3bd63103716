// A capture file (pcap or pcapng, as tcpdump, dumpcap or tshark write it) as evidence: the
// datagrams it holds for one port, each with its source and its time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "verdict/Source.h"

namespace vesk::cli {

// What the capture held, beside the datagrams handed on.
struct TCaptureFacts {
    int Link = -1;
    long long Packets = 0;       // read, of every kind
    long long Datagrams = 0;     // handed on
    long long SplitPackets = 0;  // packets of many datagrams, split by their digests
    long long Other = 0;         // no UDP datagram for the port
    long long Fragments = 0;     // pieces of fragmented IP datagrams, not put together again
    long long Broken = 0;        // headers cut short or not what they say
    long long Cut = 0;           // datagrams the capture kept less of than came
    bool CutShort = false;       // the file ends inside a packet: judged to its last whole one
    std::string CutWhy;          // what the reader said of it
};

// Whether this build reads capture files.
bool CapturesRead() noexcept;

// Each datagram for port in the capture at path, in the file's order, handed to each with its
// time in seconds since 1970; false with why where the file cannot be opened or read from its
// start, or its link is none that is known. A file that ends inside a packet is read to its last
// whole packet, and facts say so.
bool ReadCapture(const std::string& path, std::uint16_t port,
                 const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                 std::string& why);
// The same of a file already open, which the reading closes.
bool ReadCapture(std::FILE* file, std::uint16_t port,
                 const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                 std::string& why);

// How a watch of the host's datagrams ends: once every expected one has come (Done), after so
// many seconds without one once one has come (Quiet), or on a signal (Stop).
struct TWatchEnd {
    double Quiet = 5;
    std::function<bool()> Done;
    const std::atomic<bool>* Stop = nullptr;
};

// Each datagram for port that reaches the host on the interface named (any for all), watched
// live on a packet socket with a filter on the port (root, or CAP_NET_RAW), handed to each as
// ReadCapture hands them; ready is called once the watch has begun. The packets the watch
// itself lost, for want of room in its buffer, are in dropped. False with why where the watch
// could not begin.
bool WatchCaptures(const std::string& interface, std::uint16_t port, const TWatchEnd& end,
                   const std::function<void()>& ready,
                   const std::function<void(const TArrival&)>& each, TCaptureFacts& facts,
                   long long& dropped, std::string& why);

}  // namespace vesk::cli
