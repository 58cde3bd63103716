#include "input/Addresses.h"

#include <algorithm>
#include <cstring>

#include "console/Output.h"
#include "console/Stop.h"
#include "input/StandardInput.h"
#include "sending/SendRequest.h"
#include "shapes/Json.h"
#include "shapes/Shapes.h"
#include "texts/CharacterTable.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// A file saved with a byte order mark: the mark is no part of the first address.
void DropByteOrderMark(std::string_view& firstPiece) {
    if (firstPiece.starts_with("\xEF\xBB\xBF")) firstPiece.remove_prefix(3);
}

// One address, piece by piece as it comes: decoded, digested and its start kept, so that no
// more of it is held than the reports repeat.
class TAddressPieces {
public:
    TAddressPieces(const std::string& charset, const TAnsiConverter& codePage)
        : fCharset(charset),
          fOwnBytes(IsUtf8Charset(charset) && IsUtf8Charset(codePage.Charset())),
          fDecoder(charset),
          fTable(!fOwnBytes && charset == codePage.Charset()
                     ? std::make_unique<TCharacterTable>(charset)
                     : nullptr),
          fDigester(codePage) {}

    void Start() {
        fDecoder.Start();
        fShown.clear();
        fCharacters = 0;
        fShortened = false;
        fLength = 0;
    }

    void Add(std::string_view piece, bool last) {
        fLength += piece.size();
        // ASCII, the usual address, is its own characters: it is kept and digested as it
        // stands, without a trip through UTF-16
        if (fDecoder.Idle() && std::all_of(piece.begin(), piece.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) {
            KeepAscii(piece);
            fDigester.AddAscii(piece);
            return;
        }
        // where text is read and sent in UTF-8 alike, well-formed UTF-8 is its own characters
        // too: only what the reports repeat of it is decoded
        if (fOwnBytes && fDecoder.Idle() && DecodeWellFormed(piece)) {
            Keep(fUnits);
            fDigester.AddOwnBytes(piece);
            return;
        }
        // elsewhere, where a piece is characters that read and write back as the same bytes
        // alike, its bytes are sent as they are
        if (fTable && fDecoder.Idle()) {
            fUnits.clear();
            if (fTable->Read(piece, fShortened ? 0 : ShownCharacters - fCharacters + 1, fUnits)) {
                Keep(fUnits);
                fDigester.AddOwnBytes(piece);
                return;
            }
        }
        fDecoder.Add(piece, last, fUnits);
        Keep(fUnits);
        fDigester.Add(fUnits);
    }

    // The whole address, once its last piece is in; the digester is then ready for the next.
    template <typename TEach>
    void HandOn(TOrigin origin, const std::function<bool()>& moreReady, TEach& each,
                std::chrono::steady_clock::duration waited = {}) {
        const bool blank = fDigester.Blank();
        const TDigest digest = fDigester.Finish();
        each(TAddress{fShown, fShortened ? std::optional<std::uint64_t>(fLength) : std::nullopt,
                      fDecoder.Readable(), blank, digest, fCharset, origin, moreReady, waited});
    }

private:
    void KeepAscii(std::string_view piece) {
        if (fShortened) return;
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
            std::none_of(units.begin(), units.end(), IsSurrogate)) {
            fShown += units;
            fCharacters += units.size();
            return;
        }
        for (const char16_t unit : units) {
            if (fShortened) return;
            const bool pairsWithLast =
                IsLowSurrogate(unit) && !fShown.empty() && IsHighSurrogate(fShown.back());
            if (!pairsWithLast && fCharacters == ShownCharacters) {
                fShortened = true;
                return;
            }
            if (!pairsWithLast) ++fCharacters;
            fShown += unit;
        }
    }

    // Whether piece is well-formed UTF-8 throughout, every character whole (no surrogate, no
    // overlong form, none past U+10FFFF: as the decoder reads it); its characters still to be
    // shown, and one more to tell that there are more, decoded into fUnits by the way.
    bool DecodeWellFormed(std::string_view piece) {
        fUnits.clear();
        std::size_t wanted = fShortened ? 0 : ShownCharacters - fCharacters + 1;
        for (std::size_t i = 0; i < piece.size();) {
            const auto byte = [&](std::size_t k) {
                return char32_t(static_cast<unsigned char>(piece[i + k]));
            };
            if (byte(0) < 0x80) {
                if (wanted > 0) --wanted, fUnits += char16_t(byte(0));
                ++i;
                continue;
            }
            const std::size_t length = Utf8SequenceLength(piece.substr(i));
            if (length == 0) return false;
            if (wanted > 0) {
                --wanted;
                const char32_t c = Utf8CodePoint(piece.substr(i), length);
                if (c < 0x10000) {
                    fUnits += char16_t(c);
                } else {
                    fUnits += char16_t(0xD800 + ((c - 0x10000) >> 10));
                    fUnits += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
            }
            i += length;
        }
        return true;
    }

    const std::string& fCharset;
    const bool fOwnBytes;  // read in UTF-8 and sent in UTF-8
    TAnsiDecoder fDecoder;
    std::unique_ptr<TCharacterTable> fTable;  // where text is read and sent in one code page
    TMailDigester fDigester;
    std::u16string fUnits, fShown;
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

std::string WhyRefused(const TAddress& a) {
    return a.Readable ? "empty mail address" : Unreadable(a.Charset);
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
        ++argument;
        const bool last = argument == long(arguments.size());
        if (a != "-") {
            ++count;
            fromArguments.Start();
            fromArguments.Add(a, true);
            fromArguments.HandOn({false, argument}, last ? never : always, each);
            continue;
        }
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
                    TMayWait reading;
                    more = lines.Next(piece, ends);
                }
                if (!more) break;
                if (!started && ++line == 1 && IsUtf8Charset(texts.CodePage.Charset()))
                    DropByteOrderMark(piece);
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

// A line at a time, its pieces handed to the digester as they come: a "\r" at a piece's end is
// held back until it is known whether "\n" follows, and the first line's first bytes until it
// is known whether they are a byte order mark.
class TAddressLines::TState {
public:
    explicit TState(const TTextSets& texts)
        : fUtf8(IsUtf8Charset(texts.CodePage.Charset())),
          fPieces(texts.CodePage.Charset(), texts.CodePage) {
        fPieces.Start();
    }

    void Add(std::string_view piece, const TEach& each) {
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                Feed(piece, false);
                return;
            }
            Feed(piece.substr(0, end), true);
            EndLine(each);
            piece.remove_prefix(end + 1);
        }
    }

    void Finish(const TEach& each) {
        // a "\r" that ends the text is the last line's break, as standard input reads it
        fCarriage = false;
        if (!fHead.empty() && fHead.back() == '\r') fHead.pop_back();
        if (fStarted) EndLine(each);
    }

    long long Lines() const noexcept { return fLine; }

private:
    // What of the current line has come, up to its break when ends.
    void Feed(std::string_view piece, bool ends) {
        if (piece.empty() && !ends) return;
        fStarted = true;
        if (fLine == 0 && fUtf8 && !fBomChecked && fHead.size() + piece.size() < 3 && !ends) {
            fHead.append(piece);  // too little yet to tell a byte order mark
            return;
        }
        std::string joined;
        if (!fHead.empty() || fCarriage) {
            joined = fHead + (fCarriage ? "\r" : "") + std::string(piece);
            fHead.clear();
            fCarriage = false;
            piece = joined;
        }
        if (fLine == 0 && fUtf8 && !fBomChecked) {
            fBomChecked = true;
            DropByteOrderMark(piece);
        }
        if (ends) {
            if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        } else if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
            fCarriage = true;
        }
        if (!piece.empty()) fPieces.Add(piece, false);
    }

    void EndLine(const TEach& each) {
        if (!fHead.empty()) {
            fPieces.Add(fHead, false);
            fHead.clear();
        }
        fPieces.Add({}, true);
        ++fLine;
        fBomChecked = true;
        fStarted = false;
        const std::function<bool()> always = [] { return true; };
        fPieces.HandOn({true, fLine}, always, each);
        fPieces.Start();
    }

    const bool fUtf8;
    TAddressPieces fPieces;
    std::string fHead;       // the first line's first bytes, not yet known to be a mark
    bool fCarriage = false;  // a "\r" held back from the end of the last piece
    bool fStarted = false;   // the current line has begun
    bool fBomChecked = false;
    long long fLine = 0;
};

TAddressLines::TAddressLines(const TTextSets& texts) : fState(std::make_unique<TState>(texts)) {}
TAddressLines::~TAddressLines() = default;
void TAddressLines::Add(std::string_view piece, const TEach& each) { fState->Add(piece, each); }
void TAddressLines::Finish(const TEach& each) { fState->Finish(each); }
long long TAddressLines::Lines() const noexcept { return fState->Lines(); }

long long ForEachAddressLine(std::string_view text, const TTextSets& texts,
                             const TAddressLines::TEach& each) {
    TAddressLines lines(texts);
    lines.Add(text, each);
    lines.Finish(each);
    return lines.Lines();
}

void SayInputFailed(const char* command, const EInputFailed& e, const TAnsiConverter& codePage) {
    Say(stderr,
        Utf8ToUtf16(std::string(command) + ": standard input: " + std::strerror(e.Error) + "\n"),
        codePage);
}

}  // namespace vesk::cli
