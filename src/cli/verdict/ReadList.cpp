#include "verdict/Verdict.h"

#include <algorithm>
#include <climits>

#include "console/Output.h"
#include "input/Addresses.h"
#include "input/ListFile.h"
#include "shapes/CommandNames.h"
#include "texts/FieldTextRules.h"
#include "texts/Utf.h"

// The list of addresses read into the table: read through twice, once to count, once to keep.
namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);
constexpr std::size_t ReadPiece = 1 << 20;
constexpr long long RefusedLinesNamed = 10;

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

}  // namespace vesk::cli
