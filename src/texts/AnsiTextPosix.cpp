#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "AnsiText.h"
#include "IconvPosix.h"

#include "Utf.h"

namespace vesk {

namespace {

// Runs one conversion to its end. At a unit it cannot take, skip appends what stands for it
// and says how many input bytes it covers.
template <typename Skip>
std::string Convert(iconv_t conversion, std::string_view input, Skip skip) {
    std::string out;
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());  // iconv's signature; it only reads there
    std::size_t inLeft = input.size();
    char chunk[4096];
    while (inLeft > 0) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        const std::size_t r = iconv(conversion, &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(chunk, o);
        if (error == EILSEQ || error == EINVAL) {
            const std::size_t covered = std::min(skip(input.size() - inLeft, out), inLeft);
            in += covered;
            inLeft -= covered;
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    // the shift state some encodings keep
    char* o = chunk;
    std::size_t oLeft = sizeof chunk;
    iconv(conversion, nullptr, nullptr, &o, &oLeft);
    out.append(chunk, o);
    return out;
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
    // one character the code page lacks: a whole surrogate pair, else one unit
    return Convert(fState->toAnsi.Handle(), Utf16LeBytes(text),
                   [&](std::size_t at, std::string& out) {
                       out += fLacking;
                       return IsSurrogatePairAt(text, at / 2) ? std::size_t(4) : std::size_t(2);
                   });
}

std::u16string TAnsiConverter::FromAnsi(std::string_view text) const {
    std::u16string out;
    FromAnsi(text, out);
    return out;
}

bool TAnsiConverter::FromAnsi(std::string_view text, std::u16string& into) const {
    // ASCII reads the same in every code page there is, and is widened in one pass
    into.resize(text.size());
    std::size_t i = 0;
    for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i)
        into[i] = static_cast<unsigned char>(text[i]);
    if (i == text.size()) return true;
    bool readable = true;
    const std::string units =
        Convert(fState->fromAnsi.Handle(), text, [&](std::size_t, std::string& out) {
            readable = false;
            out += "\xFD\xFF";  // U+FFFD for the one byte
            return std::size_t(1);
        });
    into.clear();
    AppendUtf16Le(into, units.data(), units.data() + units.size());
    return readable;
}

}  // namespace vesk

namespace vesk {

struct TAnsiDecoder::TState {
    explicit TState(const std::string& charset) : fromAnsi("UTF-16LE", charset.c_str()) {}
    TIconv fromAnsi;
};

TAnsiDecoder::TAnsiDecoder(const std::string& charset) : fState(std::make_unique<TState>(charset)) {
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
    // ASCII before the text's first other byte reads the same in every locale's character set;
    // after it, a converter may still hold a character back (to join it with a mark after it),
    // and what follows must come after that character
    std::size_t i = 0;
    while (!fFed && i < piece.size() && static_cast<unsigned char>(piece[i]) < 0x80) ++i;
    // widened in place: an assign from bytes would build a string of its own first
    into.resize(i);
    for (std::size_t k = 0; k < i; ++k) into[k] = static_cast<unsigned char>(piece[k]);
    // iconv keeps its state from piece to piece
    char* in = const_cast<char*>(piece.data()) + i;  // iconv's signature; it only reads there
    std::size_t inLeft = piece.size() - i;
    char chunk[8192];
    if (inLeft > 0) fFed = true;
    while (inLeft > 0) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        const std::size_t r = iconv(fState->fromAnsi.Handle(), &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        AppendUtf16Le(into, chunk, o);
        if (error == EINVAL && !last) {
            fCut.assign(in, inLeft);
            break;
        }
        if (error == EILSEQ || error == EINVAL) {
            fReadable = false;
            into += u'\uFFFD';  // for the one byte
            ++in;
            --inLeft;
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    if (last && fFed) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        iconv(fState->fromAnsi.Handle(), nullptr, nullptr, &o, &oLeft);
        AppendUtf16Le(into, chunk, o);
    }
}

}  // namespace vesk
