/*
 * Turns arguments, standard input and a text held in memory into a sequence of addresses, each
 * handed to a callback with its shown start, digest and origin. Both public loops drive one
 * TAddressPieces in the same order: Start, Add for each piece with the last one flagged, then
 * HandOn. Standard input may bring a line in several pieces, while arguments and lines of a text
 * go in whole. Arguments are decoded in their own character set and input lines in the code page,
 * but digests are made in the code page for both.
 */
#include "Addresses.h"

#include <algorithm>

#include "Lines.h"
#include "Output.h"
#include "SendRequest.h"
#include "Stop.h"

namespace vesk::cli {
namespace {

// Compared exactly: a leading byte order mark is dropped only under one of these three spellings.
bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8" || charset == "65001";
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One address, piece by piece as it comes: decoded, digested and its start kept, so that no
// more of it is held than the reports repeat.
class TAddressPieces {
public:
    // charset is kept by reference and passed on in each TAddress, so the string must outlive this
    // object.
    TAddressPieces(const std::string& charset, const TAnsiConverter& codePage)
        : fCharset(charset), fDecoder(charset), fDigester(codePage) {}

    // Leaves the digester alone, since HandOn's Finish is what readies it. An address begun but
    // not handed on would run into the digest of the next.
    void Start() {
        fDecoder.Start();
        fShown.clear();
        fCharacters = 0;
        fShortened = false;
        fLength = 0;
    }

    void Add(std::string_view piece, bool last) {
        // Counts bytes as they came, before decoding, so the length is right even for text that is
        // not kept.
        fLength += piece.size();
        // ASCII, the usual address, is its own characters: it is kept and digested as it
        // stands, without a trip through UTF-16
        if (fDecoder.Idle() && std::all_of(piece.begin(), piece.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) {
            // Only taken while the decoder is idle: in a set such as CP932 a byte below 0x80 can
            // be the second half of a character begun in the piece before. An empty last piece
            // comes here too, unless a character is still open, which the decoder must then
            // settle.
            KeepAscii(piece);
            fDigester.AddAscii(piece);
            return;
        }
        fDecoder.Add(piece, last, fUnits);
        Keep(fUnits);
        fDigester.Add(fUnits);
    }

    // The whole address, once its last piece is in; the digester is then ready for the next.
    template <typename TEach>
    void HandOn(TOrigin origin, const std::function<bool()>& moreReady, TEach& each,
                std::chrono::steady_clock::duration waited = {}) {
        // Asked before Finish, which clears the digester for the next address.
        const bool blank = fDigester.Blank();
        const TDigest digest = fDigester.Finish();
        // fShown is lent, not given: the next Start empties it, so a callback must copy the text
        // it wants to keep. The length is set only where the text was cut.
        each(TAddress{fShown, fShortened ? std::optional<std::uint64_t>(fLength) : std::nullopt,
                      fDecoder.Readable(), blank, digest, fCharset, origin, moreReady, waited});
    }

private:
    void KeepAscii(std::string_view piece) {
        if (fShortened) return;
        // fCharacters never exceeds ShownCharacters, so this cannot wrap. With 3 places left, a
        // piece of 5 bytes keeps 3 and marks the address as shortened; a piece of exactly 3 does
        // not.
        const std::size_t n = std::min(piece.size(), ShownCharacters - fCharacters);
        const std::size_t at = fShown.size();
        fShown.resize(at + n);
        for (std::size_t i = 0; i < n; ++i) fShown[at + i] = static_cast<unsigned char>(piece[i]);
        fCharacters += n;
        fShortened = n < piece.size();
    }

    // the first ShownCharacters characters, a surrogate pair being one
    void Keep(std::u16string_view units) {
        // the usual address: a few characters, none of them half of a pair
        if (!fShortened && fCharacters + units.size() <= ShownCharacters &&
            std::none_of(units.begin(), units.end(),
                         [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; })) {
            fShown += units;
            fCharacters += units.size();
            return;
        }
        for (const char16_t unit : units) {
            if (fShortened) return;
            // Looks at the last unit kept, not the last of this piece, so a pair split between two
            // pieces still counts as one character.
            const bool pairsWithLast =
                IsLowSurrogate(unit) && !fShown.empty() && IsHighSurrogate(fShown.back());
            // A low half that completes a pair passes even when the count is full, so the kept
            // text never ends in half of a pair that came whole.
            if (!pairsWithLast && fCharacters == ShownCharacters) {
                fShortened = true;
                return;
            }
            if (!pairsWithLast) ++fCharacters;
            fShown += unit;
        }
    }

    const std::string& fCharset;
    TAnsiDecoder fDecoder;
    TMailDigester fDigester;
    std::u16string fUnits, fShown;
    // Characters, not units: less than fShown.size() once a pair has been kept.
    std::size_t fCharacters = 0;
    bool fShortened = false;
    std::uint64_t fLength = 0;
};

}  // namespace

std::u16string Where(const TOrigin& o) {
    return Ascii((o.FromInput ? "line " : "argument ") + std::to_string(o.Number));
}

std::string Unreadable(const std::string& charset) {
    return "not valid text in the locale's character set (" + charset + ")";
}

long long ForEachAddress(const std::vector<std::string>& arguments, const TTextSets& texts,
                         const std::function<void(const TAddress&)>& each,
                         const std::function<void(const EInputFailed&)>& inputFailed) {
    long long count = 0, argument = 0;
    bool inputRead = false;
    const std::function<bool()> always = [] { return true; };
    const std::function<bool()> never = [] { return false; };
    TAddressPieces fromArguments(texts.Arguments.Charset(), texts.CodePage);
    for (const std::string& a : arguments) {
        // "-" is counted too, so the number is the argument's place in the list.
        ++argument;
        const bool last = argument == long(arguments.size());
        if (a != "-") {
            ++count;
            fromArguments.Start();
            fromArguments.Add(a, true);
            fromArguments.HandOn({false, argument}, last ? never : always, each);
            continue;
        }
        // Standard input can be read only once; a later "-" adds nothing.
        if (inputRead) continue;
        inputRead = true;
        TLineReader lines;
        TAddressPieces fromInput(texts.CodePage.Charset(), texts.CodePage);
        const std::function<bool()> ready = [&] { return lines.MoreReady(); };
        long long line = 0;
        for (bool more = true; more;) {
            fromInput.Start();
            bool started = false;
            for (;;) {
                std::string_view piece;
                bool ends = false;
                if (lines.HasLine()) {
                    more = lines.Next(piece, ends);
                } else {
                    // Lives only around a read made with no line at hand, the one that may have to
                    // wait for the producer.
                    TMayWait reading;
                    more = lines.Next(piece, ends);
                }
                // No more input, by its end or by a failure; lines.Error() tells which after the
                // loop. An address still open here is neither counted nor handed on.
                if (!more) break;
                // a file saved with a byte order mark: the mark is no part of the first address
                if (!started && ++line == 1 && IsUtf8(texts.CodePage.Charset()) &&
                    piece.starts_with("\xEF\xBB\xBF"))
                    piece.remove_prefix(3);
                // Set after the first piece, so a line in several pieces is numbered once and the
                // mark is looked for only at its very start.
                started = true;
                fromInput.Add(piece, ends);
                if (ends) break;
            }
            if (!more) break;
            ++count;
            fromInput.HandOn({true, line}, ready, each, lines.TakeWaited());
        }
        if (lines.Error() != 0) inputFailed(EInputFailed{lines.Error()});
    }
    return count;
}

long long ForEachAddressLine(
    std::string_view text, const TTextSets& texts,
    const std::function<void(const TAddress&, std::size_t, std::size_t)>& each) {
    TAddressPieces pieces(texts.CodePage.Charset(), texts.CodePage);
    const std::function<bool()> always = [] { return true; };
    long long line = 0;
    // A final newline opens no further line: "a\n" is one line, while "a\n\nb" is three, the
    // second empty.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::size_t begin = at, length = end - at;
        at = end + 1;
        // One carriage return at most is taken off, so "a\r\r\n" keeps its first.
        if (length > 0 && text[begin + length - 1] == '\r') --length;
        if (++line == 1 && IsUtf8(texts.CodePage.Charset()) &&
            text.substr(begin, length).starts_with("\xEF\xBB\xBF")) {
            begin += 3;
            length -= 3;
        }
        pieces.Start();
        pieces.Add(text.substr(begin, length), true);
        // The place is that of the address itself, without mark or line end: a first line of the
        // three mark bytes, "ab" and "\r\n" gives begin 3 and length 2.
        const auto withPlace = [&](const TAddress& a) { each(a, begin, length); };
        pieces.HandOn({true, line}, always, withPlace);
    }
    // The number of lines, empty and unreadable ones included.
    return line;
}

}  // namespace vesk::cli
