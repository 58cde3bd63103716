// The floor of vesk digest -: each line of standard input digested with MD5 and its 32
// hexadecimal characters written through stdio's buffer, as a C program would.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "md5ansi.h"

int main() {
    char* line = nullptr;
    std::size_t capacity = 0;
    for (ssize_t n; (n = ::getline(&line, &capacity, stdin)) > 0;) {
        if (line[n - 1] == '\n') --n;
        const vesk::TDigestHexChars hex = vesk::DigestToHexChars(
            vesk::DigestOfAnsiText(std::string_view(line, static_cast<std::size_t>(n))));
        std::fwrite(hex.data(), 1, hex.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::free(line);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
