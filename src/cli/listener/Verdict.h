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

#include "Shapes.h"
#include "SocketAddress.h"
#include "Stop.h"
#include "Table.h"
#include "TextSets.h"
#include "md5ansi.h"

namespace vesk::cli {

struct TAddress;
class TListFile;

// An address's name as the reports repeat it: UTF-8, trimmed, and where it was longer than
// ShownCharacters characters its first ones and the whole address's length in bytes.
struct TShownName {
    std::string_view Text;
    std::optional<std::uint64_t> Length;
};

// One address of the list: 56 bytes, and its name in the list's names.
struct TExpectEntry {
    TDigest Digest;
    std::uint64_t Expected = 0, Received = 0;
    std::uint64_t Name = 0;       // where its name begins among the names
    std::uint32_t NameBytes = 0;  // and its length there, with ShortenedMark for a long one
    std::uint32_t Line = 0;       // its first line in the file
    float FirstArrival = -1, LastArrival = -1;  // seconds after the start; -1 before any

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
    std::uint32_t Note(const TSockAddrIn& source, std::uint32_t line) noexcept;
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
    std::uint32_t Place(const TSockAddrIn& source, std::uint32_t line) noexcept;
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

    // Counts a datagram from source that arrived so many seconds after the start; gives the
    // address it is the digest of, or null.
    const TExpectEntry* Count(const char* data, std::size_t length, double seconds,
                              const TSockAddrIn& source);
    // The same in two steps: the look-up, which changes nothing and may run on any thread
    // while the list lives, and the count of what it found, on the counting thread.
    TLookup Look(const char* data, std::size_t length) const noexcept;
    const TExpectEntry* Count(const TLookup& look, double seconds, const TSockAddrIn& source);
    // Asks the memory for where the digest a payload holds would be looked up, so that a
    // batch's lookups wait for the memory together rather than one after another.
    void Prefetch(const char* data, std::size_t length) const noexcept;
    // The same for the bucket that says where in the list that is, which Prefetch reads: to be
    // asked for before Prefetch is.
    void PrefetchBucket(const char* data, std::size_t length) const noexcept;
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
    void ForEachMissingRun(const std::function<void(const TMissingRun&)>& each) const;
    void ForEachDuplicate(const std::function<void(const TExpectEntry&)>& each) const;

    // The verdict's counts, made without allocating, as an interrupt may ask for them: a line's
    // words ("expected 4, received 5, ...") and the JSON fields (",\"expected\":4,...").
    void SayCounts(long long received, TFixedText& line) const noexcept;
    // The same counts as the fields of the totals' object.
    void CountFields(long long received, TJsonWriter<TFixedText>& json) const noexcept;

private:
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
    void ForEachMissingInRounds(const std::function<void(const TMissingRun&)>& each) const;
    void Index();  // one entry an address, sorted by digest, and the buckets

    using TEntries = std::vector<TExpectEntry, TTableAllocator<TExpectEntry>>;
    TEntries fEntries;                    // by digest
    std::vector<std::uint32_t> fBuckets;  // where the digests of each first fBucketBits begin
    unsigned fBucketBits = 16;
    std::string fNames;
    long long fExpected = 0;
    TSourceOrder fOrder;
    std::atomic<long long> fSatisfied{0}, fDistinct{0}, fDuplicates{0}, fUnknown{0}, fMalformed{0};
    std::atomic<double> fFirst{-1}, fLast{-1};
};

}  // namespace vesk::cli
