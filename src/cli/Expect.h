// vesk listen --expect: the address list the senders used, held as a flat table of digests and
// counts (the list itself stays in the file, mapped), and the verdict on what arrived: what was
// missing, doubled, unknown or out of order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MappedFile.h"
#include "Stop.h"
#include "TextSets.h"
#include "md5ansi.h"

namespace vesk::cli {

// One address of the list: 40 bytes, whatever its length.
struct TExpectEntry {
    TDigest Digest;
    std::uint32_t Expected = 0, Received = 0;
    std::uint32_t Line = 0;    // its first line in the file
    std::uint32_t Length = 0;  // and that line's bytes
    std::uint64_t Offset = 0;
};

class TExpectedList {
public:
    // The list in path, each address expected repeat times (and once more for each line more
    // that holds it); its blank and unreadable lines are reported on standard error, as vesk
    // send reports them, and left out. Null with the reason in why when the file cannot be read.
    static std::unique_ptr<TExpectedList> Read(const std::string& path, long long repeat,
                                               const TTextSets& texts, std::string& why);

    // Counts a datagram that arrived so many seconds after the start; gives the address it is
    // the digest of, or null.
    const TExpectEntry* Count(const char* data, std::size_t length, double seconds);
    // Every expected datagram has arrived.
    bool AllArrived() const noexcept { return fSatisfied == fExpected; }
    // Nothing missing, doubled or unknown.
    bool Holds() const noexcept;
    // The bytes of the address's line, as it stands in the file.
    std::string_view AddressOf(const TExpectEntry& entry) const;
    // Each address still missing, in the order of the file.
    void ForEachMissing(const std::function<void(const TExpectEntry&)>& each) const;

    // The verdict's counts, made without allocating, as an interrupt may ask for them: a line's
    // words ("expected 4, received 5, ...") and the JSON fields (",\"expected\":4,...").
    void SayCounts(long long received, TFixedText& line, TFixedText& json) const noexcept;

private:
    std::unique_ptr<TMappedFile> fFile;
    std::vector<TExpectEntry> fEntries;   // by digest
    std::vector<std::uint32_t> fBuckets;  // where the digests of each first two bytes begin
    long long fExpected = 0;
    std::atomic<long long> fSatisfied{0}, fDistinct{0}, fDuplicates{0}, fUnknown{0}, fMalformed{0},
        fReordered{0};
    std::atomic<double> fFirst{-1}, fLast{-1};
    std::uint32_t fLatestLine = 0;
};

}  // namespace vesk::cli
