#include <windows.h>

#include <stdexcept>
#include <string>

#include "AnsiText.h"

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
