// vesk send and vesk digest: one address at a time, from the arguments in order, "-" standing
// for the lines of standard input, each sent as soon as it is read.
#pragma once

#include <string>
#include <vector>

#include "AnsiText.h"

namespace vesk::cli {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;  // an address was blank or its send failed
constexpr int ExitUsage = 2;   // bad usage: nothing was sent

struct TSendOptions {
    std::u16string Host, Port;  // as given
    bool Verbose = false;
    bool Json = false;
    long long Repeat = 1;  // requests per address
    double Rate = 0;       // datagrams a second at most; 0 for no cap
};

// codePage: the start-up code page, which the digests, standard input and the messages use.
int Send(const TSendOptions& options, const std::vector<std::u16string>& addresses,
         const TAnsiConverter& codePage);
int Digest(const std::vector<std::u16string>& addresses, const TAnsiConverter& codePage);

}  // namespace vesk::cli
