// Address arguments that an option parser could read a meaning into, and the text each is the
// digest of: the argument itself, trimmed of U+0000..U+0020 at both ends as every address is.
// Shared by the tests of vesk and of vesk.exe, so that both systems are held to one table.
#pragma once

#include <string>
#include <vector>

#include "md5ansi/md5ansi.h"

namespace vesk::support {

struct TArgumentCase {
    std::string Argument;
    std::string Digested;
};

inline const std::vector<TArgumentCase>& ArgumentCases() {
    static const std::vector<TArgumentCase> cases{
        {"[abc]", "[abc]"}, {"[x,y]", "[x,y]"},       {"[]", "[]"},         {"[,]", "[,]"},
        {"[ ]", "[ ]"},     {"[[a]]", "[[a]]"},       {"[a,,b]", "[a,,b]"}, {"[-]", "[-]"},
        {"{a}", "{a}"},     {"\"q\"", "\"q\""},       {"'s'", "'s'"},       {"a,b", "a,b"},
        {" a ", "a"},       {" -x ", "-x"},           {"--host", "--host"}, {"--", "--"},
        {"-v", "-v"},       {"--port=1", "--port=1"}, {"=", "="},           {"send", "send"},
        {"@file", "@file"}, {"\t[b]\t", "[b]"},
    };
    return cases;
}

inline std::string DigestTextOf(const std::string& text) {
    return DigestToHexText(DigestOfAnsiText(text));
}

}  // namespace vesk::support
