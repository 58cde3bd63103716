#include "texts/Utf.h"

#include <mutex>

#include "texts/AnsiText.h"

namespace vesk {
namespace {

// A converter keeps state during a call, so one thread at a time uses it. One for each thread
// would need a destructor registered for each, which can fail, ending the program, when
// memory runs out.
template <typename TCall>
auto WithUtf8(TCall call) {
    static const TAnsiConverter converter("UTF-8", "\xEF\xBF\xBD");
    static std::mutex inUse;
    const std::lock_guard<std::mutex> hold(inUse);
    return call(converter);
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    return WithUtf8([&](const TAnsiConverter& c) { return c.ToAnsi(text); });
}
std::u16string Utf8ToUtf16(std::string_view text) {
    return WithUtf8([&](const TAnsiConverter& c) { return c.FromAnsi(text); });
}

}  // namespace vesk
