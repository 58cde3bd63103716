// The order of a source's datagrams through the list, and the round of the list each is in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "verdict/Source.h"

namespace vesk::cli {

// Order within each source: a datagram that comes after one of a later line from the same
// socket (address and port) is reordered, unless it begins the source's next round through the
// list: that is due where the lines it would skip, going on from the latest one to the list's
// end and from the list's start to its own, are no more than the lines it goes back (so that a
// round may lose up to half the list at its end). A socket that sends one datagram only (vesk
// send's fresh socket for each) is judged among the others of its source address. Sockets are held
// in a table of a bounded size; beyond it each is judged among its host's datagrams, as one
// that sends one is, and beyond the table of hosts a datagram is not judged, and counted so.
class TSourceOrder {
public:
    static constexpr std::size_t Held = 1 << 16;
    TSourceOrder();
    // The list's first and last lines: after the last a source goes through it again from the
    // first. Until it is told, no source begins another round.
    void Cycle(std::uint32_t firstLine, std::uint32_t lastLine) noexcept {
        fFirstLine = firstLine;
        fLastLine = lastLine;
    }
    // A datagram of line from source: gives the round it is placed in, from 0.
    std::uint32_t Note(const TSource& source, std::uint32_t line) noexcept;
    // The latest place any datagram was placed at: its round, and its line there.
    std::uint32_t LatestRound() const noexcept { return std::uint32_t(fLatest >> 32); }
    std::uint32_t LatestLine() const noexcept { return std::uint32_t(fLatest); }
    // The list's last line, as Cycle was told.
    std::uint32_t LastLine() const noexcept { return fLastLine; }
    long long Reordered() const noexcept;
    // How many sources sent, and whether some were beyond the table (and so are not in it).
    long long Sources() const noexcept { return fUsed; }
    bool Overflowed() const noexcept { return fOverflowed; }
    // Datagrams of hosts beyond the table, whose order was not judged.
    long long Unjudged() const noexcept { return fUnjudged; }

private:
    struct TSlot {
        std::uint64_t Key = 0;  // address and port, plus one; 0 for a free slot
        std::uint64_t Latest = 0;
        std::uint32_t Datagrams = 0;  // up to two: one, or more
        bool FirstOutOfOrder = false;
    };
    struct TAddressSlot {
        std::uint64_t Key = 0;
        std::uint64_t Latest = 0;
    };
    // Whether line follows a source's latest place (round above its line), and where it is
    // placed: in that round, or the next one where it begins it.
    bool Follows(std::uint64_t latest, std::uint32_t line, std::uint64_t& placed) const noexcept;
    std::uint32_t Place(const TSource& source, std::uint32_t line) noexcept;
    TSlot& SlotOf(std::uint64_t key) noexcept;
    TAddressSlot& AddressSlotOf(std::uint64_t key) noexcept;
    std::vector<TSlot> fSlots;
    std::vector<TAddressSlot> fAddresses;
    TSlot fOthers;
    TAddressSlot fOtherAddresses;
    TSlot* fLast = nullptr;
    std::atomic<long long> fOwn{0};
    long long fUsed = 0, fAddressesUsed = 0, fUnjudged = 0;
    std::uint32_t fFirstLine = 0, fLastLine = 0;
    std::uint64_t fLatest = 0;
    bool fOverflowed = false;
};

}  // namespace vesk::cli
