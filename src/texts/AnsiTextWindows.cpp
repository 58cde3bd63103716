#include <windows.h>

#include <stdexcept>
#include <string>

#include "texts/AnsiText.h"
#include "texts/CharacterTable.h"

namespace vesk {

struct TAnsiConverter::TState {
    UINT CodePage = CP_ACP;
};

namespace {

// A code page by its number, as "CP932", or as "UTF-8".
UINT CodePageOf(const std::string& name) {
    if (name == "UTF-8" || name == "utf-8") return CP_UTF8;
    std::size_t start = (name.size() > 2 && (name[0] == 'C' || name[0] == 'c') &&
                         (name[1] == 'P' || name[1] == 'p'))
                            ? 2
                            : 0;
    if (start == name.size() || name.find_first_not_of("0123456789", start) != std::string::npos)
        throw std::invalid_argument("unknown code page: " + name);
    return static_cast<UINT>(std::stoul(name.substr(start)));
}

}  // namespace

TAnsiConverter::TAnsiConverter(std::string charset, std::string lacking)
    : fCharset(std::move(charset)),
      fLacking(std::move(lacking)),
      fState(std::make_unique<TState>()) {
    fState->CodePage = CodePageOf(fCharset);
    CPINFO info;
    if (!GetCPInfo(fState->CodePage, &info))
        throw std::invalid_argument("unknown code page: " + fCharset);
    fAsciiIsItself = vesk::AsciiIsItself(fCharset);
}

TAnsiConverter::~TAnsiConverter() = default;
TAnsiConverter::TAnsiConverter(TAnsiConverter&&) noexcept = default;
TAnsiConverter& TAnsiConverter::operator=(TAnsiConverter&&) noexcept = default;

TAnsiConverter TAnsiConverter::FromSystem() { return TAnsiConverter(std::to_string(GetACP())); }

std::string TAnsiConverter::ToAnsi(std::u16string_view text) const {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(fState->CodePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(fState->CodePage, 0, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string TAnsiConverter::FromAnsi(std::string_view text) const {
    std::u16string out;
    FromAnsi(text, out);
    return out;
}

bool TAnsiConverter::FromAnsi(std::string_view text, std::u16string& into) const {
    into.clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    // asked strictly first, so that bytes the code page cannot read are known as such
    const bool readable = MultiByteToWideChar(fState->CodePage, MB_ERR_INVALID_CHARS, text.data(),
                                              length, nullptr, 0) > 0;
    const int size = MultiByteToWideChar(fState->CodePage, 0, text.data(), length, nullptr, 0);
    into.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(fState->CodePage, 0, text.data(), length,
                        reinterpret_cast<wchar_t*>(into.data()), size);
    return readable;
}

}  // namespace vesk

namespace vesk {

struct TAnsiDecoder::TState {
    UINT CodePage = CP_ACP;
    UINT MaxCharSize = 1;
};

TAnsiDecoder::TAnsiDecoder(const std::string& charset)
    : fState(std::make_unique<TState>()), fAsciiIsItself(vesk::AsciiIsItself(charset)) {
    fState->CodePage = CodePageOf(charset);
    CPINFO info;
    if (!GetCPInfo(fState->CodePage, &info))
        throw std::invalid_argument("unknown code page: " + charset);
    fState->MaxCharSize = info.MaxCharSize;
}

TAnsiDecoder::~TAnsiDecoder() = default;

void TAnsiDecoder::Start() {
    fCut.clear();
    fReadable = true;
    fFed = false;
}

namespace {

// How many bytes at the end to keep for the next piece, so that no character is cut. Windows'
// code pages keep no state, so a character's bytes are all there is to wait for. In UTF-8 the
// piece ends before its last lead byte, complete or not: a conversion that ends in a cut or
// bad sequence may take the bytes after it into the one replacement character, which the same
// bytes within a text would not be.
std::size_t CutAtEnd(UINT codePage, UINT maxCharSize, std::string_view text) {
    const std::size_t n = text.size();
    if (codePage == CP_UTF8) {
        for (std::size_t k = 1; k <= 8 && k <= n; ++k)
            if (static_cast<unsigned char>(text[n - k]) >= 0xC0) return k;
        return 0;
    }
    if (maxCharSize < 2) return 0;
    std::size_t i = 0;
    while (i < n) i += IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) ? 2 : 1;
    return i > n ? 1 : 0;
}

}  // namespace

void TAnsiDecoder::Add(std::string_view piece, bool last, std::u16string& into) {
    fFed = true;
    std::string joined;
    if (!fCut.empty()) {
        joined = std::move(fCut) + std::string(piece);
        fCut.clear();
        piece = joined;
    }
    if (!last) {
        const std::size_t cut = CutAtEnd(fState->CodePage, fState->MaxCharSize, piece);
        fCut.assign(piece.substr(piece.size() - cut));
        piece.remove_suffix(cut);
    }
    into.clear();
    if (piece.empty()) return;
    const int length = static_cast<int>(piece.size());
    if (MultiByteToWideChar(fState->CodePage, MB_ERR_INVALID_CHARS, piece.data(), length, nullptr,
                            0) <= 0)
        fReadable = false;
    const int size = MultiByteToWideChar(fState->CodePage, 0, piece.data(), length, nullptr, 0);
    into.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(fState->CodePage, 0, piece.data(), length,
                        reinterpret_cast<wchar_t*>(into.data()), size);
}

}  // namespace vesk

namespace vesk {

// Windows' code pages keep no state and hold nothing back: each piece is written as it stands.
struct TAnsiEncoder::TState {};

TAnsiEncoder::TAnsiEncoder(const TAnsiConverter& codePage) : fCodePage(codePage) {}

TAnsiEncoder::~TAnsiEncoder() = default;

void TAnsiEncoder::Add(std::u16string_view units, std::string& out) {
    out += fCodePage.ToAnsi(units);
}

void TAnsiEncoder::Flush(std::string&) { fFed = false; }

}  // namespace vesk
