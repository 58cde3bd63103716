#include "verdict/Verdict.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "verdict/ByLine.h"

namespace vesk::cli {
namespace {

constexpr std::size_t DigestBytes = std::tuple_size_v<TDigest>;
constexpr std::size_t DigestText = 2 * DigestBytes;

// Each byte's value as a lowercase hexadecimal digit, or 0x10 for none (the digests a send
// carries are lowercase): a table, so that a digest is read without a branch a character.
struct THexDigits {
    std::uint8_t Value[256];
    constexpr THexDigits() : Value() {
        for (int c = 0; c < 256; ++c)
            Value[c] = c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
                       : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
                                              : std::uint8_t(0x10);
    }
};
constexpr THexDigits HexDigits;

std::uint8_t HexValue(char c) { return HexDigits.Value[static_cast<unsigned char>(c)]; }

// A payload of 32 lowercase hexadecimal characters, as the digest it writes.
bool ReadDigest(const char* data, std::size_t length, TDigest& digest) {
    if (length != DigestText) return false;
    std::uint8_t none = 0;
    for (std::size_t i = 0; i < DigestBytes; ++i) {
        const std::uint8_t high = HexValue(data[2 * i]), low = HexValue(data[2 * i + 1]);
        none |= high | low;
        digest[i] = std::uint8_t(high << 4 | (low & 0xF));
    }
    return (none & 0x10) == 0;
}

// The list is indexed by its digests' first bits, as many as leave about EntriesABucket
// entries a bucket (a bucket's entries lie close, and the guess of a place among few is near):
// 4 bytes for every 4 to 8 entries of 56 (an entry is TExpectEntry).
constexpr unsigned FewestBucketBits = 16, MostBucketBits = 24;
constexpr std::size_t EntriesABucket = 8;
// how many entries on either side of the guess are asked for ahead
constexpr std::size_t GuessedAround = 3;

std::size_t Bucket(const TDigest& d, unsigned bits) {
    const std::uint32_t top =
        std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | d[3];
    return top >> (32 - bits);
}

// A digest as two numbers that order as its bytes do: the first eight bytes, then the rest.
struct TDigestKey {
    std::uint64_t High, Low;
    explicit TDigestKey(const TDigest& d) : High(BigEndian(d, 0)), Low(BigEndian(d, 8)) {}
    static std::uint64_t BigEndian(const TDigest& d, std::size_t at) {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < 8; ++i) n = n << 8 | d[at + i];
        return n;
    }
    bool operator<(const TDigestKey& o) const {
        return High != o.High ? High < o.High : Low < o.Low;
    }
    bool operator==(const TDigestKey&) const = default;
};

// A count only the counting thread writes, one up.
void Increment(std::atomic<long long>& count) noexcept {
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Where in a bucket's run of n digests one whose first eight bytes are high stands, about:
// below the bucket's bits, what its next 32 bits say of its place.
std::uint64_t Guess(std::uint64_t high, std::uint64_t n, unsigned bits) {
    return ((high << bits) >> 32) * n >> 32;
}

// The entry of a digest in a bucket's sorted run of them, or end. MD5 spreads digests evenly,
// so the digest's place in the run is guessed from its value (one probe, and its neighbours,
// where a binary search of a long list takes a probe far off in memory at each step); the
// guess is then widened a step at a time, twice as far each, and searched within.
template <class TIterator>
TIterator Find(TIterator begin, TIterator end, const TDigest& digest, unsigned bits) {
    const auto n = static_cast<std::uint64_t>(end - begin);
    if (n == 0) return end;
    const TDigestKey key(digest);
    const auto guess = begin + static_cast<std::ptrdiff_t>(Guess(key.High, n, bits));
    const auto less = [&](const TExpectEntry& e) { return TDigestKey(e.Digest) < key; };
    // [lo, hi): all before lo are less than the digest, and hi is the end or not less; the
    // guess is read first, as it is the entry asked for ahead (Prefetch)
    auto lo = guess, hi = guess;
    std::ptrdiff_t step = 1;
    if (less(*guess)) {
        for (lo = hi = guess + 1; hi != end && less(*hi); step *= 2) {
            lo = hi + 1;
            hi = end - hi > step ? hi + step : end;
        }
    } else {
        for (; lo != begin && !less(*(lo - 1)); step *= 2) {
            hi = lo - 1;
            lo = lo - begin > step ? lo - step : begin;
        }
    }
    const auto found = std::partition_point(lo, hi, less);
    return found != end && TDigestKey(found->Digest) == key ? found : end;
}

}  // namespace

void TExpectedList::Index() {
    // one entry an address: the lines that hold it again add to what it expects; sorted in
    // place, the first line of an address first: a stable sort would take as much again
    TEntries& entries = fEntries;
    std::sort(entries.begin(), entries.end(), [](const TExpectEntry& a, const TExpectEntry& b) {
        const int order = std::memcmp(a.Digest.data(), b.Digest.data(), a.Digest.size());
        return order != 0 ? order < 0 : a.Line < b.Line;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && entries[kept - 1].Digest == entries[i].Digest) {
            entries[kept - 1].Expected += entries[i].Expected;
            continue;
        }
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
    entries.shrink_to_fit();
    std::uint32_t firstLine = UINT32_MAX, lastLine = 0;
    for (const TExpectEntry& e : entries) {
        fExpected += static_cast<long long>(e.Expected);
        firstLine = std::min(firstLine, e.Line);
        lastLine = std::max(lastLine, e.Line);
    }
    fOrder.Cycle(firstLine, lastLine);
    fBucketBits = FewestBucketBits;
    while (fBucketBits < MostBucketBits &&
           (std::size_t(1) << fBucketBits) * EntriesABucket < entries.size())
        ++fBucketBits;
    const std::size_t buckets = std::size_t(1) << fBucketBits;
    fBuckets.assign(buckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        fBuckets[b] = std::uint32_t(at);
        while (at < entries.size() && Bucket(entries[at].Digest, fBucketBits) == b) ++at;
    }
    fBuckets[buckets] = std::uint32_t(entries.size());
}

void TExpectedList::PrefetchBucket(const char* data, std::size_t length) const noexcept {
    TDigest digest;
    if (fEntries.empty() || !ReadDigest(data, length, digest)) return;
    __builtin_prefetch(&fBuckets[Bucket(digest, fBucketBits)]);
}

void TExpectedList::Prefetch(const char* data, std::size_t length) const noexcept {
    TDigest digest;
    if (fEntries.empty() || !ReadDigest(data, length, digest)) return;
    const std::size_t b = Bucket(digest, fBucketBits);
    const std::size_t begin = fBuckets[b], end = fBuckets[b + 1];
    if (begin == end) return;
    // the guess and the entries on either side of it, which the search reads next
    const std::size_t at = begin + Guess(TDigestKey(digest).High, end - begin, fBucketBits);
    const std::size_t from = at - std::min(at - begin, GuessedAround);
    const std::size_t to = std::min(at + GuessedAround + 1, end);
    for (std::size_t k = from; k < to; ++k) __builtin_prefetch(&fEntries[k]);
}

TLookup TExpectedList::Look(const char* data, std::size_t length) const noexcept {
    TDigest digest;
    if (!ReadDigest(data, length, digest)) return {nullptr, false};
    const std::size_t b = Bucket(digest, fBucketBits);
    const auto begin = fEntries.begin() + fBuckets[b], end = fEntries.begin() + fBuckets[b + 1];
    const auto found = Find(begin, end, digest, fBucketBits);
    return {found == end ? nullptr : &*found, true};
}

const TExpectEntry* TExpectedList::Count(const TLookup& look, double seconds,
                                         const TSource& source) {
    // one thread counts: a relaxed store is enough for a signal's totals to read, and costs
    // no more than a plain one, where an atomic increment locks the bus at every datagram
    const bool timed = seconds >= 0;
    if (timed && fFirst.load(std::memory_order_relaxed) < 0)
        fFirst.store(seconds, std::memory_order_relaxed);
    if (timed) fLast.store(seconds, std::memory_order_relaxed);
    if (!look.Entry) {
        Increment(fUnknown);
        if (!look.Digest) Increment(fMalformed);
        return nullptr;
    }
    // the entry is one of this list's own, looked up read-only
    const std::size_t at = std::size_t(look.Entry - fEntries.data());
    TExpectEntry& e = fEntries[at];
    // placed in its source's round, where the list is gone through again; where the source is
    // not known (a service's log), by counts alone: its k-th arrival is in the k-th round, and
    // its order is not judged
    const std::uint32_t round =
        source.Family == TSource::TFamily::Unknown
            ? std::uint32_t(std::min<std::uint64_t>(e.Received, UINT32_MAX - 1))
            : fOrder.Note(source, e.Line);
    if (source.Family == TSource::TFamily::Unknown)
        fUnsourcedLatest = std::max(fUnsourcedLatest, std::uint64_t(round) << 32 | e.Line);
    if (fLive && round >= fRounds) GrowRounds(round + 1);
    ++e.Received;
    if (fLive)
        Increment(FirstInRound(round, at) ? fSatisfied : fDuplicates);
    else
        Increment(e.Received <= e.Expected ? fSatisfied : fDuplicates);
    // one whose time its source does not know came all the same
    const float arrival = timed ? float(seconds) : CameUntimed;
    if (e.Received == 1) {
        Increment(fDistinct);
        e.FirstArrival = arrival;
    }
    if (timed || e.LastArrival < 0) e.LastArrival = arrival;
    if (round < fRounds && !fRoundArrivals.empty())
        fRoundArrivals[std::size_t(round) * fEntries.size() + at] = arrival;
    return &e;
}

bool TExpectedList::Passed() const noexcept {
    return fSatisfied == fExpected && fDuplicates == 0 && fUnknown == 0;
}

TShownName TExpectedList::NameOf(const TExpectEntry& entry) const {
    std::size_t at = std::size_t(entry.Name);
    std::optional<std::uint64_t> length;
    if (entry.NameBytes & ShortenedMark) {
        std::uint64_t whole = 0;
        std::memcpy(&whole, fNames.data() + at, sizeof whole);
        length = whole;
        at += sizeof whole;
    }
    return {std::string_view(fNames).substr(at, entry.NameBytes & ~ShortenedMark), length};
}

void TExpectedList::ForEachMissingRun(const std::function<void(const TMissingRun&)>& each,
                                      const TKeep& keep) const {
    if (fRounds > 1 || fLive) return ForEachMissingInRounds(each, keep);
    const std::vector<std::uint32_t> order = ByLine(fEntries);
    const auto missing = [&](std::uint32_t at) {
        return fEntries[at].Missing() > 0 && (!keep || keep(at, 0));
    };
    for (std::size_t i = 0; i < order.size();) {
        const TExpectEntry& first = fEntries[order[i]];
        if (!missing(order[i])) {
            ++i;
            continue;
        }
        TMissingRun run{&first, &first, 0, 0, nullptr, nullptr};
        run.Before = i > 0 ? &fEntries[order[i - 1]] : nullptr;
        for (; i < order.size() && missing(order[i]); ++i) {
            run.Last = &fEntries[order[i]];
            ++run.Lines;
            run.Missing += run.Last->Missing();
        }
        run.After = i < order.size() ? &fEntries[order[i]] : nullptr;
        run.BeforeAt = run.Before ? run.Before->LastArrival : -1;
        run.AfterAt = run.After ? run.After->FirstArrival : -1;
        each(run);
    }
}

bool TExpectedList::MissingAt(std::size_t place, std::uint32_t round) const noexcept {
    if (place >= fEntries.size()) return false;
    const TExpectEntry& e = fEntries[place];
    if (fRounds <= 1 && !fLive) return round == 0 && e.Missing() > 0;
    return round < fRounds && (fLive || e.Missing() > 0) && round < e.Expected &&
           !Came(round, place);
}

bool TExpectedList::SamePlaces(const TExpectedList& other) const noexcept {
    if (other.fEntries.size() != fEntries.size()) return false;
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Digest != other.fEntries[i].Digest ||
            fEntries[i].Line != other.fEntries[i].Line)
            return false;
    return true;
}

void TExpectedList::ForEachDuplicate(const std::function<void(const TExpectEntry&)>& each) const {
    for (const std::uint32_t i : ByLine(fEntries))
        if (fEntries[i].Received > fEntries[i].Expected) each(fEntries[i]);
}

}  // namespace vesk::cli
