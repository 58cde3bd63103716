// A test case's name for GoogleTest, made of a row's words: letters and digits as they are, and
// '_' for anything else, which GoogleTest does not take in a name.
#pragma once

#include <cctype>
#include <string>

namespace vesk::support {

inline std::string TestName(std::string words) {
    for (char& c : words)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return words;
}

}  // namespace vesk::support
