// Conversion between field texts (UTF-16) and 8-bit text in the code page of start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

class TAnsiConverter {
public:
    // charset: an iconv name off Windows ("UTF-8", "CP932", ...); on Windows "UTF-8", "CP932" or
    // "932". lacking: what stands for a character the code page lacks; Windows puts its own there.
    explicit TAnsiConverter(std::string charset, std::string lacking = "?");
    ~TAnsiConverter();
    TAnsiConverter(TAnsiConverter&&) noexcept;
    TAnsiConverter& operator=(TAnsiConverter&&) noexcept;

    // The code page in force now: GetACP on Windows; elsewhere the LC_CTYPE locale's
    // character set, with UTF-8 standing in for the plain ASCII of the C locale.
    static TAnsiConverter FromSystem();

    const std::string& Charset() const noexcept { return fCharset; }
    // Bytes and units below 0x80 are the same text in the code page (see AsciiIsItself in
    // CharacterTable.h): only then may ASCII pass without a conversion.
    bool AsciiIsItself() const noexcept { return fAsciiIsItself; }
    // What stands for a character the code page lacks.
    const std::string& Lacking() const noexcept { return fLacking; }

    // A character the code page lacks becomes "?", a lone surrogate too; ASCII stays byte for byte.
    std::string ToAnsi(std::u16string_view text) const;
    // The reverse, for text that arrives in the code page (a command line); bad bytes become
    // U+FFFD.
    std::u16string FromAnsi(std::string_view text) const;
    // The same into a string that is reused, for text that comes line after line; false when
    // some bytes were no text in the code page (they became U+FFFD).
    bool FromAnsi(std::string_view text, std::u16string& into) const;

private:
    struct TState;
    std::string fCharset;
    std::string fLacking;
    std::unique_ptr<TState> fState;
    bool fAsciiIsItself = false;
};

// ToAnsi for one text that comes in pieces: a character the converter holds back, to join it
// with a mark that may follow (BIG5-HKSCS's Ê and U+0304), waits for the next piece, so that the
// pieces write what the whole text would.
class TAnsiEncoder {
public:
    explicit TAnsiEncoder(const TAnsiConverter& codePage);
    ~TAnsiEncoder();
    TAnsiEncoder(const TAnsiEncoder&) = delete;
    TAnsiEncoder& operator=(const TAnsiEncoder&) = delete;
    // Appends what the units write as, less what the converter holds back for now.
    void Add(std::u16string_view units, std::string& out);
    // Appends what was held back, and begins a new text.
    void Flush(std::string& out);
    // Units were added since the last flush, so that something may be held back.
    bool Holding() const noexcept { return fFed; }

private:
    struct TState;
    const TAnsiConverter& fCodePage;
    std::unique_ptr<TState> fState;
    bool fFed = false;
};

// FromAnsi for one text that comes in pieces (a line of any length), holding no more of it
// than a cut character: the pieces read together as the whole text would.
class TAnsiDecoder {
public:
    explicit TAnsiDecoder(const std::string& charset);
    ~TAnsiDecoder();
    TAnsiDecoder(const TAnsiDecoder&) = delete;
    TAnsiDecoder& operator=(const TAnsiDecoder&) = delete;

    // A new text begins.
    void Start();
    // The next piece's characters replace into's; a character cut at the piece's end waits for
    // the next piece, unless last says none follows (then its bytes are bad bytes). Bad bytes
    // become U+FFFD and make Readable false until the next Start.
    void Add(std::string_view piece, bool last, std::u16string& into);
    bool Readable() const noexcept { return fReadable; }
    // Nothing but ASCII since the text began, and no character cut across a piece's end: a
    // piece of ASCII alone is its own characters.
    // Never so where ASCII is not its own text in the code page.
    bool Idle() const noexcept { return fAsciiIsItself && fCut.empty() && !fFed; }

private:
    struct TState;
    std::unique_ptr<TState> fState;
    bool fAsciiIsItself = false;
    std::string fCut;  // the bytes of a character the last piece cut
    bool fReadable = true;
    bool fFed = false;  // the converter has had bytes since it was last reset
};

}  // namespace vesk
