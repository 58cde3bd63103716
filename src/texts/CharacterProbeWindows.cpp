#include <windows.h>

#include "texts/CharacterTable.h"

namespace vesk {

// Windows' code pages keep no state: a character is its lead byte's length, and read and written
// alone it is what it is within a text.
struct TCharacterProbe::TState {
    UINT CodePage = CP_ACP;
    bool Usable = false;
};

TCharacterProbe::TCharacterProbe(const std::string& charset) : fState(std::make_unique<TState>()) {
    // "CP932" or "932", as the code-page converter takes them; UTF-8 is read by its own rule
    const bool cp = charset.size() > 2 && (charset[0] == 'C' || charset[0] == 'c') &&
                    (charset[1] == 'P' || charset[1] == 'p');
    const std::size_t start = cp ? 2 : 0;
    if (start == charset.size() ||
        charset.find_first_not_of("0123456789", start) != std::string::npos)
        return;
    fState->CodePage = static_cast<UINT>(std::stoul(charset.substr(start)));
    CPINFO info;
    // lead bytes tell a character's length in code pages of one or two bytes alone
    fState->Usable =
        fState->CodePage != CP_UTF8 && GetCPInfo(fState->CodePage, &info) && info.MaxCharSize <= 2;
}

TCharacterProbe::~TCharacterProbe() = default;

bool TCharacterProbe::Usable() const noexcept { return fState->Usable; }

TProbed TCharacterProbe::Read(std::string_view bytes) {
    if (bytes.size() == 1 && IsDBCSLeadByteEx(fState->CodePage, static_cast<BYTE>(bytes[0])))
        return {TProbed::Incomplete, {}};
    wchar_t out[8];
    const int n = MultiByteToWideChar(fState->CodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), out, 8);
    if (n <= 0) return {TProbed::Bad, {}};
    return {TProbed::Character, std::u16string(reinterpret_cast<const char16_t*>(out), n)};
}

std::string TCharacterProbe::Write(std::u16string_view units) {
    char out[16];
    const int n =
        WideCharToMultiByte(fState->CodePage, 0, reinterpret_cast<const wchar_t*>(units.data()),
                            static_cast<int>(units.size()), out, 16, nullptr, nullptr);
    return n > 0 ? std::string(out, n) : std::string();
}

}  // namespace vesk
