#include "outbound/Cycle.h"

namespace vesk::cli {

bool TAddressCycle::Keep(const TAddress& a) {
    if (fOverflowed) return false;
    // a text longer than the string's own room is held apart from it
    const std::size_t text = a.Text.size() < 8 ? 0 : (a.Text.size() + 1) * sizeof(char16_t);
    const std::size_t bytes = sizeof(TKept) + text;
    if (fBytes + bytes > MostKeptBytes) {
        fOverflowed = true;
        fKept = {};
        return false;
    }
    fBytes += bytes;
    fKept.push_back({a.Text, a.Length, a.Digest, a.Origin});
    return true;
}

void TAddressCycle::Replay(const std::string& charset,
                           const std::function<bool(const TAddress&)>& each) const {
    const std::function<bool()> ready = [] { return true; };  // nothing waits for a producer
    for (const TKept& k : fKept) {
        const TAddress a{k.Text, k.Length, true, false, k.Digest, charset, k.Origin, ready};
        if (!each(a)) return;
    }
}

}  // namespace vesk::cli
