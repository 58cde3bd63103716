/*
 * Converts between UTF-16 and one character set through two iconv descriptors, one for each
 * direction, opened at construction and held for the converter's life. Text is fed through in
 * chunks, and what cannot be converted is replaced by a mark instead of failing the call. A
 * descriptor keeps shift state between calls, so each conversion that uses one resets it first,
 * and one converter serves one thread at a time although its methods are const.
 */
#include "AnsiText.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <algorithm>
#include <stdexcept>

namespace vesk {

// iconv_open reports failure as -1, so that value marks a descriptor not open. If only one of the
// two opens, the constructor throws and this destructor still closes the other.
struct TAnsiConverter::TState {
    iconv_t toAnsi = reinterpret_cast<iconv_t>(-1);
    iconv_t fromAnsi = reinterpret_cast<iconv_t>(-1);
    ~TState() {
        if (toAnsi != reinterpret_cast<iconv_t>(-1)) iconv_close(toAnsi);
        if (fromAnsi != reinterpret_cast<iconv_t>(-1)) iconv_close(fromAnsi);
    }
};

TAnsiConverter::TAnsiConverter(std::string charset)
    : fCharset(std::move(charset)), fState(std::make_unique<TState>()) {
    // Naming the byte order keeps byte order marks out of both directions and fits the
    // low-byte-first loops below.
    fState->toAnsi = iconv_open(fCharset.c_str(), "UTF-16LE");
    fState->fromAnsi = iconv_open("UTF-16LE", fCharset.c_str());
    if (fState->toAnsi == reinterpret_cast<iconv_t>(-1) ||
        fState->fromAnsi == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("unknown character set: " + fCharset);
}

TAnsiConverter::~TAnsiConverter() = default;
TAnsiConverter::TAnsiConverter(TAnsiConverter&&) noexcept = default;
TAnsiConverter& TAnsiConverter::operator=(TAnsiConverter&&) noexcept = default;

// Reads the locale in force, so the locale must be set beforehand. Plain ASCII, which the
// untouched C locale reports, is widened to UTF-8, its superset, so that other characters survive.
TAnsiConverter TAnsiConverter::FromSystem() {
    std::string charset = nl_langinfo(CODESET);
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
        charset == "US-ASCII")
        charset = "UTF-8";
    return TAnsiConverter(charset);
}

namespace {

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string TAnsiConverter::ToAnsi(std::u16string_view text) const {
    // ASCII text goes out one byte per unit without iconv, whatever the character set.
    if (IsAscii(text)) return std::string(text.begin(), text.end());

    std::string input;
    input.reserve(text.size() * 2);
    for (char16_t c : text) {
        input += char(c & 0xFF);
        input += char(c >> 8);
    }
    std::string out;
    iconv(fState->toAnsi, nullptr, nullptr, nullptr, nullptr);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char chunk[4096];
    // E2BIG only means that the chunk is full: its bytes are already appended, and the next round
    // goes on from where iconv left in.
    while (inLeft > 0) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        const std::size_t r = iconv(fState->toAnsi, &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(chunk, o);
        if (error == EILSEQ || error == EINVAL) {
            // skip the one character the code page lacks: a whole surrogate pair, else one unit
            const std::size_t at = (input.size() - inLeft) / 2;
            // "a" and an emoji make 3 units, 6 bytes. If the set lacks the emoji, iconv stops with
            // 4 bytes left, so at is (6 - 4) / 2 = 1; the pair there is skipped whole and the
            // result is "a?".
            std::size_t units = 1;
            if (text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() &&
                text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
                units = 2;
            out += '?';
            const std::size_t skip = std::min(units * 2, inLeft);
            in += skip;
            inLeft -= skip;
        } else if (error != 0 && error != E2BIG) {
            // Another error would recur without progress, so the text converted so far is kept.
            break;
        }
    }
    // flush any shift state the encoding keeps
    char* o = chunk;
    std::size_t oLeft = sizeof chunk;
    iconv(fState->toAnsi, nullptr, nullptr, &o, &oLeft);
    out.append(chunk, o);
    return out;
}

std::u16string TAnsiConverter::FromAnsi(std::string_view text) const {
    std::u16string out;
    iconv(fState->fromAnsi, nullptr, nullptr, nullptr, nullptr);
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char chunk[4096];
    while (inLeft > 0) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        const std::size_t r = iconv(fState->fromAnsi, &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        for (char* p = chunk; p + 1 < o; p += 2)
            out += char16_t(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
        if (error == EILSEQ || error == EINVAL) {
            // Only one byte is dropped for each mark, so decoding resumes at the next: in UTF-8,
            // "a", 0xFF, "b" becomes "a", U+FFFD, "b".
            out += u'\uFFFD';
            ++in;
            --inLeft;
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return out;
}

}  // namespace vesk
