#include <cerrno>

#include "texts/CharacterTable.h"
#include "texts/IconvPosix.h"

namespace vesk {

namespace {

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
    explicit TState(const std::string& charset)
        : read("UTF-16LE", charset.c_str()), write(charset.c_str(), "UTF-16LE") {}
    TIconv read, write;
};

TCharacterProbe::TCharacterProbe(const std::string& charset)
    : fState(std::make_unique<TState>(charset)) {}

TCharacterProbe::~TCharacterProbe() = default;

bool TCharacterProbe::Usable() const noexcept {
    return fState->read.Open() && fState->write.Open();
}

TProbed TCharacterProbe::Read(std::string_view bytes) {
    const TConverted c = Convert(fState->read.Handle(), bytes);
    if (c.Error == EINVAL && c.Left == bytes.size()) return {TProbed::Incomplete, {}};
    if (c.Error != 0 || c.Left != 0) return {TProbed::Bad, {}};
    if (c.Flushed > 0 || c.Out.empty()) return {TProbed::Held, {}};
    std::u16string units;
    AppendUtf16Le(units, c.Out.data(), c.Out.data() + c.Out.size());
    return {TProbed::Character, std::move(units)};
}

std::string TCharacterProbe::Write(std::u16string_view units) {
    const TConverted c = Convert(fState->write.Handle(), Utf16LeBytes(units));
    if (c.Error != 0 || c.Left != 0 || c.Flushed > 0) return {};
    return c.Out;
}

}  // namespace vesk
