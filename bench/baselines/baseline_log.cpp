// The floor of judging a log: a C loop that reads the log's lines and counts the digest each
// carries (the first run of 32 hexadecimal digits) in a hash table.
// usage: baseline_log DISTINCT < LOG
#include <cstdio>
#include <cstdlib>

#include "DigestCounts.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    vesk::bench::TDigestCounts counts(std::size_t(std::atol(argv[1])));
    char* line = nullptr;
    std::size_t capacity = 0;
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (ssize_t n; (n = ::getline(&line, &capacity, stdin)) > 0;) {
        for (ssize_t i = 0, run = 0; i < n; ++i) {
            run = hex(line[i]) ? run + 1 : 0;
            if (run == 32 && (i + 1 == n || !hex(line[i + 1]))) {
                counts.Count(line + i - 31);
                break;
            }
        }
    }
    std::free(line);
    std::printf("%llu\n", static_cast<unsigned long long>(counts.Total()));
    return 0;
}
