/*
 * Text goes through the code page converter before it is written, JSON bytes go out unchanged, and
 * both end in a flush.
 */
#include "Output.h"

namespace vesk::cli {

void Say(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    const std::string bytes = codePage.ToAnsi(text);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
    std::fflush(to);
}

void SayJson(std::FILE* to, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

}  // namespace vesk::cli
