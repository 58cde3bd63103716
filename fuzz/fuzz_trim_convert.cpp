// Trimming and the conversion to the code page: what stays, what goes, and that the bytes
// are the ones the character set gives.
#include <cstdlib>

#include "AnsiText.h"
#include "FieldTextRules.h"
#include "FuzzInput.h"
#include "Utf.h"

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What the UTF-8 conversion must give: UTF-8 with "?" for each unpaired surrogate.
std::string ExpectedUtf8(const std::u16string& t) {
    std::u16string cleaned;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1])) {
            cleaned += t[i];
            cleaned += t[++i];
        } else if (IsHigh(t[i]) || IsLow(t[i])) {
            cleaned += u'?';
        } else {
            cleaned += t[i];
        }
    }
    return vesk::Utf16ToUtf8(cleaned);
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

    if (utf8.ToAnsi(trimmed) != ExpectedUtf8(std::u16string(trimmed))) std::abort();
    bool ascii = true;
    for (char16_t c : trimmed) ascii = ascii && c < 0x80;
    for (const vesk::TAnsiConverter* c : {&cp932, &latin1}) {
        const std::string bytes = c->ToAnsi(trimmed);
        if (!trimmed.empty() && bytes.empty()) std::abort();
        if (ascii && bytes != std::string(trimmed.begin(), trimmed.end())) std::abort();
        if (bytes != c->ToAnsi(trimmed)) std::abort();
    }
    return 0;
}
