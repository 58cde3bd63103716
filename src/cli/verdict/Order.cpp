#include "verdict/Order.h"

#include <cstddef>

namespace vesk::cli {

TSourceOrder::TSourceOrder() : fSlots(2 * Held), fAddresses(2 * Held) {}

namespace {
std::size_t Spread(std::uint64_t key, std::size_t size) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return std::size_t(key) & (size - 1);
}
}  // namespace

TSourceOrder::TSlot& TSourceOrder::SlotOf(std::uint64_t key) noexcept {
    for (std::size_t i = Spread(key, fSlots.size());; i = (i + 1) & (fSlots.size() - 1)) {
        TSlot& slot = fSlots[i];
        if (slot.Key == key) return slot;
        if (slot.Key != 0) continue;
        if (std::size_t(fUsed) >= Held) {
            fOverflowed = true;
            return fOthers;
        }
        ++fUsed;
        slot.Key = key;
        return slot;
    }
}

TSourceOrder::TAddressSlot& TSourceOrder::AddressSlotOf(std::uint64_t key) noexcept {
    for (std::size_t i = Spread(key, fAddresses.size());; i = (i + 1) & (fAddresses.size() - 1)) {
        TAddressSlot& slot = fAddresses[i];
        if (slot.Key == key) return slot;
        if (slot.Key != 0) continue;
        if (std::size_t(fAddressesUsed) >= Held) return fOtherAddresses;
        ++fAddressesUsed;
        slot.Key = key;
        return slot;
    }
}

bool TSourceOrder::Follows(std::uint64_t latest, std::uint32_t line,
                           std::uint64_t& placed) const noexcept {
    const std::uint64_t round = latest >> 32;
    const auto at = std::uint32_t(latest);
    placed = round << 32 | line;
    if (line >= at) return true;
    // an earlier line: the next round where it skips no more lines going on than it goes back
    if (fLastLine == 0) return false;
    const std::uint64_t back = at - line,
                        skipped = std::uint64_t(fLastLine > at ? fLastLine - at : 0) +
                                  (line > fFirstLine ? line - fFirstLine : 0);
    if (skipped > back) return false;
    placed = (round + 1) << 32 | line;
    return true;
}

std::uint32_t TSourceOrder::Note(const TSource& source, std::uint32_t line) noexcept {
    const std::uint32_t round = Place(source, line);
    fLatest = std::max(fLatest, std::uint64_t(round) << 32 | line);
    return round;
}

std::uint32_t TSourceOrder::Place(const TSource& source, std::uint32_t line) noexcept {
    const std::uint64_t key = source.SocketKey(), hostKey = source.HostKey();
    TSlot& slot = fLast && fLast->Key == key ? *fLast : SlotOf(key);
    if (&slot == &fOthers) {
        // past the table of sockets, its ports cannot be told apart: judged among its host's
        // datagrams, as a socket that sends one is; past the table of hosts too, not judged
        TAddressSlot& host = AddressSlotOf(hostKey);
        if (&host == &fOtherAddresses) {
            ++fUnjudged;
            return 0;
        }
        std::uint64_t placed;
        if (Follows(host.Latest, line, placed))
            host.Latest = placed;
        else
            ++fOwn;
        return std::uint32_t(placed >> 32);
    }
    fLast = &slot;
    std::uint64_t placed;
    if (slot.Datagrams == 0) {
        // a socket's first: judged among the first ones of its address, and counted at the
        // end only where the socket sent no other
        TAddressSlot& first = AddressSlotOf(hostKey);
        slot.FirstOutOfOrder = !Follows(first.Latest, line, placed);
        if (!slot.FirstOutOfOrder) first.Latest = placed;
        slot.Latest = placed;
        slot.Datagrams = 1;
        return std::uint32_t(placed >> 32);
    }
    slot.Datagrams = 2;
    if (Follows(slot.Latest, line, placed))
        slot.Latest = placed;
    else
        ++fOwn;
    return std::uint32_t(placed >> 32);
}

long long TSourceOrder::Reordered() const noexcept {
    long long singles = 0;
    for (const TSlot& slot : fSlots)
        if (slot.Key != 0 && slot.Datagrams == 1 && slot.FirstOutOfOrder) ++singles;
    return fOwn + singles;
}

}  // namespace vesk::cli
