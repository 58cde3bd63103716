// Turns fuzzer bytes into field texts: either raw UTF-16 units, or characters from the
// alphabet the rules care about, so that short inputs reach the interesting paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::fuzz {

inline std::u16string FieldText(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size == 0) return text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
        return text;
    }
    static const char16_t alphabet[] =
        u" +-$xX0123456789abcdefABCDEFgG.\t\r\n\u00a0\u3000\u0000\xD800\xDC00\u3042\U0001F600";
    constexpr std::size_t n = sizeof alphabet / sizeof alphabet[0] - 1;
    for (std::size_t i = 1; i < size; ++i) text += alphabet[data[i] % n];
    return text;
}

// A code point's UTF-8, encoded by hand as the targets' independent model of it.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Fuzzer bytes taken a piece at a time; past the end every piece is empty or zero.
class TBytes {
public:
    TBytes(const std::uint8_t* data, std::size_t size)
        : fData(reinterpret_cast<const char*>(data)), fSize(size) {}
    bool Empty() const { return fAt >= fSize; }
    std::uint8_t Byte() { return fAt < fSize ? static_cast<std::uint8_t>(fData[fAt++]) : 0; }
    std::uint64_t Word() {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = w << 8 | Byte();
        return w;
    }
    // A text: its length in a byte, then its bytes.
    std::string Text() { return std::string(Take(Byte())); }
    std::string_view Take(std::size_t n) {
        n = std::min(n, fSize - std::min(fAt, fSize));
        const std::string_view piece(fData + fAt, n);
        fAt += n;
        return piece;
    }
    std::string_view Rest() { return Take(fSize); }

private:
    const char* fData;
    std::size_t fSize, fAt = 0;
};

}  // namespace vesk::fuzz
