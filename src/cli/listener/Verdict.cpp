#include "Verdict.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Addresses.h"
#include "CommandNames.h"
#include "FieldTextRules.h"
#include "ListFile.h"
#include "Output.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

// The arrivals' rate, from the first to the last.
double ArrivalRate(long long received, double first, double last) {
    return last > first ? double(received - 1) / (last - first) : 0;
}

constexpr const char* Name = Prefix(TCommand::Listen);
constexpr std::uint32_t ShortenedMark = 1u << 31;  // in NameBytes: a length precedes the name
constexpr std::size_t ReadPiece = 1 << 20;
constexpr long long RefusedLinesNamed = 10;
// the most arrivals kept by round: 256 MiB of them
constexpr std::uint64_t MostRoundArrivals = std::uint64_t(1) << 26;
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

// The lines of the file that may hold an address (a byte above U+0020) and their bytes, so
// that the table and the names are made once at their size, and all its lines; false when the
// file could not be read through.
bool CountLines(TListFile& file, const std::atomic<bool>& giveUp, std::uint64_t& candidates,
                std::uint64_t& bytes, std::uint64_t& lines, std::string& why) {
    std::vector<char> piece(ReadPiece);
    bool content = false, open = false;
    std::uint64_t lineBytes = 0;
    for (;;) {
        if (giveUp) return false;
        const long long n = file.Read(piece.data(), piece.size(), why);
        if (n < 0) return false;
        if (n == 0) break;
        for (long long i = 0; i < n; ++i) {
            const char c = piece[std::size_t(i)];
            open = c != '\n';
            if (c == '\n') {
                ++lines;
                if (content) {
                    ++candidates;
                    bytes += lineBytes;
                }
                content = false;
                lineBytes = 0;
            } else {
                ++lineBytes;
                if (static_cast<unsigned char>(c) > ' ') content = true;
            }
        }
    }
    if (open) {
        ++lines;
        if (content) {
            ++candidates;
            bytes += lineBytes;
        }
    }
    return true;
}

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

}  // namespace

std::unique_ptr<TExpectedList> TExpectedList::Read(const std::string& path, long long repeat,
                                                   const TTextSets& texts, std::string& why,
                                                   const std::atomic<bool>& giveUp,
                                                   long long sent) {
    const std::unique_ptr<TListFile> file = OpenListFile(path, why);
    return file ? Read(*file, path, repeat, texts, why, giveUp, sent) : nullptr;
}

std::unique_ptr<TExpectedList> TExpectedList::Read(TListFile& file, const std::string& path,
                                                   long long repeat, const TTextSets& texts,
                                                   std::string& why,
                                                   const std::atomic<bool>& giveUp,
                                                   long long sent) {
    auto list = std::unique_ptr<TExpectedList>(new TExpectedList);
    std::uint64_t candidates = 0, bytes = 0, lines = 0;
    if (!CountLines(file, giveUp, candidates, bytes, lines, why) || !file.Unchanged(why) ||
        !file.Rewind(why))
        return nullptr;
    // line numbers are four bytes; a list of more lines than that is no list of addresses
    if (lines > UINT32_MAX) {
        why = "more than " + std::to_string(UINT32_MAX) + " lines";
        return nullptr;
    }
    // one entry an address at most, held from the start: the table never grows by doubling;
    // a name is at most its line's bytes as UTF-8 (three for two of a code page's, at most)
    list->fEntries.reserve(std::size_t(candidates));
    list->fNames.reserve(std::size_t(std::min<std::uint64_t>(bytes, 1u << 30)));
    // a list that moved between the two readings, or during the second, is none the senders had
    if (!list->ReadLines(file, path, repeat, texts, why, giveUp) || !file.Unchanged(why))
        return nullptr;
    // a list with nothing to expect would let any run pass
    if (list->fEntries.empty()) {
        why = "no mail address in the list";
        return nullptr;
    }
    if (sent > 0) list->ExpectCycles(std::uint64_t(sent), std::uint64_t(repeat));
    list->Index();
    if (sent > 0 && repeat == 1) list->KeepRounds(std::uint64_t(sent));
    return list;
}

void TExpectedList::ExpectCycles(std::uint64_t sent, std::uint64_t repeat) {
    // the lines in their order, each repeat times, again and again until sent datagrams
    const std::uint64_t cycle = repeat * fEntries.size();
    const std::uint64_t rounds = sent / cycle, rest = sent % cycle;
    for (std::size_t i = 0; i < fEntries.size(); ++i) {
        const std::uint64_t before = repeat * i;
        const std::uint64_t inRest = rest > before ? std::min(rest - before, repeat) : 0;
        fEntries[i].Expected = rounds * repeat + inRest;
    }
}

bool TExpectedList::ReadLines(TListFile& file, const std::string& path, long long repeat,
                              const TTextSets& texts, std::string& why,
                              const std::atomic<bool>& giveUp) {
    TAddressLines reader(texts);
    // a few are named; a list of millions of them is told by their count
    long long refused = 0;
    const TAddressLines::TEach each = [&](const TAddress& a) {
        if (a.Readable && !a.Blank) return Keep(a, repeat);
        if (++refused > RefusedLinesNamed) return;
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": " + path + ": ") + Where(a.Origin) +
                Utf8ToUtf16(": " + WhyRefused(a) + "; not expected\n"),
            texts.CodePage);
    };
    const auto sayMore = [&] {
        if (refused <= RefusedLinesNamed) return;
        Say(stderr,
            Utf8ToUtf16(std::string(Name) + ": " + path + ": " +
                        std::to_string(refused - RefusedLinesNamed) +
                        " more lines blank or not text; not expected\n"),
            texts.CodePage);
    };
    std::vector<char> piece(ReadPiece);
    for (;;) {
        if (giveUp) {
            why = "not read to its end: stopped by a signal";
            return false;
        }
        const long long n = file.Read(piece.data(), piece.size(), why);
        if (n < 0) return false;
        if (n == 0) break;
        reader.Add(std::string_view(piece.data(), std::size_t(n)), each);
        // a file that grew meanwhile is read no further than its lines fit
        if (std::uint64_t(reader.Lines()) > UINT32_MAX) {
            why = "more than " + std::to_string(UINT32_MAX) + " lines";
            return false;
        }
    }
    reader.Finish(each);
    sayMore();
    return true;
}

void TExpectedList::Keep(const TAddress& a, long long repeat) {
    TExpectEntry e;
    e.Digest = a.Digest;
    e.Expected = std::uint64_t(repeat);
    e.Line = std::uint32_t(a.Origin.Number);
    e.Name = fNames.size();
    if (a.Length) {
        const std::uint64_t length = *a.Length;
        fNames.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    const std::string name = Utf16ToUtf8(Trim(a.Text));
    fNames += name;
    e.NameBytes = std::uint32_t(name.size()) | (a.Length ? ShortenedMark : 0);
    fEntries.push_back(e);
}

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

void TExpectedList::KeepRounds(std::uint64_t sent) {
    // as many rounds as the senders went into; a list of lines that repeat one address, or
    // rounds past what fits, are named by address alone
    const std::uint64_t n = fEntries.size(), rounds = (sent + n - 1) / n;
    if (rounds < 2 || rounds * n > MostRoundArrivals || std::uint64_t(fExpected) != sent) return;
    fRounds = std::uint32_t(rounds);
    fRoundArrivals.assign(std::size_t(rounds * n), -1.0f);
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
        fRoundArrivals.resize(std::size_t(slots), -1.0f);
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
    return !fRoundArrivals.empty() && fRoundArrivals[std::size_t(slot)] >= 0;
}

float TExpectedList::ArrivalIn(std::uint32_t round, std::size_t at) const noexcept {
    if (fRoundArrivals.empty()) return -1;
    return fRoundArrivals[std::size_t(round) * fEntries.size() + at];
}

void TExpectedList::SettleRounds() {
    if (!fLive) return;
    // the counting grew the rounds to the latest; nothing came: the first was expected whole
    const std::uint32_t latest = fOrder.LatestRound(),
                        last = fFirst < 0 ? fOrder.LastLine() : fOrder.LatestLine();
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

const TExpectEntry* TExpectedList::Count(const char* data, std::size_t length, double seconds,
                                         const TSockAddrIn& source) {
    return Count(Look(data, length), seconds, source);
}

const TExpectEntry* TExpectedList::Count(const TLookup& look, double seconds,
                                         const TSockAddrIn& source) {
    // one thread counts: a relaxed store is enough for a signal's totals to read, and costs
    // no more than a plain one, where an atomic increment locks the bus at every datagram
    if (fFirst.load(std::memory_order_relaxed) < 0)
        fFirst.store(seconds, std::memory_order_relaxed);
    fLast.store(seconds, std::memory_order_relaxed);
    if (!look.Entry) {
        Increment(fUnknown);
        if (!look.Digest) Increment(fMalformed);
        return nullptr;
    }
    // the entry is one of this list's own, looked up read-only
    const std::size_t at = std::size_t(look.Entry - fEntries.data());
    TExpectEntry& e = fEntries[at];
    // placed in its source's round, where the list is gone through again
    const std::uint32_t round = fOrder.Note(source, e.Line);
    if (fLive && round >= fRounds) GrowRounds(round + 1);
    ++e.Received;
    if (fLive)
        Increment(FirstInRound(round, at) ? fSatisfied : fDuplicates);
    else
        Increment(e.Received <= e.Expected ? fSatisfied : fDuplicates);
    if (e.Received == 1) {
        Increment(fDistinct);
        e.FirstArrival = float(seconds);
    }
    e.LastArrival = float(seconds);
    if (round < fRounds && !fRoundArrivals.empty())
        fRoundArrivals[std::size_t(round) * fEntries.size() + at] = float(seconds);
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

void TExpectedList::ForEachMissingRun(const std::function<void(const TMissingRun&)>& each) const {
    if (fRounds > 1 || fLive) return ForEachMissingInRounds(each);
    const std::vector<std::uint32_t> order = ByLine(fEntries);
    for (std::size_t i = 0; i < order.size();) {
        const TExpectEntry& first = fEntries[order[i]];
        if (first.Missing() == 0) {
            ++i;
            continue;
        }
        TMissingRun run{&first, &first, 0, 0, nullptr, nullptr};
        run.Before = i > 0 ? &fEntries[order[i - 1]] : nullptr;
        for (; i < order.size() && fEntries[order[i]].Missing() > 0; ++i) {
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

void TExpectedList::ForEachMissingInRounds(
    const std::function<void(const TMissingRun&)>& each) const {
    const std::vector<std::uint32_t> order = ByLine(fEntries);
    for (std::uint32_t round = 0; round < fRounds; ++round) {
        // missing from this round: an address expected in it (the last round may hold only the
        // list's first lines), that did not come in it; where rounds are counted by the address
        // alone, one missing at all
        const auto missing = [&](std::uint32_t at) {
            const TExpectEntry& e = fEntries[at];
            return (fLive || e.Missing() > 0) && round < e.Expected && !Came(round, at);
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

void TExpectedList::ForEachDuplicate(const std::function<void(const TExpectEntry&)>& each) const {
    for (const std::uint32_t i : ByLine(fEntries))
        if (fEntries[i].Received > fEntries[i].Expected) each(fEntries[i]);
}

void TExpectedList::SayCounts(long long received, TFixedText& line) const noexcept {
    const long long missing = fExpected - fSatisfied;
    const double first = fFirst, last = fLast;
    const double rate = ArrivalRate(received, first, last);
    const long long reordered = fOrder.Reordered(), sources = fOrder.Sources();
    line << "expected " << fExpected << ", received " << received << ", distinct "
         << fDistinct.load() << ", missing " << missing << ", duplicates " << fDuplicates.load()
         << ", unknown " << fUnknown.load() << " (" << fMalformed.load()
         << " not digests), reordered " << reordered << ", sources " << sources;
    if (fOrder.Overflowed()) line << " and more";
    if (const long long unjudged = fOrder.Unjudged(); unjudged > 0)
        line << " (" << unjudged << " past " << static_cast<long long>(TSourceOrder::Held)
             << " hosts not judged for order)";
    if (fNotKnown.Lines > 0) line << ", not known " << static_cast<long long>(fNotKnown.Lines);
    if (first >= 0) {
        line << "; arrivals from ";
        line.Decimal(first, 2) << " s to ";
        line.Decimal(last, 2) << " s (";
        line.Rate(rate) << " a second)";
    }
}

void TExpectedList::CountFields(long long received, TJsonWriter<TFixedText>& json) const noexcept {
    const double first = fFirst, last = fLast;
    json.Number("expected", fExpected).Number("distinct", fDistinct.load());
    json.Number("missing", fExpected - fSatisfied).Number("duplicates", fDuplicates.load());
    json.Number("unknown", fUnknown.load()).Number("malformed", fMalformed.load());
    json.Number("reordered", fOrder.Reordered()).Number("sources", fOrder.Sources());
    if (fOrder.Overflowed()) json.Bool("more_sources", true);
    if (const long long unjudged = fOrder.Unjudged(); unjudged > 0)
        json.Number("not_judged_for_order", unjudged);
    if (fNotKnown.Lines > 0) json.Number("not_known", static_cast<long long>(fNotKnown.Lines));
    if (first >= 0) {
        json.Decimal("first", first, 3).Decimal("last", last, 3);
        json.Decimal("rate", ArrivalRate(received, first, last), 3);
    }
}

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

std::uint32_t TSourceOrder::Note(const TSockAddrIn& source, std::uint32_t line) noexcept {
    const std::uint32_t round = Place(source, line);
    fLatest = std::max(fLatest, std::uint64_t(round) << 32 | line);
    return round;
}

std::uint32_t TSourceOrder::Place(const TSockAddrIn& source, std::uint32_t line) noexcept {
    std::uint64_t address = 0;
    for (const std::uint8_t b : source.Address) address = address << 8 | b;
    const std::uint64_t key = (address << 16 | source.Port) + 1;
    TSlot& slot = fLast && fLast->Key == key ? *fLast : SlotOf(key);
    if (&slot == &fOthers) {
        // past the table of sockets, its ports cannot be told apart: judged among its host's
        // datagrams, as a socket that sends one is; past the table of hosts too, not judged
        TAddressSlot& host = AddressSlotOf(address + 1);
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
        TAddressSlot& first = AddressSlotOf(address + 1);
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
