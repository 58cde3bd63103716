#include "texts/CharacterTable.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "texts/Utf.h"

namespace vesk {

namespace {

// No code page a locale or Windows uses has longer characters; the nodes bound the table's
// memory (3 KiB each) where many characters of four bytes are met.
constexpr std::size_t LongestCharacter = 4;
constexpr std::size_t MostNodes = 1024;

bool ProbeAsciiIsItself(const std::string& charset) {
    TCharacterProbe probe(charset);
    if (!probe.Usable()) return false;
    for (int c = 0; c < 0x80; ++c) {
        const char byte = char(c);
        const char16_t unit = char16_t(c);
        const TProbed read = probe.Read({&byte, 1});
        if (read.Kind != TProbed::Character || read.Units != std::u16string_view(&unit, 1))
            return false;
        if (probe.Write({&unit, 1}) != std::string_view(&byte, 1)) return false;
    }
    return true;
}

}  // namespace

bool AsciiIsItself(const std::string& charset) {
    if (charset == "UTF-8" || charset == "utf-8" || charset == "65001") return true;
    // asked of the converter once a character set, whichever thread asks first
    static std::mutex asking;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> hold(asking);
    const auto it = known.find(charset);
    if (it != known.end()) return it->second;
    const bool itself = ProbeAsciiIsItself(charset);
    known.emplace(charset, itself);
    return itself;
}

TCharacterTable::TCharacterTable(const std::string& charset)
    : fProbe(charset), fNodes(1, TNode(256)), fGivenUp(!fProbe.Usable()) {}

TCharacterTable::~TCharacterTable() = default;

bool TCharacterTable::Read(std::string_view piece, std::size_t wanted, std::u16string& units) {
    if (fGivenUp) return false;
    const std::size_t had = units.size();
    std::uint32_t node = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto byte = static_cast<unsigned char>(piece[i]);
        TEntry entry = fNodes[node][byte];
        if (entry.Kind == Unknown) {
            entry = Learn(piece.substr(start, i + 1 - start));
            if (fGivenUp) break;
            fNodes[node][byte] = entry;
        }
        if (entry.Kind == Prefix) {
            node = entry.Child;
            continue;
        }
        if (entry.Kind != Own) break;
        if (wanted > 0) {
            --wanted;
            units.append(entry.Units, entry.Count);
        }
        node = 0;
        start = i + 1;
    }
    if (start == piece.size()) return true;
    units.resize(had);
    return false;
}

TCharacterTable::TEntry TCharacterTable::Learn(std::string_view bytes) {
    const TProbed probed = fProbe.Read(bytes);
    switch (probed.Kind) {
        case TProbed::Held: fGivenUp = true; return {};
        case TProbed::Incomplete:
            if (bytes.size() >= LongestCharacter || fNodes.size() >= MostNodes) return {Other};
            fNodes.emplace_back(256);
            return {Prefix, 0, {}, std::uint32_t(fNodes.size() - 1)};
        case TProbed::Bad: return {Other};
        case TProbed::Character: return Character(bytes, probed.Units);
    }
    return {Other};
}

TCharacterTable::TEntry TCharacterTable::Character(std::string_view bytes,
                                                   const std::u16string& units) {
    const bool whole = (units.size() == 1 && !IsSurrogate(units[0])) ||
                       (units.size() == 2 && IsSurrogatePairAt(units, 0));
    if (!whole) return {Other};
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // ASCII is read as itself before a text's first other byte, and must read so after it
    if (lead < 0x80 && (bytes.size() > 1 || units[0] != lead)) return {Other};
    // the trimming and the digest's blanks go by bytes: a blank is the one byte of its value
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    if (lead >= 0x80 && (units[0] <= u' ' || std::any_of(bytes.begin(), bytes.end(), blank)))
        return {Other};
    if (fProbe.Write(units) != bytes) return {Other};
    TEntry entry{Own, std::uint8_t(units.size())};
    std::copy(units.begin(), units.end(), entry.Units);
    return entry;
}

}  // namespace vesk
