// Trimming and the conversion to the code page: what stays, what goes, and that the bytes
// are the ones the character set gives.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "texts/AnsiText.h"
#include "texts/FieldTextRules.h"

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The characters of a text, a surrogate pair as one; an unpaired surrogate stays a unit.
std::vector<char32_t> Characters(std::u16string_view t) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1])) {
            out.push_back(0x10000 + ((char32_t(t[i]) - 0xD800) << 10) + (t[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(t[i]);
        }
    }
    return out;
}

// What the UTF-8 conversion must give, encoded here by hand: "?" for an unpaired surrogate.
std::string ExpectedUtf8(std::u16string_view t) {
    std::string out;
    for (char32_t c : Characters(t)) {
        if (c >= 0xD800 && c <= 0xDFFF)
            out += '?';
        else
            vesk::fuzz::AppendUtf8(out, c);
    }
    return out;
}

// Latin-1 holds U+0000..U+00FF as their own byte values, and nothing else.
std::string ExpectedLatin1(std::u16string_view t) {
    std::string out;
    for (char32_t c : Characters(t)) out += c <= 0xFF ? char(c) : '?';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vesk::TAnsiConverter utf8("UTF-8"), cp932("CP932"), latin1("ISO-8859-1");
    const std::u16string text = vesk::fuzz::FieldText(data, size);
    const std::u16string_view trimmed = vesk::Trim(text);
    if (!trimmed.empty() && (trimmed.front() <= u' ' || trimmed.back() <= u' ')) std::abort();
    if (vesk::Trim(trimmed) != trimmed) std::abort();
    const std::size_t at = trimmed.empty() ? 0 : std::size_t(trimmed.data() - text.data());
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((i < at || i >= at + trimmed.size()) && text[i] > u' ') std::abort();

    if (utf8.ToAnsi(trimmed) != ExpectedUtf8(trimmed)) std::abort();
    if (latin1.ToAnsi(trimmed) != ExpectedLatin1(trimmed)) std::abort();
    bool ascii = true;
    for (char16_t c : trimmed) ascii = ascii && c < 0x80;
    const std::string sjis = cp932.ToAnsi(trimmed);
    if (!trimmed.empty() && sjis.empty()) std::abort();
    if (ascii && sjis != std::string(trimmed.begin(), trimmed.end())) std::abort();
    // what the code page gave reads back as text that gives the same bytes again
    if (cp932.ToAnsi(cp932.FromAnsi(sjis)) != sjis) std::abort();
    return 0;
}
