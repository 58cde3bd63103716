#include "judge/Stages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>

namespace vesk::cli {
namespace {

using TPlaces = std::unordered_set<std::uint64_t>;

std::uint64_t Key(std::size_t place, std::uint32_t round) {
    return std::uint64_t(place) << 32 | round;
}

// The datagrams the senders failed to send, by their places in the earliest evidence's list:
// an address that failed f times is not sent in the first f rounds it is missing from there.
std::shared_ptr<const TPlaces> NotSent(const TExpectedList& earliest,
                                       const TSendersFailed& failed) {
    auto places = std::make_shared<TPlaces>();
    for (const auto& [digest, times] : failed.Digests) {
        const TLookup look = earliest.Look(digest.data(), digest.size());
        if (!look.Entry) continue;
        const std::size_t place = earliest.PlaceOf(*look.Entry);
        long long left = times;
        for (std::uint32_t r = 0; r < earliest.RoundsNamed() && left > 0; ++r)
            if (earliest.MissingAt(place, r)) {
                places->insert(Key(place, r));
                --left;
            }
    }
    return places;
}

long long Lost(const TExpectedList& named, const TExpectedList::TKeep& keep) {
    long long lost = 0;
    named.ForEachMissingRun(
        [&](const TMissingRun& run) { lost += static_cast<long long>(run.Missing); }, keep);
    return lost;
}

}  // namespace

TStaging StagesOf(const TExpectedList& named, const TExpectedList* capture, bool namedIsCapture,
                  const TSendersFailed* failed) {
    TStaging s;
    const TExpectedList& earliest = capture ? *capture : named;
    const bool byAddress = failed && failed->Named > 0;
    const std::shared_ptr<const TPlaces> notSent =
        byAddress ? NotSent(earliest, *failed) : std::make_shared<const TPlaces>();
    const auto unsent = [notSent](std::size_t place, std::uint32_t round) {
        return notSent->count(Key(place, round)) > 0;
    };
    if (byAddress) s.Stages.push_back({"not sent", "not_sent", unsent});
    if (capture) {
        // a datagram doubled where the capture has it doubled too was doubled before the host
        s.Stages.push_back({"on the way to the host", "on_the_way",
                            [capture, unsent](std::size_t place, std::uint32_t round) {
                                return capture->MissingAt(place, round) && !unsent(place, round);
                            },
                            [capture](std::size_t place) { return capture->DoubledAt(place); }});
        s.Stages.push_back({"in the host or the service", "in_the_service",
                            [capture](std::size_t place, std::uint32_t round) {
                                return !capture->MissingAt(place, round);
                            },
                            [capture](std::size_t place) { return !capture->DoubledAt(place); }});
    } else if (byAddress) {
        const auto sent = [unsent](std::size_t place, std::uint32_t round) {
            return !unsent(place, round);
        };
        if (namedIsCapture)
            s.Stages.push_back({"on the way to the host", "on_the_way", sent});
        else
            s.Stages.push_back({"after the senders", "sent", sent});
    }
    // the counts: of the lines each stage names, or where the senders' failures are known by
    // their totals alone, as many of the first stage's as they failed
    const long long all = Lost(named, {});
    const long long beforeHost = capture ? Lost(named,
                                                [capture](std::size_t place, std::uint32_t round) {
                                                    return capture->MissingAt(place, round);
                                                })
                                         : (namedIsCapture ? all : -1);
    if (failed)
        s.Counts.NotSent = byAddress ? Lost(named, unsent)
                                     : std::min(failed->Failed, beforeHost >= 0 ? beforeHost : all);
    if (beforeHost >= 0) s.Counts.OnTheWay = beforeHost - std::max(s.Counts.NotSent, 0ll);
    if (capture) s.Counts.InTheService = all - beforeHost;
    return s;
}

}  // namespace vesk::cli
