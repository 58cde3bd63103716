// Where vesk's words go: text for a person in the start-up code page (a Windows console gets
// it as UTF-16, so that any character shows), JSON in UTF-8 wherever it goes. Each call
// flushes, so that a script reading along sees every line as it is made.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "AnsiText.h"

namespace vesk::cli {

void Say(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage);
void SayJson(std::FILE* to, const std::string& utf8);

// ASCII text as the UTF-16 the messages are made of.
inline std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace vesk::cli
