// The list gone through again: each address expected once a round, and what came in each.
#include <algorithm>
#include <string>

#include "verdict/ByLine.h"
#include "verdict/Verdict.h"

namespace vesk::cli {
namespace {

// the most arrivals kept by round: 256 MiB of them
constexpr std::uint64_t MostRoundArrivals = std::uint64_t(1) << 26;

}  // namespace

void TExpectedList::KeepRounds(std::uint64_t sent) {
    // as many rounds as the senders went into; a list of lines that repeat one address, or
    // rounds past what fits, are named by address alone
    const std::uint64_t n = fEntries.size(), rounds = (sent + n - 1) / n;
    if (rounds < 2 || rounds * n > MostRoundArrivals || std::uint64_t(fExpected) != sent) return;
    fRounds = std::uint32_t(rounds);
    fRoundArrivals.assign(std::size_t(rounds * n), NotCame);
}

bool TExpectedList::JudgeRounds(std::string& why) {
    for (const TExpectEntry& e : fEntries)
        if (e.Expected != 1) {
            why = "line " + std::to_string(e.Line) +
                  ": an address on more than one line, which --rounds cannot place in a round";
            return false;
        }
    fLive = true;
    GrowRounds(1);
    return true;
}

void TExpectedList::GrowRounds(std::uint32_t rounds) {
    const std::uint64_t n = fEntries.size(), slots = std::uint64_t(rounds) * n;
    const bool timed = fRoundArrivals.size() == std::uint64_t(fRounds) * n;
    fRounds = rounds;
    if (fLive) fCame.resize(std::size_t((slots + 63) / 64), 0);
    // the arrivals' times while they fit; past that the rounds are named without them
    if (slots <= MostRoundArrivals && (timed || !fLive))
        fRoundArrivals.resize(std::size_t(slots), NotCame);
    else
        fRoundArrivals = {};
}

void TExpectedList::SettleSent(std::uint64_t sent) {
    if (!fLive) return;
    // the senders' datagrams in all, each address once a round, as --sent expects them
    const std::vector<std::uint32_t> order = ByLine(fEntries);
    const std::uint64_t n = order.size(), rounds = sent / n, rest = sent % n;
    const std::uint64_t needed = rounds + (rest > 0 ? 1 : 0);
    if (needed > fRounds) GrowRounds(std::uint32_t(needed));
    // what came in a round the senders never went into is one too many
    long long satisfied = 0;
    fExpected = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        TExpectEntry& e = fEntries[order[rank]];
        e.Expected = rounds + (rank < rest ? 1 : 0);
        fExpected += static_cast<long long>(e.Expected);
        for (std::uint32_t r = 0; r < e.Expected && r < fRounds; ++r)
            satisfied += Came(r, order[rank]) ? 1 : 0;
    }
    fDuplicates += fSatisfied - satisfied;
    fSatisfied = satisfied;
    fNotKnown = {};
}

bool TExpectedList::FirstInRound(std::uint32_t round, std::size_t at) noexcept {
    const std::uint64_t slot = std::uint64_t(round) * fEntries.size() + at;
    std::uint64_t& word = fCame[std::size_t(slot / 64)];
    const std::uint64_t bit = std::uint64_t(1) << (slot % 64);
    const bool first = (word & bit) == 0;
    word |= bit;
    return first;
}

bool TExpectedList::Came(std::uint32_t round, std::size_t at) const noexcept {
    const std::uint64_t slot = std::uint64_t(round) * fEntries.size() + at;
    if (!fCame.empty()) return (fCame[std::size_t(slot / 64)] >> (slot % 64) & 1) != 0;
    return !fRoundArrivals.empty() && fRoundArrivals[std::size_t(slot)] > NotCame;
}

float TExpectedList::ArrivalIn(std::uint32_t round, std::size_t at) const noexcept {
    if (fRoundArrivals.empty()) return -1;
    return fRoundArrivals[std::size_t(round) * fEntries.size() + at];
}

void TExpectedList::SettleRounds() {
    if (!fLive) return;
    // the counting grew the rounds to the latest; nothing came: the first was expected whole
    const std::uint64_t placed =
        std::max(std::uint64_t(fOrder.LatestRound()) << 32 | fOrder.LatestLine(), fUnsourcedLatest);
    const std::uint32_t latest = std::uint32_t(placed >> 32), last = fFirst < 0 && fDistinct == 0
                                                                         ? fOrder.LastLine()
                                                                         : std::uint32_t(placed);
    long long expected = 0;
    fNotKnown = {};
    for (TExpectEntry& e : fEntries) {
        e.Expected = latest + (e.Line <= last ? 1 : 0);
        expected += static_cast<long long>(e.Expected);
        if (e.Line <= last) continue;
        ++fNotKnown.Lines;
        if (fNotKnown.FirstLine == 0 || e.Line < fNotKnown.FirstLine) fNotKnown.FirstLine = e.Line;
        fNotKnown.LastLine = std::max(fNotKnown.LastLine, e.Line);
    }
    fNotKnown.Round = fNotKnown.Lines > 0 ? latest + 1 : 0;
    fExpected = expected;
}

void TExpectedList::ForEachMissingInRounds(const std::function<void(const TMissingRun&)>& each,
                                           const TKeep& keep) const {
    const std::vector<std::uint32_t> order = ByLine(fEntries);
    for (std::uint32_t round = 0; round < fRounds; ++round) {
        // missing from this round: an address expected in it (the last round may hold only the
        // list's first lines), that did not come in it; where rounds are counted by the address
        // alone, one missing at all
        const auto missing = [&](std::uint32_t at) {
            const TExpectEntry& e = fEntries[at];
            return (fLive || e.Missing() > 0) && round < e.Expected && !Came(round, at) &&
                   (!keep || keep(at, round));
        };
        for (std::size_t i = 0; i < order.size();) {
            if (!missing(order[i])) {
                ++i;
                continue;
            }
            TMissingRun run{&fEntries[order[i]], &fEntries[order[i]], 0, 0, nullptr, nullptr};
            run.Round = round + 1;
            if (i > 0) {
                run.Before = &fEntries[order[i - 1]];
                run.BeforeAt = ArrivalIn(round, order[i - 1]);
            }
            for (; i < order.size() && missing(order[i]); ++i) {
                run.Last = &fEntries[order[i]];
                ++run.Lines;
                ++run.Missing;
            }
            if (i < order.size()) {
                run.After = &fEntries[order[i]];
                run.AfterAt = ArrivalIn(round, order[i]);
            }
            each(run);
        }
    }
}

}  // namespace vesk::cli
