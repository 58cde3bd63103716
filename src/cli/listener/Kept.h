// Datagrams that came before they could be judged (while the list is read), kept in the order
// they came, in blocks that never move: each takes its source, its length, its arrival and its
// payload, and nothing is copied again as more come, so that keeping millions never stalls the
// receiving that keeps them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "sockets/ListenSocket.h"

namespace vesk::cli {

class TKeptDatagrams {
public:
    void Keep(const TDatagram& d, double seconds) {
        const THeader header{d.Source, std::uint32_t(d.Length), d.Truncated, seconds};
        const std::size_t need = sizeof header + d.Length;
        if (fBlocks.empty() || fBlocks.back().capacity() - fBlocks.back().size() < need) {
            fBlocks.emplace_back();
            fBlocks.back().reserve(std::max(BlockBytes, need));
        }
        std::vector<char>& block = fBlocks.back();
        const std::size_t at = block.size();
        block.resize(at + need);
        std::memcpy(block.data() + at, &header, sizeof header);
        if (d.Length > 0) std::memcpy(block.data() + at + sizeof header, d.Data, d.Length);
        ++fCount;
    }

    bool Empty() const noexcept { return fCount == 0; }
    std::size_t Size() const noexcept { return fCount; }

    // Hands on the first ones, at most most of them, in the order they came, a batch at a time:
    // each(datagrams, arrivals, n), n at most Batch, all of one block; a block is let go once
    // all of it is handed on. Gives how many.
    static constexpr std::size_t Batch = 64;
    template <class TEach>
    std::size_t Take(std::size_t most, TEach each) {
        std::size_t taken = 0;
        TDatagram datagrams[Batch];
        double arrivals[Batch];
        while (taken < most && fCount > 0) {
            const std::vector<char>& block = fBlocks.front();
            std::size_t n = 0;
            while (n < Batch && taken + n < most && n < fCount && fAt < block.size()) {
                THeader header;
                std::memcpy(&header, block.data() + fAt, sizeof header);
                datagrams[n] = {header.Source, block.data() + fAt + sizeof header, header.Length,
                                header.Truncated};
                arrivals[n++] = header.Seconds;
                fAt += sizeof header + header.Length;
            }
            fCount -= n;
            taken += n;
            each(static_cast<const TDatagram*>(datagrams), static_cast<const double*>(arrivals), n);
            if (fAt == block.size()) {
                fBlocks.pop_front();
                fAt = 0;
            }
        }
        return taken;
    }

private:
    struct THeader {
        TSockAddrIn Source;
        std::uint32_t Length;
        bool Truncated;
        double Seconds;
    };
    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    std::deque<std::vector<char>> fBlocks;  // filled at the back, taken from the front
    std::size_t fAt = 0;                    // where the front block's next one begins
    std::size_t fCount = 0;
};

}  // namespace vesk::cli
