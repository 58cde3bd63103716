// The characters of a code page, learned from the system's converter one by one as they are
// met, for text that is read and written in that code page alike: where each character of a
// piece reads alone as one character and writes back alone as the same bytes, and the converter
// holds nothing back between characters, the piece's bytes are its own code-page text, and only
// what is shown of it needs reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What the system's converter makes of a byte sequence alone, from its first state.
struct TProbed {
    enum TKind : std::uint8_t {
        Character,   // one or more UTF-16 units, all of them written by its last byte
        Incomplete,  // the start of a longer sequence
        Bad,         // no text, or more than a character
        Held,        // bytes read and something kept back: what it reads as depends on what follows
    } Kind;
    std::u16string Units;
};

// The system's converter, asked about one character at a time.
class TCharacterProbe {
public:
    explicit TCharacterProbe(const std::string& charset);
    ~TCharacterProbe();
    TCharacterProbe(const TCharacterProbe&) = delete;
    TCharacterProbe& operator=(const TCharacterProbe&) = delete;
    // Whether the code page's characters can be learned one by one at all.
    bool Usable() const noexcept;
    TProbed Read(std::string_view bytes);
    // What units alone are written as, as the code-page converter writes them; empty where it
    // takes something back or keeps a state.
    std::string Write(std::u16string_view units);

private:
    struct TState;
    std::unique_ptr<TState> fState;
};

// Whether every byte below 0x80 reads alone, at once, as the code point of its value, and each
// such code point writes alone as that byte: then ASCII is its own text wherever it stands
// before a text's first other byte. Not so where a byte below 0x80 is a letter (TCVN5712-1's
// and VISCII's capitals, JOHAB's won sign at 0x5C) or a converter holds a letter back to join
// it with a mark after it (CP1258, TCVN5712-1).
bool AsciiIsItself(const std::string& charset);

class TCharacterTable {
public:
    explicit TCharacterTable(const std::string& charset);
    ~TCharacterTable();
    TCharacterTable(const TCharacterTable&) = delete;
    TCharacterTable& operator=(const TCharacterTable&) = delete;

    // True when piece is whole characters, each its own bytes in the code page, where a blank
    // (U+0000 to U+0020) is the one byte of its value and no byte of another character; its
    // first `wanted` characters are then appended to units, a surrogate pair being one. False
    // when some byte is not known so (no text, cut at the end, written back otherwise, read
    // with its neighbours, ASCII that reads as another character): the piece is then to be read
    // the long way, and units are as they were.
    bool Read(std::string_view piece, std::size_t wanted, std::u16string& units);

    // Whether the converter was found to keep bytes back, so that nothing can be read here.
    bool GivenUp() const noexcept { return fGivenUp; }

private:
    enum TKind : std::uint8_t { Unknown, Own, Other, Prefix };
    struct TEntry {
        TKind Kind = Unknown;
        std::uint8_t Count = 0;  // units of an Own character
        char16_t Units[2] = {};
        std::uint32_t Child = 0;  // the node of a Prefix
    };
    using TNode = std::vector<TEntry>;  // by the next byte

    TEntry Learn(std::string_view bytes);
    TEntry Character(std::string_view bytes, const std::u16string& units);

    TCharacterProbe fProbe;
    std::vector<TNode> fNodes;
    bool fGivenUp = false;
};

}  // namespace vesk
