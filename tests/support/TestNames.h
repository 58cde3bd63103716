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

#include <gtest/gtest.h>

namespace vesk::support {

// A row's name made of its place and its value as GoogleTest prints it (a number, a text, a
// truth), for the rows of a table of plain values: "2_UTF_8" rather than "/2". The place keeps
// apart the values that differ only in what a name cannot hold.
struct TValueName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        std::string printed = ::testing::PrintToString(row.param);
        if (printed.starts_with("u\"") || printed.starts_with("L\"")) printed.erase(0, 1);
        std::string words = TestName(printed);
        const std::size_t from = words.find_first_not_of('_');
        const std::size_t to = words.find_last_not_of('_');
        words = from == std::string::npos ? "blank" : words.substr(from, to - from + 1);
        return std::to_string(row.index) + "_" + words;
    }
};

}  // namespace vesk::support
