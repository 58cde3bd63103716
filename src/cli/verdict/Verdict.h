// vesk listen --expect: the address list the senders used, read once from the file and held
// as a flat table of digests and counts with each address's name beside it (so that nothing
// done to the file afterwards changes the verdict), and the verdict on what arrived: what was
// missing, in runs of lines, doubled, unknown or out of order within its source.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Stop.h"
#include "input/TextSets.h"
#include "md5ansi/md5ansi.h"
#include "shapes/Records.h"
#include "shapes/Shapes.h"
#include "verdict/Order.h"
#include "verdict/Source.h"
#include "verdict/Table.h"

namespace vesk::cli {

struct TAddress;
class TListFile;

// An address's name as the reports repeat it: UTF-8, trimmed, and where it was longer than
// ShownCharacters characters its first ones and the whole address's length in bytes.
struct TShownName {
    std::string_view Text;
    std::optional<std::uint64_t> Length;
};

// An arrival's time in seconds after the run's zero, or one of these: not come, or come at a
// time its source did not know.
inline constexpr float NotCame = -1, CameUntimed = -0.5f;

// One address of the list: 56 bytes, and its name in the list's names.
struct TExpectEntry {
    TDigest Digest;
    std::uint64_t Expected = 0, Received = 0;
    std::uint64_t Name = 0;       // where its name begins among the names
    std::uint32_t NameBytes = 0;  // and its length there, with ShortenedMark for a long one
    std::uint32_t Line = 0;       // its first line in the file
    float FirstArrival = NotCame, LastArrival = NotCame;

    std::uint64_t Missing() const noexcept { return Received < Expected ? Expected - Received : 0; }
};

// A run of consecutive lines of the list whose addresses are missing (each line's address
// expected more often than it came), with the arrivals on either side of it; in a list gone
// through again, the round it is missing from, with the arrivals in that round.
struct TMissingRun {
    const TExpectEntry* First;
    const TExpectEntry* Last;
    std::uint64_t Lines, Missing;
    const TExpectEntry* Before;         // the line before it that came, or null at the list's start
    const TExpectEntry* After;          // the line after it that came, or null at the list's end
    float BeforeAt = -1, AfterAt = -1;  // when they came, in seconds; -1 where not known
    std::uint32_t Round = 0;            // from 1 where the list was gone through again, else 0
};

// A payload looked up in the list: the entry of the digest it holds, or none; and whether it
// held a digest at all.
struct TLookup {
    const TExpectEntry* Entry;
    bool Digest;
};

class TExpectedList {
public:
    // The list in path, read as vesk send reads standard input, each address expected repeat
    // times (and once more for each line more that holds it); its blank and unreadable lines
    // are reported on standard error, as vesk send reports them, and left out. Null with the
    // reason in why when the file cannot be read, holds no address, or when giveUp was set
    // (a signal) before it was read to its end.
    // sent: the senders' datagrams in all, going through the list again from its start, each
    // address repeat times in a row; 0 for each line expected repeat times.
    static std::unique_ptr<TExpectedList> Read(const std::string& path, long long repeat,
                                               const TTextSets& texts, std::string& why,
                                               const std::atomic<bool>& giveUp, long long sent = 0);
    // The same of a file already open (path names it in what is said), read through twice from
    // its start: refused, with ChangedWhileRead, where it changed meanwhile.
    static std::unique_ptr<TExpectedList> Read(TListFile& file, const std::string& path,
                                               long long repeat, const TTextSets& texts,
                                               std::string& why, const std::atomic<bool>& giveUp,
                                               long long sent = 0);

    // Counts a datagram; gives the address it is the digest of, or null.
    const TExpectEntry* Count(const TArrival& arrival) {
        return Count(Look(arrival.Data, arrival.Length), arrival.Seconds, arrival.From);
    }
    // A batch of a source, counted in its order; found[i], where given, the address the i-th
    // is the digest of, or null. The memory of the look-ups ahead is asked for as it goes.
    void Count(const TArrival* batch, std::size_t n, const TExpectEntry** found = nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            AskAhead(i, n, [batch](std::size_t k) {
                return TPayload{batch[k].Data, batch[k].Length};
            });
            const TExpectEntry* e = Count(batch[i]);
            if (found) found[i] = e;
        }
    }
    // The same in two steps: the look-up, which changes nothing and may run on any thread
    // while the list lives, and the count of what it found, on the counting thread. seconds:
    // after the run's zero, below 0 where not known.
    TLookup Look(const char* data, std::size_t length) const noexcept;
    const TExpectEntry* Count(const TLookup& look, double seconds, const TSource& from);

    // A lookup lands anywhere in the list, and each waits for the memory: a batch's wait
    // together where the memory of those ahead is asked for first, a bucket (which says where
    // in the list to look) twice as far ahead as its entries, which the bucket's place points to.
    static constexpr std::size_t EntriesAhead = 8, BucketAhead = 16;
    struct TPayload {
        const char* Data;
        std::size_t Length;
    };
    // For the i-th of n payloads about to be looked up: asks for the memory of those ahead;
    // payload(k) gives the k-th.
    template <class TPayloadAt>
    void AskAhead(std::size_t i, std::size_t n, TPayloadAt payload) const noexcept {
        if (i + EntriesAhead < n) {
            const TPayload p = payload(i + EntriesAhead);
            Prefetch(p.Data, p.Length);
        }
        if (i + BucketAhead < n) {
            const TPayload p = payload(i + BucketAhead);
            PrefetchBucket(p.Data, p.Length);
        }
    }
    // The same for an entry already looked up, whose count is EntriesAhead away.
    static void AskAhead(const TExpectEntry* e) noexcept {
        if (e) __builtin_prefetch(e, 1);
    }
    // Rounds judged as they come (listen --rounds): each address is expected once in each
    // round of the list its datagrams come in; false with why where an address stands on more
    // than one line, which no round could place.
    bool JudgeRounds(std::string& why);
    // At the run's end, where rounds are judged as they come: each address expected once in each
    // round up to the latest, and in the latest where its line is not after the latest line; the
    // lines after that are not known (lost, or never sent).
    void SettleRounds();
    // The same where the senders' datagrams in all are known once the run has ended (their
    // totals): each address expected as --sent expects it, nothing left not known.
    void SettleSent(std::uint64_t sent);
    struct TNotKnown {
        std::uint32_t Round = 0, FirstLine = 0, LastLine = 0;  // the round from 1
        std::uint64_t Lines = 0;
    };
    const TNotKnown& NotKnown() const noexcept { return fNotKnown; }
    // Every expected datagram has arrived; never while rounds are judged as they come.
    bool AllArrived() const noexcept { return !fLive && fSatisfied == fExpected; }
    // Nothing missing, doubled or unknown.
    bool Passed() const noexcept;
    long long Expected() const noexcept { return fExpected; }
    // The expected datagrams that have not come yet: at the end, those missing.
    long long StillToCome() const noexcept { return std::max(fExpected - fSatisfied, 0ll); }
    long long Duplicates() const noexcept { return fDuplicates; }
    // When the first datagram came, in seconds after the start; below 0 before it has.
    double FirstArrival() const noexcept { return fFirst; }
    long long Unknown() const noexcept { return fUnknown; }
    long long Reordered() const noexcept { return fOrder.Reordered(); }
    long long Sources() const noexcept { return fOrder.Sources(); }
    // The address's name as the reports repeat it (UTF-8, trimmed; shortened where long).
    TShownName NameOf(const TExpectEntry& entry) const;
    // The runs of missing lines, and the addresses that came more often than expected, in
    // the order of the file.
    // keep, where given, says which addresses in which round (0 where the list is not gone
    // through again) are named: a run is of consecutive lines that are missing and kept.
    using TKeep = std::function<bool(std::size_t place, std::uint32_t round)>;
    void ForEachMissingRun(const std::function<void(const TMissingRun&)>& each,
                           const TKeep& keep = {}) const;
    void ForEachDuplicate(const std::function<void(const TExpectEntry&)>& each) const;
    // An address's place among the list's entries, the same in every list read from one file.
    std::size_t PlaceOf(const TExpectEntry& entry) const noexcept {
        return std::size_t(&entry - fEntries.data());
    }
    // Whether the address at place is missing, in round where the list is gone through again.
    bool MissingAt(std::size_t place, std::uint32_t round) const noexcept;
    // Whether the address at place came more often than expected.
    bool DoubledAt(std::size_t place) const noexcept {
        return place < fEntries.size() && fEntries[place].Received > fEntries[place].Expected;
    }
    // How many rounds the verdict names missing lines in: 1 where the list is not gone through
    // again.
    std::uint32_t RoundsNamed() const noexcept { return fRounds > 1 || fLive ? fRounds : 1; }
    // Whether other holds the same addresses at the same places: read from the same list.
    bool SamePlaces(const TExpectedList& other) const noexcept;

    // The verdict's counts, made without allocating, as an interrupt may ask for them: a line's
    // words ("expected 4, received 5, ...") and the JSON fields (",\"expected\":4,...").
    void SayCounts(long long received, TFixedText& line) const noexcept;
    // The same counts as the totals' record holds them.
    TVerdictCounts Counts(long long received) const noexcept;

private:
    static constexpr std::uint32_t ShortenedMark = 1u << 31;  // in NameBytes: a length first
    bool ReadLines(TListFile& file, const std::string& path, long long repeat,
                   const TTextSets& texts, std::string& why, const std::atomic<bool>& giveUp);
    void Keep(const TAddress& address, long long repeat);
    void ExpectCycles(std::uint64_t sent, std::uint64_t repeat);
    // where the list was gone through again, each address once a round: when it came in each
    // round (by round, then entry), -1 where it did not; empty where not kept
    std::vector<float> fRoundArrivals;
    std::uint32_t fRounds = 0;
    bool fLive = false;                // rounds judged as they come
    std::vector<std::uint64_t> fCame;  // where they are, which addresses came in each round
    TNotKnown fNotKnown;
    void KeepRounds(std::uint64_t sent);
    void GrowRounds(std::uint32_t rounds);
    bool FirstInRound(std::uint32_t round, std::size_t at) noexcept;
    bool Came(std::uint32_t round, std::size_t at) const noexcept;
    float ArrivalIn(std::uint32_t round, std::size_t at) const noexcept;
    void ForEachMissingInRounds(const std::function<void(const TMissingRun&)>& each,
                                const TKeep& keep) const;
    void Index();  // one entry an address, sorted by digest, and the buckets
    void Prefetch(const char* data, std::size_t length) const noexcept;
    void PrefetchBucket(const char* data, std::size_t length) const noexcept;

    using TEntries = std::vector<TExpectEntry, TTableAllocator<TExpectEntry>>;
    TEntries fEntries;                    // by digest
    std::vector<std::uint32_t> fBuckets;  // where the digests of each first fBucketBits begin
    unsigned fBucketBits = 16;
    std::string fNames;
    long long fExpected = 0;
    TSourceOrder fOrder;
    // the latest place of a datagram whose source is not known: its round, and its line there
    std::uint64_t fUnsourcedLatest = 0;
    std::atomic<long long> fSatisfied{0}, fDistinct{0}, fDuplicates{0}, fUnknown{0}, fMalformed{0};
    std::atomic<double> fFirst{-1}, fLast{-1};
};

}  // namespace vesk::cli
