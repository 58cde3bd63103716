/*
 * Checks arriving datagrams against a list of addresses by digest. Read maps the file, makes one
 * entry a line, sorts and merges them by digest, and indexes them by their first two bytes. Count
 * then looks up each payload in that index and updates the entry and the running totals, from
 * which Holds, ForEachMissing and SayCounts draw the verdict. The entries must stay in digest
 * order after Read, since both the index and the search depend on it.
 */
#include "Expect.h"

#include <algorithm>
#include <cstring>

#include "Addresses.h"
#include "CommandNames.h"
#include "Output.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // the digests a send carries are lowercase
}

// A payload of 32 lowercase hexadecimal characters, as the digest it writes.
bool ReadDigest(const char* data, std::size_t length, TDigest& digest) {
    if (length != 32) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = HexValue(data[2 * i]), low = HexValue(data[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // Two characters make a byte, the high half first: 3 and f give 3 << 4 | 15, which is 63.
        digest[i] = std::uint8_t(high << 4 | low);
    }
    return true;
}

// From 0 to 65535, first byte high, so that buckets rise in the same order as the sorted digests:
// bytes 1 and 2 give 258.
std::size_t Bucket(const TDigest& d) { return std::size_t(d[0]) << 8 | d[1]; }

bool Before(const TExpectEntry& a, const TExpectEntry& b) {
    return std::memcmp(a.Digest.data(), b.Digest.data(), a.Digest.size()) < 0;
}

}  // namespace

std::unique_ptr<TExpectedList> TExpectedList::Read(const std::string& path, long long repeat,
                                                   const TTextSets& texts, std::string& why) {
    auto list = std::unique_ptr<TExpectedList>(new TExpectedList);
    // The list keeps the mapping for its whole life, because AddressOf reads the addresses back
    // out of it.
    list->fFile = MapFile(path, why);
    if (!list->fFile) return nullptr;
    const std::string_view bytes = list->fFile->Bytes();
    // one entry a line at most, held from the start: the table never grows by doubling
    list->fEntries.reserve(std::size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    ForEachAddressLine(bytes, texts, [&](const TAddress& a, std::size_t at, std::size_t length) {
        if (!a.Readable || a.Blank) {
            const std::string reason = a.Readable ? "empty mail address" : Unreadable(a.Charset);
            Say(stderr,
                Utf8ToUtf16(std::string(Name) + ": " + path + ": ") + Where(a.Origin) +
                    Utf8ToUtf16(": " + reason + "; not expected\n"),
                texts.CodePage);
            return;
        }
        TExpectEntry e;
        e.Digest = a.Digest;
        e.Expected = std::uint32_t(repeat);
        e.Line = std::uint32_t(a.Origin.Number);
        e.Offset = at;
        e.Length = std::uint32_t(length);
        list->fEntries.push_back(e);
    });
    // a list with nothing to expect would let any run pass
    if (list->fEntries.empty()) {
        why = "no mail address in the list";
        return nullptr;
    }
    // one entry an address: the lines that hold it again add to what it expects
    std::vector<TExpectEntry>& entries = list->fEntries;
    // in place, the first line of an address first: a stable sort would take as much again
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
    for (const TExpectEntry& e : entries) list->fExpected += e.Expected;
    // One more than the 65536 buckets, so that the end of bucket b can be read as fBuckets[b + 1]
    // even for the last.
    list->fBuckets.assign(65537, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < 65536; ++b) {
        // A bucket without digests gets the same start as the next one, which makes its range
        // empty.
        list->fBuckets[b] = std::uint32_t(at);
        while (at < entries.size() && Bucket(entries[at].Digest) == b) ++at;
    }
    list->fBuckets[65536] = std::uint32_t(entries.size());
    return list;
}

const TExpectEntry* TExpectedList::Count(const char* data, std::size_t length, double seconds) {
    // A negative fFirst means that nothing has arrived yet. Any datagram sets the times, even one
    // that is no digest.
    if (fFirst < 0) fFirst = seconds;
    fLast = seconds;
    TExpectEntry wanted;
    if (!ReadDigest(data, length, wanted.Digest)) {
        // A malformed payload counts as unknown too, so fMalformed is a part of fUnknown, not an
        // addition to it.
        ++fUnknown;
        ++fMalformed;
        return nullptr;
    }
    const std::size_t b = Bucket(wanted.Digest);
    const auto begin = fEntries.begin() + fBuckets[b], end = fEntries.begin() + fBuckets[b + 1];
    const auto found = std::lower_bound(begin, end, wanted, Before);
    // lower_bound gives the first digest not below the wanted one, which may be a different
    // digest, so equality is tested as well.
    if (found == end || found->Digest != wanted.Digest) {
        ++fUnknown;
        return nullptr;
    }
    TExpectEntry& e = *found;
    // With Expected 2, the first two arrivals satisfy and the third is a duplicate. fSatisfied
    // therefore cannot pass fExpected, and AllArrived can compare for equality.
    if (++e.Received <= e.Expected)
        ++fSatisfied;
    else
        ++fDuplicates;
    if (e.Received == 1) ++fDistinct;
    if (e.Line < fLatestLine)
        ++fReordered;
    else
        fLatestLine = e.Line;
    return &e;
}

bool TExpectedList::Holds() const noexcept {
    // Reordered datagrams are counted but do not spoil the verdict.
    return fSatisfied == fExpected && fDuplicates == 0 && fUnknown == 0;
}

std::string_view TExpectedList::AddressOf(const TExpectEntry& entry) const {
    // The view points into the mapped file, so it must not outlive the list.
    return fFile->Bytes().substr(std::size_t(entry.Offset), entry.Length);
}

void TExpectedList::ForEachMissing(const std::function<void(const TExpectEntry&)>& each) const {
    // four bytes each, so that a list whose every address is missing stays within its budget
    std::vector<std::uint32_t> missing;
    missing.reserve(std::size_t(std::count_if(
        fEntries.begin(), fEntries.end(), [](const auto& e) { return e.Received < e.Expected; })));
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Received < fEntries[i].Expected) missing.push_back(std::uint32_t(i));
    // The indices come out in digest order, so they are sorted by line before the calls.
    std::sort(missing.begin(), missing.end(), [&](std::uint32_t a, std::uint32_t b) {
        return fEntries[a].Line < fEntries[b].Line;
    });
    for (const std::uint32_t i : missing) each(fEntries[i]);
}

void TExpectedList::SayCounts(long long received, TFixedText& line,
                              TFixedText& json) const noexcept {
    const long long missing = fExpected - fSatisfied;
    const double first = fFirst, last = fLast;
    // The gaps between arrivals are one fewer than the arrivals: 11 received from second 2 to
    // second 4 give 10 / 2 = 5 a second. When all came at one time there is no span to divide by,
    // and the rate is 0.
    const double rate = last > first ? double(received - 1) / (last - first) : 0;
    line << "expected " << fExpected << ", received " << received << ", distinct "
         << fDistinct.load() << ", missing " << missing << ", duplicates " << fDuplicates.load()
         << ", unknown " << fUnknown.load() << " (" << fMalformed.load()
         << " not digests), reordered " << fReordered.load();
    if (first >= 0) {
        line << "; arrivals from ";
        line.Decimal(first, 2) << " s to ";
        line.Decimal(last, 2) << " s (";
        line.Rate(rate) << " a second)";
    }
    json << ",\"expected\":" << fExpected << ",\"distinct\":" << fDistinct.load()
         << ",\"missing\":" << missing << ",\"duplicates\":" << fDuplicates.load()
         << ",\"unknown\":" << fUnknown.load() << ",\"malformed\":" << fMalformed.load()
         << ",\"reordered\":" << fReordered.load();
    // Without an arrival the three time fields are left out of the JSON altogether.
    if (first >= 0) {
        json << ",\"first\":";
        json.Decimal(first, 3) << ",\"last\":";
        json.Decimal(last, 3) << ",\"rate\":";
        json.Decimal(rate, 3);
    }
}

}  // namespace vesk::cli
