// The addresses of a run that goes through them again (--count, --duration): each one that was
// sent kept as the first pass met it, within a bound, and handed on again in its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <deque>

#include "input/Addresses.h"

namespace vesk::cli {

// The most the kept addresses may take, an address's text and its place in the list: a list
// past it cannot go round again.
inline constexpr std::size_t MostKeptBytes = std::size_t(256) << 20;

class TAddressCycle {
public:
    // Keeps an address that was sent; false once what is kept would pass MostKeptBytes, which
    // it then is not.
    bool Keep(const TAddress& a);
    bool Empty() const noexcept { return fKept.empty(); }
    bool Overflowed() const noexcept { return fOverflowed; }
    // Each kept address in order, as the first pass handed it on, while each says to go on.
    void Replay(const std::string& charset, const std::function<bool(const TAddress&)>& each) const;

private:
    struct TKept {
        std::u16string Text;
        std::optional<std::uint64_t> Length;
        TDigest Digest;
        TOrigin Origin;
    };
    std::deque<TKept> fKept;  // in blocks: no copy of all of it as it grows
    std::size_t fBytes = 0;
    bool fOverflowed = false;
};

}  // namespace vesk::cli
