#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "texts/AnsiText.h"
#include "texts/CharacterTable.h"
#include "texts/IconvPosix.h"

#include "texts/Utf.h"

namespace vesk {

namespace {

// Converts input, appending to out, and gives how many bytes at its end were left for the next
// piece (a cut character, where wait says so). The room given is always more than the rest of
// the input can make: glibc's EUC-JISX0213 decoder, given room for only the first of the two
// code points a character reads as, writes the second again at every call after and never goes
// on. At a unit it cannot take, skip appends what stands for it and says how many input bytes
// it covers.
template <typename Skip>
std::size_t Run(iconv_t conversion, std::string_view input, std::string& out, Skip skip,
                bool wait) {
    char* in = const_cast<char*>(input.data());  // iconv's signature; it only reads there
    std::size_t inLeft = input.size();
    unsigned wider = 0;  // a converter that makes more than that is given more room
    while (inLeft > 0) {
        const std::size_t room = (4 * inLeft + 64) << wider, had = out.size();
        out.resize(had + room);
        char* o = out.data() + had;
        std::size_t oLeft = room;
        const std::size_t r = iconv(conversion, &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.resize(had + room - oLeft);
        if (error == EINVAL && wait) return inLeft;
        if (error == EILSEQ || error == EINVAL) {
            const std::size_t covered = std::min(skip(input.size() - inLeft, out), inLeft);
            in += covered;
            inLeft -= covered;
        } else if (error == E2BIG && oLeft == room && wider < 8) {
            ++wider;
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return 0;
}

// Writes out the shift state some encodings keep, and what a converter held back.
void Flush(iconv_t conversion, std::string& out) {
    constexpr std::size_t room = 64;
    const std::size_t had = out.size();
    out.resize(had + room);
    char* o = out.data() + had;
    std::size_t oLeft = room;
    iconv(conversion, nullptr, nullptr, &o, &oLeft);
    out.resize(had + room - oLeft);
}

// One conversion to its end, from the first state.
template <typename Skip>
std::string Convert(iconv_t conversion, std::string_view input, Skip skip) {
    std::string out;
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    Run(conversion, input, out, skip, false);
    Flush(conversion, out);
    return out;
}

// What stands for a character the code page lacks: a whole surrogate pair, else one unit.
std::size_t WriteLacking(std::u16string_view text, std::size_t at, const std::string& lacking,
                         std::string& out) {
    out += lacking;
    return IsSurrogatePairAt(text, at / 2) ? std::size_t(4) : std::size_t(2);
}

// What stands for a byte that is no text: U+FFFD, and the text not readable.
std::size_t WriteReplacement(bool& readable, std::string& out) {
    readable = false;
    out += "\xFD\xFF";  // U+FFFD in UTF-16LE, for the one byte
    return 1;
}

// iconv_open's failure: a character set it does not know, or no memory to open it with.
[[noreturn]] void ThrowOpenFailed(const std::string& charset) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw std::invalid_argument("unknown character set: " + charset);
}

}  // namespace

struct TAnsiConverter::TState {
    explicit TState(const std::string& charset)
        : toAnsi(charset.c_str(), "UTF-16LE"), fromAnsi("UTF-16LE", charset.c_str()) {}
    TIconv toAnsi, fromAnsi;
};

TAnsiConverter::TAnsiConverter(std::string charset, std::string lacking)
    : fCharset(std::move(charset)),
      fLacking(std::move(lacking)),
      fState(std::make_unique<TState>(fCharset)) {
    if (!fState->toAnsi.Open() || !fState->fromAnsi.Open()) ThrowOpenFailed(fCharset);
    fAsciiIsItself = vesk::AsciiIsItself(fCharset);
}

TAnsiConverter::~TAnsiConverter() = default;
TAnsiConverter::TAnsiConverter(TAnsiConverter&&) noexcept = default;
TAnsiConverter& TAnsiConverter::operator=(TAnsiConverter&&) noexcept = default;

TAnsiConverter TAnsiConverter::FromSystem() {
    std::string charset = nl_langinfo(CODESET);
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
        charset == "US-ASCII")
        charset = "UTF-8";
    return TAnsiConverter(charset);
}

std::string TAnsiConverter::ToAnsi(std::u16string_view text) const {
    // ASCII, the usual text, is narrowed in one pass that gives up at the first other unit
    std::string narrow(text.size(), '\0');
    std::size_t i = 0;
    for (; i < text.size() && text[i] < 0x80; ++i) narrow[i] = char(text[i]);
    if (i == text.size()) return narrow;
    return Convert(
        fState->toAnsi.Handle(), Utf16LeBytes(text),
        [&](std::size_t at, std::string& out) { return WriteLacking(text, at, fLacking, out); });
}

std::u16string TAnsiConverter::FromAnsi(std::string_view text) const {
    std::u16string out;
    FromAnsi(text, out);
    return out;
}

bool TAnsiConverter::FromAnsi(std::string_view text, std::u16string& into) const {
    // ASCII, where it reads as itself, is widened in one pass
    into.resize(text.size());
    std::size_t i = 0;
    for (; fAsciiIsItself && i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i)
        into[i] = static_cast<unsigned char>(text[i]);
    if (i == text.size()) return true;
    bool readable = true;
    const std::string units =
        Convert(fState->fromAnsi.Handle(), text,
                [&](std::size_t, std::string& out) { return WriteReplacement(readable, out); });
    into.clear();
    AppendUtf16Le(into, units.data(), units.data() + units.size());
    return readable;
}

}  // namespace vesk

namespace vesk {

struct TAnsiDecoder::TState {
    explicit TState(const std::string& charset) : fromAnsi("UTF-16LE", charset.c_str()) {}
    TIconv fromAnsi;
    std::string units;  // the bytes of UTF-16LE a piece reads as
};

TAnsiDecoder::TAnsiDecoder(const std::string& charset)
    : fState(std::make_unique<TState>(charset)), fAsciiIsItself(vesk::AsciiIsItself(charset)) {
    if (!fState->fromAnsi.Open()) ThrowOpenFailed(charset);
}

TAnsiDecoder::~TAnsiDecoder() = default;

void TAnsiDecoder::Start() {
    // a text of ASCII alone never reached the converter, which is still as it was reset
    if (fFed) iconv(fState->fromAnsi.Handle(), nullptr, nullptr, nullptr, nullptr);
    fFed = false;
    fCut.clear();
    fReadable = true;
}

void TAnsiDecoder::Add(std::string_view piece, bool last, std::u16string& into) {
    into.clear();
    std::string joined;
    if (!fCut.empty()) {
        joined = std::move(fCut) + std::string(piece);
        fCut.clear();
        piece = joined;
    }
    // ASCII before the text's first other byte reads as itself where the code page says so;
    // after it, a converter may still hold a character back (to join it with a mark after it),
    // and what follows must come after that character
    std::size_t i = 0;
    while (fAsciiIsItself && !fFed && i < piece.size() &&
           static_cast<unsigned char>(piece[i]) < 0x80)
        ++i;
    // widened in place: an assign from bytes would build a string of its own first
    into.resize(i);
    for (std::size_t k = 0; k < i; ++k) into[k] = static_cast<unsigned char>(piece[k]);
    if (i == piece.size() && !(last && fFed)) return;
    // iconv keeps its state from piece to piece
    std::string& units = fState->units;
    units.clear();
    if (i < piece.size()) {
        fFed = true;
        const std::size_t cut = Run(
            fState->fromAnsi.Handle(), piece.substr(i), units,
            [&](std::size_t, std::string& out) { return WriteReplacement(fReadable, out); }, !last);
        fCut.assign(piece.substr(piece.size() - cut));
    }
    if (last && fFed) Flush(fState->fromAnsi.Handle(), units);
    AppendUtf16Le(into, units.data(), units.data() + units.size());
}

}  // namespace vesk

namespace vesk {

struct TAnsiEncoder::TState {
    explicit TState(const std::string& charset) : toAnsi(charset.c_str(), "UTF-16LE") {}
    TIconv toAnsi;
    std::string bytes;  // the bytes of UTF-16LE of a piece
};

TAnsiEncoder::TAnsiEncoder(const TAnsiConverter& codePage)
    : fCodePage(codePage), fState(std::make_unique<TState>(codePage.Charset())) {
    if (!fState->toAnsi.Open()) ThrowOpenFailed(codePage.Charset());
}

TAnsiEncoder::~TAnsiEncoder() = default;

void TAnsiEncoder::Add(std::u16string_view units, std::string& out) {
    if (units.empty()) return;
    fFed = true;
    std::string& bytes = fState->bytes;
    bytes.clear();
    AppendUtf16LeBytes(bytes, units);
    Run(
        fState->toAnsi.Handle(), bytes, out,
        [&](std::size_t at, std::string& o) {
            return WriteLacking(units, at, fCodePage.Lacking(), o);
        },
        false);
}

void TAnsiEncoder::Flush(std::string& out) {
    if (!fFed) return;
    fFed = false;
    vesk::Flush(fState->toAnsi.Handle(), out);
}

}  // namespace vesk
