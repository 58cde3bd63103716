// Receive coalescing on Linux: a buffer that UDP_GRO filled holds datagrams of one size, the last
// one perhaps shorter, and it is handed out as those datagrams, never as one.
#pragma once

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "sockets/BatchSize.h"

#ifndef SOL_UDP
#define SOL_UDP 17
#endif
#ifndef UDP_GRO
#define UDP_GRO 104
#endif

namespace vesk::cli {

// The size of the datagrams a received buffer holds, by its control message; 0 when it has
// none, and the buffer is one datagram.
std::size_t SegmentSizeOf(const msghdr& message) noexcept;

// How many datagrams a received buffer of length bytes holds.
std::size_t DatagramsIn(std::size_t length, std::size_t segmentSize) noexcept;

// One datagram of a receive: the buffer it is in, where in it, how long, and whether the
// buffer was cut short in it.
struct TPiece {
    int Buffer;
    std::uint32_t Offset, Length;
    bool Truncated;
};

// The buffers one recvmmsg filled, handed out as their datagrams, as many at a time as asked.
class TCoalescedBuffers {
public:
    void Filled(const mmsghdr* headers, int count) noexcept;
    // Takes up to most of the datagrams not handed out yet, in order; gives how many.
    int Take(int most, TPiece* pieces) noexcept;
    // The datagrams not handed out yet.
    long long Left() const noexcept { return fLeft; }

private:
    const mmsghdr* fHeaders = nullptr;
    // each buffer's segment size, read off its control messages once rather than a datagram
    std::size_t fSizes[LargestBatch] = {};
    int fCount = 0, fBuffer = 0;
    std::size_t fOffset = 0;
    long long fLeft = 0;
};

// The datagrams in the headers a receive has filled so far, those with a length other than
// unfilled; safe in a signal's handler.
long long DatagramsFilled(const mmsghdr* headers, int count, unsigned unfilled) noexcept;

}  // namespace vesk::cli
