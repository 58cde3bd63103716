// The floor of vesk digest -: each line of standard input digested with OpenSSL's MD5 and its 32
// hexadecimal characters written through stdio's buffer, as a C program would, with no
// allocation a line.
#include <cstdio>
#include <cstdlib>

#include "OpenSslDigest.h"

int main() {
    vesk::bench::TOpenSslDigest digest;
    if (!digest.Ready()) return 2;
    char* line = nullptr;
    std::size_t capacity = 0;
    char hex[33];
    hex[32] = '\n';
    for (ssize_t n; (n = ::getline(&line, &capacity, stdin)) > 0;) {
        if (line[n - 1] == '\n') --n;
        digest.Hex(line, static_cast<std::size_t>(n), hex);
        std::fwrite(hex, 1, sizeof hex, stdout);
    }
    std::free(line);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
