// A test case's name for GoogleTest, made of a row's words: letters and digits as they are, and
// one '_' for each run of anything else, which GoogleTest does not take in a name.
#pragma once

#include <cctype>
#include <string>

namespace vesk::support {

inline std::string TestName(const std::string& words) {
    std::string name;
    for (const char c : words) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        // a run of what a name cannot hold is one '_'
        if (word || name.empty() || name.back() != '_') name += word ? c : '_';
    }
    return name;
}

}  // namespace vesk::support

#include <gtest/gtest.h>

namespace vesk::support {

// A row's name made of its place and its value as GoogleTest prints it (a number, a text, a
// truth), for the rows of a table of plain values: "2_UTF_8" rather than "/2". The place keeps
// apart the values that differ only in what a name cannot hold.
struct TValueName {
    static constexpr std::size_t MostWords = 48;
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        std::string printed = ::testing::PrintToString(row.param);
        if (printed.starts_with("u\"") || printed.starts_with("L\"")) printed.erase(0, 1);
        std::string words = TestName(printed);
        const std::size_t from = words.find_first_not_of('_');
        const std::size_t to = words.find_last_not_of('_');
        words = from == std::string::npos ? "blank" : words.substr(from, to - from + 1);
        // a long value is known by its start; the place keeps it apart
        if (words.size() > MostWords) words.resize(MostWords);
        return std::to_string(row.index) + "_" + words;
    }
};

}  // namespace vesk::support
