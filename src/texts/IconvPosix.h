// What the iconv conversions share: a handle closed with its owner, and the bytes of UTF-16LE,
// the form every conversion here goes through, as units and back.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace vesk {

class TIconv {
public:
    TIconv(const char* to, const char* from) : fHandle(iconv_open(to, from)) {}
    ~TIconv() {
        if (Open()) iconv_close(fHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Open() const noexcept { return fHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const noexcept { return fHandle; }

private:
    iconv_t fHandle;
};

inline void AppendUtf16LeBytes(std::string& bytes, std::u16string_view units) {
    for (const char16_t u : units) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
}

inline std::string Utf16LeBytes(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    AppendUtf16LeBytes(bytes, units);
    return bytes;
}

// The whole units of the bytes from begin to end; an odd last byte is left out.
inline void AppendUtf16Le(std::u16string& into, const char* begin, const char* end) {
    for (const char* u = begin; u + 1 < end; u += 2)
        into += char16_t(static_cast<unsigned char>(u[0]) | static_cast<unsigned char>(u[1]) << 8);
}

}  // namespace vesk
