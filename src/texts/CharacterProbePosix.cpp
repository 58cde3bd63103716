#include <iconv.h>

#include <cerrno>

#include "CharacterTable.h"

namespace vesk {

namespace {

const iconv_t NoConversion = reinterpret_cast<iconv_t>(-1);

// One conversion of bytes from the first state, its shift state written out at the end: what
// it wrote, whether it took all of them, and the errno where it stopped. A conversion iconv
// counts as not reversible is a stop of its own.
struct TConverted {
    std::string Out;
    std::size_t Left = 0;
    int Error = 0;
    std::size_t Flushed = 0;  // bytes only the end of the shift state wrote
};

TConverted Convert(iconv_t conversion, std::string_view bytes) {
    TConverted c;
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it only reads there
    c.Left = bytes.size();
    char out[64];
    char* o = out;
    std::size_t oLeft = sizeof out;
    const std::size_t r = iconv(conversion, &in, &c.Left, &o, &oLeft);
    if (r == static_cast<std::size_t>(-1)) c.Error = errno;
    if (r != static_cast<std::size_t>(-1) && r > 0) c.Error = EILSEQ;
    const std::size_t written = sizeof out - oLeft;
    if (c.Error == 0 && iconv(conversion, nullptr, nullptr, &o, &oLeft) == 0)
        c.Flushed = sizeof out - oLeft - written;
    c.Out.assign(out, o);
    return c;
}

}  // namespace

struct TCharacterProbe::TState {
    iconv_t read = NoConversion;
    iconv_t write = NoConversion;
    ~TState() {
        if (read != NoConversion) iconv_close(read);
        if (write != NoConversion) iconv_close(write);
    }
};

TCharacterProbe::TCharacterProbe(const std::string& charset) : fState(std::make_unique<TState>()) {
    fState->read = iconv_open("UTF-16LE", charset.c_str());
    fState->write = iconv_open(charset.c_str(), "UTF-16LE");
}

TCharacterProbe::~TCharacterProbe() = default;

bool TCharacterProbe::Usable() const noexcept {
    return fState->read != NoConversion && fState->write != NoConversion;
}

TProbed TCharacterProbe::Read(std::string_view bytes) {
    const TConverted c = Convert(fState->read, bytes);
    if (c.Error == EINVAL && c.Left == bytes.size()) return {TProbed::Incomplete, {}};
    if (c.Error != 0 || c.Left != 0) return {TProbed::Bad, {}};
    if (c.Flushed > 0 || c.Out.empty()) return {TProbed::Held, {}};
    std::u16string units(c.Out.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = char16_t(static_cast<unsigned char>(c.Out[2 * k]) |
                            static_cast<unsigned char>(c.Out[2 * k + 1]) << 8);
    return {TProbed::Character, std::move(units)};
}

std::string TCharacterProbe::Write(std::u16string_view units) {
    std::string input;
    for (const char16_t u : units) {
        input += char(u & 0xFF);
        input += char(u >> 8);
    }
    const TConverted c = Convert(fState->write, input);
    if (c.Error != 0 || c.Left != 0 || c.Flushed > 0) return {};
    return c.Out;
}

}  // namespace vesk
