// Writes the bash completion, made from the table of options, to the file named.
#include <cstdio>

#include "program/Options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vesk_completion FILE\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    const std::string text = vesk::cli::BashCompletion();
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!file || std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
