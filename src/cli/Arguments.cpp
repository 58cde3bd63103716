/*
 * Hands the arguments over back to front, with each long option that ends in = split into its name
 * and an empty value.
 */
#include "Arguments.h"

#include <algorithm>

namespace vesk::cli {

std::vector<std::string> ParserWords(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (std::size_t i = arguments.size(); i-- > 0;) {
        const std::string& word = arguments[i];
        const bool emptyValue =
            word.size() > 3 && word.compare(0, 2, "--") == 0 && word.back() == '=';
        const auto before = arguments.begin() + std::ptrdiff_t(i);
        // Past a bare -- the words are plain arguments, so one like --x= stays whole there.
        if (emptyValue && std::find(arguments.begin(), before, std::string("--")) == before) {
            words.emplace_back();
            words.push_back(word.substr(0, word.size() - 1));
        } else {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace vesk::cli
