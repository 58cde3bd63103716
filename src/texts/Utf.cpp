#include "Utf.h"

#include "AnsiText.h"

namespace vesk {
namespace {

const TAnsiConverter& Utf8() {
    // a converter keeps state between calls, so each thread has its own
    thread_local const TAnsiConverter converter("UTF-8", "\xEF\xBF\xBD");
    return converter;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) { return Utf8().ToAnsi(text); }
std::u16string Utf8ToUtf16(std::string_view text) { return Utf8().FromAnsi(text); }

}  // namespace vesk
