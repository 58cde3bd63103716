// The entries of a list in the order of its lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk::cli {

// An order of the entries by their line in the file. Each entry has a line of its own, so where
// the lines are not many more than the entries (blank lines and repeats between them), each is
// put in its line's place and the gaps closed up: one pass, where a sort of ten million took
// seconds before the verdict could name anything.
template <class TEntries>
std::vector<std::uint32_t> ByLine(const TEntries& entries) {
    constexpr std::uint32_t None = ~0u;
    std::uint32_t last = 0;
    for (const auto& e : entries) last = std::max(last, e.Line);
    if (std::uint64_t(last) + 1 <= 2 * std::uint64_t(entries.size()) + 1024) {
        std::vector<std::uint32_t> order(std::size_t(last) + 1, None);
        for (std::size_t i = 0; i < entries.size(); ++i) order[entries[i].Line] = std::uint32_t(i);
        order.erase(std::remove(order.begin(), order.end(), None), order.end());
        return order;
    }
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return entries[a].Line < entries[b].Line; });
    return order;
}

}  // namespace vesk::cli
